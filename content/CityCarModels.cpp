// The city car models: the garage model of the same car (one builder, one look), turned into
// a car that drives.
//
//   OfflineCars/<index>(Clone)      CarController, Rigidbody (dynamic), EngineSound
//     Chassis / Model               the garage layout, plus
//       Lights / HeadLight_L, HeadLight_R, BrakeLight_L.., ParkLight_.., ReverseLight_..,
//                IndicatorFL, IndicatorFR, IndicatorRL, IndicatorRR, NeonUnder,
//                FFlusher_L.., RFlusher_L.., DayLight_L..   lamps with "_Glow"/"_Color"
//       DashboardHigh / Gauges / SpeedHand, RPMHand, ClockHour, ClockMinute, ClockDot
//       Driver / RightHandPos, LeftHandPos, GasPos, FootBrakePos, LeftPedalPos, GearPos
//     WheelColliders / ...          sprung for the car's mass
//     Point                         MapMarker, hidden
//     All Audio Sources / Supercharger (hidden; shown with the turbo)
// The garage-only parts (CarGarage, the hot-spot "Canvas") are left out.
#include "content/CityCarModels.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "car/CarGarage.hpp"
#include "car/CarRig.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/CarModels.hpp"
#include "kits/EngineSound.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/CarPhysicsData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

const char* const kLampShader = "Kavrel/Lamp";

// Every city car's tuning, read once from the data folder next to the catalogue; a file that
// fails to load is logged there and leaves the cars on the defaults.
CarPhysicsTable& PhysicsTable() {
    static CarPhysicsTable table;
    return table;
}
bool& PhysicsTableRead() {
    static bool read = false;
    return read;
}
void ReadPhysicsTable() {
    std::vector<std::string> messages;
    PhysicsTable() = {};
    LoadCarPhysics(Catalogue::DataDir() + "/carphysics.json", PhysicsTable(), messages);
    PhysicsTableRead() = true;
}

CityCarSetup& Setup() {
    static CityCarSetup setup;
    return setup;
}

// The body's extent in the chassis frame, read from the chassis collider the garage builder
// sized to the body.
struct BodyBox {
    float sill = 0, roof = 1, belt = 0.6f, halfLength = 2, halfWidth = 0.85f;
};

BodyBox BoxOf(GameObject& chassis) {
    BodyBox b;
    if (auto* box = chassis.get<BoxCollider>()) {
        Vector3 c = box->center, s = box->size;
        b.sill = c.y - s.y * 0.5f;
        b.roof = c.y + s.y * 0.5f;
        b.halfLength = s.z * 0.5f;
        b.halfWidth = s.x * 0.5f;
    }
    b.belt = b.sill + (b.roof - b.sill) * 0.55f;
    return b;
}

struct LampArt {
    std::shared_ptr<Mesh> lamp = Mesh::Box({0.28f, 0.09f, 0.04f});
    std::shared_ptr<Mesh> small = Mesh::Box({0.1f, 0.06f, 0.04f});
    std::shared_ptr<Mesh> neon = Mesh::Box({1, 0.02f, 2.6f});
    std::shared_ptr<Mesh> needle = Mesh::Box({0.006f, 0.04f, 0.004f});
};

const LampArt& Lamps() {
    static const LampArt art;
    return art;
}

GameObject& Lamp(GameObject& parent, const std::string& name, Vector3 pos, const std::shared_ptr<Mesh>& mesh,
                 Color color, bool flare) {
    GameObject& o = parent.add(name);
    o.transform().setLocalPosition(pos);
    auto mat = std::make_shared<Material>(kLampShader, name);
    mat->SetColor("_Color", color);
    mat->SetFloat("_Glow", 0);
    auto& r = o.add<MeshRenderer>();
    r.mesh = mesh;
    r.sharedMaterials = {mat};
    if (flare) {
        auto& f = o.add("Flare").add<LensFlare>();
        f.color = color;
        f.brightness = 0;
    }
    return o;
}

