#include "content/GarageRoom.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

constexpr float kHalf = 12;      // the room is 24 m square
constexpr float kHeight = 6.5f;  // floor to ceiling

MaterialPtr Paint(const std::string& name, Color c) {
    auto m = std::make_shared<Material>("Standard", name);
    m->name = name;
    m->SetColor("_Color", c);
    return m;
}

// What the polished floor mirrors: light panels overhead, the walls' pale band over a dark
// skirting round the sides.
std::shared_ptr<Cubemap> RoomReflection() {
    const int n = 32;
    auto cube = std::make_shared<Cubemap>();
    cube->size = n;
    for (int f = 0; f < 6; ++f) {
        auto t = std::make_shared<Texture>(n, n, Color32{70, 74, 82, 255});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                Color32 c{70, 74, 82, 255};
                if (f == 2) {  // overhead: the ceiling and its panels
                    bool panel = (x % 11) > 2 && (x % 11) < 9 && (y % 16) > 4 && (y % 16) < 12;
                    c = panel ? Color32{250, 250, 245, 255} : Color32{40, 42, 46, 255};
                } else if (f == 3) {
                    c = {20, 20, 22, 255};
                } else {
                    c = y < n / 4 ? Color32{30, 31, 35, 255} : Color32{150, 156, 165, 255};
                }
                t->SetPixel32(x, y, c);
            }
        cube->faces[static_cast<size_t>(f)] = t;
    }
    return cube;
}

struct Builder {
    GameObject& room;
    std::shared_ptr<Mesh> box = Mesh::Box(), cylinder = Mesh::Cylinder(0.5f, 1, 20);
    GameObject& Part(GameObject& parent, const std::string& name, const std::shared_ptr<Mesh>& mesh,
                     const MaterialPtr& mat, Vector3 pos, Vector3 size, bool shadows = true) {
        GameObject& o = parent.add(name);
        o.transform().setLocalPosition(pos);
        o.transform().setLocalScale(size);
        auto& r = o.add<MeshRenderer>();
        r.mesh = mesh;
        r.sharedMaterials = {mat};
        r.castShadows = shadows;
        return o;
    }
    GameObject& Box(GameObject& parent, const std::string& name, const MaterialPtr& mat, Vector3 pos,
                    Vector3 size, bool shadows = true) {
        return Part(parent, name, box, mat, pos, size, shadows);
    }
};

}  // namespace

