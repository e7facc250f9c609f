#pragma once
// A small driving world for the physics tests and benchmarks: flat ground made of triangles,
// optional walls, and cars set up the way a catalogue car is (a chassis box, four ray-cast
// wheels, the controller with its tuning).
#include <memory>
#include <string>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel::test {

// A square of ground `size` metres across in tiles of `tile` metres, `slope` rising along +z.
// The controls a test holds on a car: its driver from the first call on.
inline CarControls& Held(CarController& cc) {
    return cc.object().getOrAdd<HeldDriver>().held;
}

inline std::shared_ptr<Mesh> GroundMesh(float size = 2000, float tile = 100, float slope = 0) {
    auto m = std::make_shared<Mesh>();
    int n = static_cast<int>(size / tile);
    float h = size * 0.5f;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float pz = -h + z * tile;
            m->vertices.push_back({-h + x * tile, pz * slope, pz});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            uint32_t a = z * (n + 1) + x, b = a + 1, c = a + (n + 1), d = c + 1;
            // Wound so the faces look up.
            m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
        }
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

inline GameObject& AddGround(Scene& s, float slope = 0) {
    GameObject& g = s.add("Ground");
    g.add<MeshCollider>().sharedMesh = GroundMesh(6000, 250, slope);
    return g;
}

inline GameObject& AddWall(Scene& s, Vector3 center, Vector3 size, const std::string& name = "Wall") {
    GameObject& w = s.add(name);
    w.transform().setPosition(center);
    w.add<BoxCollider>().size = size;
    return w;
}

struct CarSetup {
    float maxspeed = 200;  // km/h, as the catalogue gives it
    float maxRPM = 7000;
    CarController::WheelType drive = CarController::WheelType::RWD;
};

// A 1.2 t hatchback, its root at `pos` facing +z (or as `yaw` turns it).
inline CarController& AddCar(Scene& s, Vector3 pos, CarSetup setup = {}, float yaw = 0,
                             const std::string& name = "Car") {
    GameObject& root = s.add(name);
    root.transform().setPosition(pos);
    root.transform().setRotation(Quaternion::Euler(0, yaw, 0));
    auto& rb = root.add<Rigidbody>();
    auto& cc = root.add<CarController>();
    GameObject& chassis = root.add("Chassis");
    auto& box = chassis.add<BoxCollider>();
    box.center = {0, 0.75f, 0};
    box.size = {1.8f, 0.9f, 4.2f};
    cc.chassis = chassis;
    GameObject& wheels = root.add("WheelColliders");
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int w = 0; w < 4; ++w) {
        bool left = w % 2 == 0, front = w < 2;
        GameObject& o = wheels.add(names[w]);
        o.transform().setLocalPosition({left ? -0.8f : 0.8f, 0.45f, front ? 1.3f : -1.3f});
        auto& wc = o.add<WheelCollider>();
        wc.radius = 0.33f;
        wc.suspensionDistance = 0.25f;
        cc.wheelColliders[w] = wc;
        cc.wheelModels[w] = o.add(std::string(names[w]) + "Wheel");
    }
    cc.maxspeed = setup.maxspeed;
    cc.maxEngineRPM = setup.maxRPM;
    cc.engineTorque = setup.maxspeed * 14;
    cc.brakeTorque = 2200;
    cc.wheelTypeChoise = setup.drive;
    cc.useFuelConsumption = false;
    cc.ApplyTuning();
    (void)rb;
    return cc;
}

}  // namespace kavrel::test