GameObject& BuildLights(GameObject& model, const BodyBox& b, const std::vector<CarLampPlace>& places) {
    const LampArt& a = Lamps();
    GameObject& lights = model.add(citycar::kLights);
    float front = b.halfLength + 0.01f, rear = -b.halfLength - 0.01f;
    float low = b.sill + 0.12f;
    // The head and tail lamps light the body's own lenses, a little proud of them.
    CarLampPlace head{true, {b.halfWidth * 0.62f, b.belt - 0.1f, front}, 0.28f, 0.09f, a.lamp, a.lamp};
    CarLampPlace tail{false, {b.halfWidth * 0.62f, b.belt - 0.08f, rear}, 0.28f, 0.09f, a.lamp, a.lamp};
    for (const CarLampPlace& p : places) (p.front ? head : tail) = p;
    head.centre.z += 0.006f;
    tail.centre.z -= 0.006f;
    const Color white = Color::white(), red{1, 0.05f, 0.03f, 1}, amber{1, 0.55f, 0.05f, 1};
    for (int side = 0; side < 2; ++side) {
        float sx = side == 0 ? -1.f : 1.f;
        const char* s = side == 0 ? "_L" : "_R";
        auto at = [sx](const CarLampPlace& p, float dx, float dy) {
            return Vector3{sx * (p.centre.x + dx), p.centre.y + dy, p.centre.z};
        };
        Lamp(lights, std::string("HeadLight") + s, at(head, 0, 0), side == 0 ? head.left : head.right, white,
             true);
        Lamp(lights, std::string("DayLight") + s, at(head, 0, -head.height * 0.5f - 0.03f), a.small, white,
             false);
        Lamp(lights, std::string("BrakeLight") + s, at(tail, 0, 0), side == 0 ? tail.left : tail.right, red,
             true);
        Lamp(lights, std::string("ParkLight") + s, at(tail, 0, -tail.height * 0.5f - 0.03f), a.small, red,
             true);
        Lamp(lights, std::string("ReverseLight") + s, at(tail, -tail.width * 0.5f - 0.06f, 0), a.small, white,
             true);
        Lamp(lights, std::string("FFlusher") + s, {sx * head.centre.x, low, front}, a.small, white, true);
        Lamp(lights, std::string("RFlusher") + s, {sx * b.halfWidth * 0.3f, low, rear}, a.small, red, true);
    }
    // Indicators: those with x > 0 are the right-hand ones.
    float fx = std::min(b.halfWidth * 0.9f, head.centre.x + head.width * 0.5f + 0.04f);
    float rx = std::min(b.halfWidth * 0.9f, tail.centre.x + tail.width * 0.5f + 0.04f);
    Lamp(lights, "IndicatorFL", {-fx, head.centre.y, front - 0.02f}, a.small, amber, true);
    Lamp(lights, "IndicatorFR", {fx, head.centre.y, front - 0.02f}, a.small, amber, true);
    Lamp(lights, "IndicatorRL", {-rx, tail.centre.y, rear + 0.02f}, a.small, amber, true);
    Lamp(lights, "IndicatorRR", {rx, tail.centre.y, rear + 0.02f}, a.small, amber, true);
    GameObject& neon = Lamp(lights, "NeonUnder", {0, b.sill + 0.02f, 0}, a.neon, white, true);
    neon.transform().setLocalScale({b.halfWidth * 1.6f, 1, b.halfLength * 0.7f});
    return lights;
}

void BuildGauges(GameObject& model, const BodyBox& b) {
    GameObject* dash = model.findChild("DashboardHigh");
    if (!dash) return;
    // In front of the driver's wheel (left-hand drive), facing the seat.
    GameObject& gauges = dash->add(citycar::kGauges);
    gauges.transform().setLocalPosition({-b.halfWidth * 0.45f, b.belt + 0.06f, 0});
    auto needleMat = std::make_shared<Material>("Standard", "Needle");
    needleMat->SetColor("_BaseColor", Color(1, 0.2f, 0.1f, 1));
    for (auto [name, x] : {std::pair{citycar::kSpeedHand, -0.07f}, std::pair{citycar::kRPMHand, 0.07f}}) {
        GameObject& hand = gauges.add(name);
        hand.transform().setLocalPosition({x, 0, 0});
        GameObject& mesh = hand.add("Needle");
        mesh.transform().setLocalPosition({0, 0.02f, 0});
        auto& r = mesh.add<MeshRenderer>();
        r.mesh = Lamps().needle;
        r.sharedMaterials = {needleMat};
    }
    GameObject& clock = gauges.add("Clock");
    clock.add<RectTransform>();
    clock.add<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
    for (auto [name, text] : {std::pair{citycar::kClockHour, "12"}, std::pair{citycar::kClockDot, ":"},
                              std::pair{citycar::kClockMinute, "00"}}) {
        GameObject& t = clock.add(name);
        t.add<RectTransform>().sizeDelta = {0.04f, 0.02f};
        auto& txt = t.add<Text>();
        txt.text = text;
        txt.fontSize = 1;
        txt.raycastTarget = false;
    }
}