void BuildGarageRoom(GameObject& room) {
    Builder b{room};
    auto floorPaint = Paint("GarageFloor", {0.2f, 0.21f, 0.23f, 1});
    floorPaint->SetFloat("_ReflectionStrength", 0.45f);
    floorPaint->SetColor("_ReflectionColor", Color(0.9f, 0.92f, 0.95f, 1));
    floorPaint->SetCubemap("_ReflectionMap", RoomReflection());
    auto wall = Paint("GarageWall", {0.62f, 0.65f, 0.7f, 1});
    auto skirting = Paint("GarageSkirting", {0.16f, 0.17f, 0.19f, 1});
    auto accent = Paint("GarageAccent", {0.85f, 0.32f, 0.08f, 1});
    auto ceiling = Paint("GarageCeiling", {0.24f, 0.25f, 0.27f, 1});
    auto panel = Paint("GarageLightPanel", {1, 1, 0.96f, 1});
    panel->SetColor("_EmissionColor", Color(1.6f, 1.6f, 1.5f, 1));
    auto steel = Paint("GarageSteel", {0.55f, 0.57f, 0.6f, 1});
    auto dark = Paint("GarageDark", {0.07f, 0.07f, 0.08f, 1});
    auto red = Paint("GarageToolRed", {0.72f, 0.08f, 0.06f, 1});
    auto yellow = Paint("GarageYellow", {0.95f, 0.72f, 0.08f, 1});
    auto wood = Paint("GarageBench", {0.55f, 0.38f, 0.22f, 1});
    auto disc = Paint("TurntableDisc", {0.16f, 0.17f, 0.19f, 1});
    disc->SetFloat("_ReflectionStrength", 0.3f);
    disc->SetCubemap("_ReflectionMap", RoomReflection());
    auto ring = Paint("TurntableRing", {0.3f, 0.75f, 1, 1});
    ring->SetColor("_EmissionColor", Color(0.35f, 0.9f, 1.3f, 1));

    // Floor, walls and ceiling. The room keeps the key light's shadow to what stands in it.
    b.Box(room, "Floor", floorPaint, {0, -0.05f, 0}, {kHalf * 2, 0.1f, kHalf * 2}, false);
    GameObject& walls = room.add("Walls");
    struct Side {
        const char* name;
        Vector3 pos, size;
    };
    const float t = 0.3f;
    for (const Side& s : {Side{"WallNorth", {0, kHeight / 2, kHalf}, {kHalf * 2, kHeight, t}},
                          Side{"WallSouth", {0, kHeight / 2, -kHalf}, {kHalf * 2, kHeight, t}},
                          Side{"WallEast", {kHalf, kHeight / 2, 0}, {t, kHeight, kHalf * 2}},
                          Side{"WallWest", {-kHalf, kHeight / 2, 0}, {t, kHeight, kHalf * 2}}}) {
        GameObject& w = b.Box(walls, s.name, wall, s.pos, s.size, false);
        (void)w;
        // A dark skirting and an accent stripe round the room.
        Vector3 in = s.pos * (1 - 0.02f / kHalf);
        b.Box(walls, std::string(s.name) + "Skirting", skirting, {in.x, 0.6f, in.z},
              {s.size.x + 0.02f, 1.2f, s.size.z + 0.02f}, false);
        b.Box(walls, std::string(s.name) + "Stripe", accent, {in.x, 2.6f, in.z},
              {s.size.x + 0.02f, 0.25f, s.size.z + 0.02f}, false);
    }
    // A roller door in the south wall, behind the hub's camera.
    GameObject& door = room.add("RollerDoor");
    for (int i = 0; i < 12; ++i)
        b.Box(door, "Slat" + std::to_string(i), steel,
              {0, 0.2f + 0.4f * static_cast<float>(i), -kHalf + 0.2f}, {7, 0.34f, 0.08f}, false);
    b.Box(room, "Ceiling", ceiling, {0, kHeight + 0.1f, 0}, {kHalf * 2, 0.2f, kHalf * 2}, false);
    GameObject& lights = room.add("CeilingLights");
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            b.Box(lights, "LightPanel" + std::to_string(i * 2 + k), panel,
                  {-6 + 6.0f * static_cast<float>(i), kHeight - 0.02f, -3 + 6.0f * static_cast<float>(k)},
                  {3.6f, 0.06f, 1.2f}, false);

    // The turntable, flush with the floor, a lit ring round its edge.
    GameObject& table = room.add("Turntable");
    b.Part(table, "Disc", b.cylinder, disc, {0, 0.002f, 0}, {5.6f, 0.004f, 5.6f}, false);
    b.Part(table, "Ring", b.cylinder, ring, {0, 0.001f, 0}, {5.9f, 0.002f, 5.9f}, false);
    // Bay lines on the floor beside it.
    for (float x : {-8.5f, 8.5f})
        b.Box(room, x < 0 ? "BayLineWest" : "BayLineEast", yellow, {x, 0.003f, 0}, {0.15f, 0.006f, 9}, false);

    // A two-post lift in the east bay.
    GameObject& lift = room.add("Lift");
    for (float z : {-2.2f, 2.2f}) {
        b.Box(lift, z < 0 ? "PostSouth" : "PostNorth", red, {9.6f, 1.9f, z}, {0.45f, 3.8f, 0.45f});
        b.Box(lift, z < 0 ? "ArmSouth" : "ArmNorth", steel, {8.5f, 0.9f, z * 0.8f}, {2, 0.12f, 0.2f});
    }
    b.Box(lift, "Beam", red, {9.6f, 3.85f, 0}, {0.35f, 0.3f, 4.8f});

    // Tools along the north wall: cabinets, a bench, shelves.
    GameObject& tools = room.add("Tools");
    for (int i = 0; i < 3; ++i) {
        GameObject& cab = b.Box(tools, "ToolCabinet" + std::to_string(i), red,
                                {-9 + 1.3f * static_cast<float>(i), 0.55f, kHalf - 0.6f}, {1.2f, 1.1f, 0.7f});
        for (int d = 0; d < 4; ++d)
            b.Box(cab, "Drawer" + std::to_string(d), steel,
                  {0, -0.35f + 0.22f * static_cast<float>(d), -0.51f}, {0.9f, 0.04f, 0.02f}, false);
    }
    b.Box(tools, "Workbench", wood, {-3, 0.9f, kHalf - 0.7f}, {4, 0.1f, 1});
    for (float x : {-4.8f, -1.2f})
        b.Box(tools, x < -3 ? "BenchLegWest" : "BenchLegEast", steel, {x, 0.45f, kHalf - 0.7f},
              {0.1f, 0.9f, 0.9f});
    b.Box(tools, "Pegboard", skirting, {-3, 2, kHalf - 0.18f}, {4, 1.6f, 0.04f}, false);
    for (int i = 0; i < 6; ++i)
        b.Box(tools, "Spanner" + std::to_string(i), steel,
              {-4.4f + 0.55f * static_cast<float>(i), 2.1f, kHalf - 0.22f},
              {0.06f, 0.5f + 0.06f * static_cast<float>(i), 0.03f}, false);
    for (int s = 0; s < 3; ++s) {
        b.Box(tools, "Shelf" + std::to_string(s), steel,
              {4, 0.6f + 0.9f * static_cast<float>(s), kHalf - 0.5f}, {3.5f, 0.06f, 0.8f});
        for (int i = 0; i < 3; ++i)
            b.Box(tools, "Crate" + std::to_string(s * 3 + i), i % 2 ? yellow : wood,
                  {2.8f + 1.1f * static_cast<float>(i), 0.85f + 0.9f * static_cast<float>(s), kHalf - 0.5f},
                  {0.7f, 0.45f, 0.55f});
    }
    // Tyres stacked in the west bay, drums beside them, and cones.
    GameObject& props = room.add("Props");
    for (int stack = 0; stack < 2; ++stack)
        for (int i = 0; i < 4; ++i)
            b.Part(props, "Tyre" + std::to_string(stack * 4 + i), b.cylinder, dark,
                   {-10.2f, 0.14f + 0.28f * static_cast<float>(i), -3 + 1.0f * static_cast<float>(stack)},
                   {0.9f, 0.26f, 0.9f});
    for (int i = 0; i < 3; ++i)
        b.Part(props, "Drum" + std::to_string(i), b.cylinder, i == 1 ? yellow : steel,
               {-10.3f, 0.45f, 1.5f + 0.75f * static_cast<float>(i)}, {0.62f, 0.9f, 0.62f});
    for (int i = 0; i < 3; ++i)
        b.Part(props, "Cone" + std::to_string(i), b.cylinder, accent,
               {-7 + 0.6f * static_cast<float>(i), 0.25f, -7.5f}, {0.28f, 0.5f, 0.28f});

    // The light of a closed room: from the panels above, little from the floor.
    RenderSettings::ambientLight = Color(0.36f, 0.37f, 0.4f, 1);
    RenderSettings::ambientGroundColor = Color(0.15f, 0.15f, 0.16f, 1);
    RenderSettings::fog = false;
}

}  // namespace kavrel