void BuildDriver(GameObject& model, const BodyBox& b) {
    GameObject& driver = model.add(citycar::kDriver);
    float seatX = -b.halfWidth * 0.45f;
    driver.transform().setLocalPosition({seatX, b.sill + 0.35f, -0.1f});
    const Vector3 points[6] = {
        {0.17f, b.belt - b.sill - 0.3f, 0.45f},   // right hand on the wheel
        {-0.17f, b.belt - b.sill - 0.3f, 0.45f},  // left hand
        {0.12f, -0.2f, 0.95f},                    // accelerator
        {0.0f, -0.2f, 0.95f},                     // brake
        {-0.14f, -0.2f, 0.9f},                    // left pedal
        {0.35f, 0.05f, 0.35f},                    // gear lever
    };
    for (int i = 0; i < 6; ++i) driver.add(citycar::kDriverPoints[i]).transform().setLocalPosition(points[i]);
}

void SpringWheels(CarController& cc, float mass) {
    for (auto& ref : cc.wheelColliders) {
        WheelCollider* w = ref.get();
        if (!w) continue;
        // Half the travel at rest under a quarter of the car's weight, near-critically damped.
        float travel = std::max(0.05f, static_cast<float>(w->suspensionDistance));
        float load = mass * 9.81f / 4;
        JointSpring s;
        s.spring = load / (travel * 0.5f);
        s.damper = 2 * std::sqrt(s.spring * mass / 4) * 0.35f;
        s.targetPosition = 0.5f;
        w->suspensionSpring = s;
    }
}

// The chassis collider reaches down to the sill, which the garage model places for the stock
// ride height. A car dressed lower would rest on it and never move, so its bottom is raised
// to clear the road at every stance the car can be given: at the lowest ride height with the
// springs fully compressed, tilted nose, tail or side down as far as the heights allow.
void ClearTheRoad(CarController& cc, GameObject& chassis, const CarManager& entry) {
    auto* box = chassis.get<BoxCollider>();
    if (!box) return;
    float radius = 0, front = -1e9f, rear = 1e9f, track = 1e9f, wheelsY = 0;
    for (auto& ref : cc.wheelColliders) {
        WheelCollider* w = ref.get();
        if (!w) return;
        Vector3 p = w->transform().localPosition();
        radius = std::max(radius, static_cast<float>(w->radius));
        front = std::max(front, p.z);
        rear = std::min(rear, p.z);
        track = std::min(track, std::fabs(p.x));
        if (Transform* group = w->transform().parent()) wheelsY = group->localPosition().y;
    }
    // Where a wheel at the lowest stance meets the road, fully compressed, in the chassis frame.
    float contact = entry.maxHeight + wheelsY - chassis.transform().localPosition().y - radius;
    Vector3 c = box->center, size = box->size;
    float range = entry.maxHeight - entry.minHeight;
    float overhang = std::max(c.z + size.z * 0.5f - front, rear - (c.z - size.z * 0.5f));
    float pitch = front > rear ? overhang * range / (front - rear) : 0;
    float roll = track > 0 ? std::max(size.x * 0.5f - track, 0.0f) * range / (2 * track) : 0;
    float bottom = contact + std::max(pitch, roll) + 0.03f;
    float top = c.y + size.y * 0.5f, sill = c.y - size.y * 0.5f;
    if (bottom <= sill || bottom >= top) return;
    box->center = Vector3{c.x, (bottom + top) * 0.5f, c.z};
    box->size = Vector3{size.x, top - bottom, size.z};
}

void ToCity(GameObject& root, const CatalogueData& catalogue, int index, CityCarKind kind,
            const std::vector<CarLampPlace>& lamps) {
    // The garage-only parts.
    if (auto* cg = root.get<CarGarage>()) Destroy(*cg);
    if (GameObject* canvas = root.findChild("Canvas")) {
        canvas->SetActive(false);
        Destroy(*canvas);
    }
    auto* cc = root.get<CarController>();
    auto* rb = root.get<Rigidbody>();
    GameObject* chassis = root.findChild(carmodel::kChassis);
    GameObject* model = chassis ? chassis->findChild(carmodel::kModel) : nullptr;
    if (!cc || !rb || !chassis || !model) {
        Log::Error("City car model " + std::to_string(index) + " lacks its garage layout");
        return;
    }
    rb->isKinematic = false;
    rb->useGravity = true;
    BodyBox box = BoxOf(*chassis);
    // A computer car is held until its race lets it go; the player's car drives once possessed.
    cc->canControl = kind == CityCarKind::Player;
    cc->useFuelConsumption = kind == CityCarKind::Player;
    // The catalogue car's own mass, grip, drag and torque curve. The model puts the centre of
    // mass just above the floor, which keeps an arcade car on its wheels in hard corners (the
    // middle of a tall body tips it over); the table's centre moves it by how far this car's
    // differs from the usual one.
    if (!PhysicsTableRead()) ReadPhysicsTable();
    const CarPhysicsTable& table = PhysicsTable();
    size_t i = static_cast<size_t>(index);
    cc->tuning = table.For(i < catalogue.Models.size() ? catalogue.Models[i].carId : index);
    Vector3 low{0, chassis->transform().localPosition().y + box.sill + 0.15f, 0};
    cc->tuning.centerOfMass = low + (cc->tuning.centerOfMass - table.defaults.centerOfMass);
    cc->ApplyTuning();
    // The springs follow the model's own wheel travel, which the table does not know: its
    // rates would leave a short-travel car on its bump stops. Kept in the tuning, so a later
    // ApplyTuning holds them.
    SpringWheels(*cc, rb->mass);
    if (WheelCollider* w = cc->wheelColliders[0].get()) {
        cc->tuning.suspensionSpring = w->suspensionSpring->spring;
        cc->tuning.suspensionDamper = w->suspensionSpring->damper;
    }
    ClearTheRoad(*cc, *chassis, catalogue.Cars[i]);

    GameObject& lights = BuildLights(*model, box, lamps);
    CarRig& rig = root.getOrAdd<CarRig>();
    for (size_t l = 0; l < lights.childCount(); ++l) rig.lamps.emplace_back(lights.child(l));
    BuildGauges(*model, box);
    BuildDriver(*model, box);

    if (GameObject* point = root.findChild("Point")) point->getOrAdd<MapMarker>();

    GameObject& audio = root.add(citycar::kAudio);
    GameObject& whine = audio.add(citycar::kSupercharger);
    whine.SetActive(false);
    auto& sound = root.add<EngineSound>();
    sound.rpmLimit = cc->maxEngineRPM;
    sound.idleRPM = cc->minEngineRPM;
    sound.superchargerSound = whine;
    rig.engineSound = sound;

    if (Setup()) Setup()(root, index, kind);
}

}  // namespace

void SetCityCarSetup(CityCarSetup setup) {
    Setup() = std::move(setup);
}

namespace {

void BuildCityCar(GameObject& root, const CatalogueData& catalogue, int index, CityCarKind kind,
                  const std::vector<CarLampPlace>& lamps) {
    // The registered garage prefab shares its meshes among all copies; building afresh is the
    // fallback when the garage models are not registered.
    auto garage =
        Resources::Load<Prefab>("GarageCars/" + catalogue.Cars[static_cast<size_t>(index)].garageCarName);
    if (garage && garage->build)
        garage->build(root);
    else
        BuildGarageCarModel(root, catalogue, index);
    ToCity(root, catalogue, index, kind, lamps);
}

}  // namespace

void BuildCityCarModel(GameObject& root, const CatalogueData& catalogue, int index, CityCarKind kind) {
    if (index < 0 || index >= static_cast<int>(catalogue.Cars.size())) {
        Log::Error("No city car model for catalogue index " + std::to_string(index));
        return;
    }
    BuildCityCar(root, catalogue, index, kind, CarLampPlaces(catalogue, index));
}

void RegisterCityCarModels() {
    const CatalogueData& loaded = Catalogue::Get();
    if (!loaded.ok) {
        Log::Error("City car models were not registered: the garage catalogue did not load");
        return;
    }
    auto cat = std::make_shared<const CatalogueData>(loaded);
    ReadPhysicsTable();
    for (size_t i = 0; i < cat->Cars.size(); ++i) {
        int index = static_cast<int>(i);
        // The lamps' lens meshes are made once and shared by every copy of the car.
        auto lamps = std::make_shared<const std::vector<CarLampPlace>>(CarLampPlaces(*cat, index));
        Resources::RegisterPrefab("OfflineCars/" + std::to_string(i), [cat, index, lamps](GameObject& root) {
            BuildCityCar(root, *cat, index, CityCarKind::Player, *lamps);
        });
        Resources::RegisterPrefab("RacerAI/" + std::to_string(i), [cat, index, lamps](GameObject& root) {
            BuildCityCar(root, *cat, index, CityCarKind::Computer, *lamps);
        });
    }
}

}  // namespace kavrel
