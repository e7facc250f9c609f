#include "content/CityProps.hpp"

#include <memory>
#include <string>

#include "city/CityMap.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

// A flat square on y = 0 facing up, `size` metres across in cells of `cell` metres: the ground
// collider keeps triangles small so single-precision wheel rays do not miss.
std::shared_ptr<Mesh> GroundTile(float size, float cell) {
    auto m = std::make_shared<Mesh>();
    m->name = "GroundTile";
    // The division truncates, so `cell` must divide `size`: 50 with cells of 20 gives n = 2, and
    // the vertices would run from -25 to only 15.
    int n = static_cast<int>(size / cell);
    float half = size * 0.5f;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            m->vertices.push_back({-half + x * cell, 0, -half + z * cell});
            m->normals.push_back(Vector3::up());
            m->uv.push_back({static_cast<float>(x), static_cast<float>(z)});
        }
    // Matches the order of the loops above, x fastest with n + 1 vertices to a row: for n = 1,
    // at(0, 1) is 2.
    auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Wound so the cross product of the edges points up.
            m->triangles.insert(m->triangles.end(), {at(x, z), at(x, z + 1), at(x + 1, z)});
            // The other half of the cell, sharing the diagonal from (x + 1, z) to (x, z + 1) and
            // wound the same way.
            m->triangles.insert(m->triangles.end(), {at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
        }
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

MaterialPtr Plain(const std::string& name, Color c, const char* shader = "Standard") {
    auto m = std::make_shared<Material>(shader, name);
    m->name = name;
    m->SetColor("_BaseColor", c);
    return m;
}

struct Kit {
    std::shared_ptr<Mesh> box, cylinder, sphere;
    MaterialPtr metal, dark, board, leaves, bark, lamp, pumpRed;
};

const Kit& Art() {
    static const Kit k = [] {
        Kit a;
        a.box = Resources::Load<Mesh>("CityMeshes/Box");
        a.cylinder = Mesh::Cylinder(0.5f, 1, 10);
        a.sphere = Mesh::Sphere(0.5f, 10, 6);
        a.metal = Resources::Load<Material>("CityMaterials/Metal");
        a.dark = Plain("PropDark", Color(0.1f, 0.1f, 0.12f, 1));
        a.board = Resources::Load<Material>("CityMaterials/Billboard");
        a.leaves = Plain("Leaves", Color(0.15f, 0.45f, 0.15f, 1));
        a.bark = Plain("Bark", Color(0.35f, 0.22f, 0.1f, 1));
        a.lamp = Resources::Load<Material>("CityMaterials/StreetLamp");
        a.pumpRed = Plain("PumpRed", Color(0.75f, 0.1f, 0.08f, 1));
        return a;
    }();
    return k;
}

// A drawn part, `size` big, its centre at `pos` in the prop's frame.
GameObject& Part(GameObject& parent, const char* name, const std::shared_ptr<Mesh>& mesh,
                 const MaterialPtr& mat, Vector3 pos, Vector3 size) {
    GameObject& o = parent.add(name);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalScale(size);
    auto& r = o.add<MeshRenderer>();
    r.mesh = mesh;
    r.sharedMaterials = {mat};
    return o;
}

// Called on the unscaled root rather than on a drawn part, whose scale would multiply the
// collider's size as well.
void Solid(GameObject& o, Vector3 centre, Vector3 size) {
    auto& c = o.add<BoxCollider>();
    c.center = centre;
    c.size = size;
    o.layer = maplayer::Building;
}

}  // namespace

void RegisterCityProps() {
    Resources::Register("CityMeshes/Box", Mesh::Box());
    Resources::Register("CityMeshes/GroundTile", GroundTile(cityprops::kGroundTile, 20));
    Resources::Register("CityMeshes/Plane", GroundTile(1, 1));

    struct Paint {
        const char* path;
        Color color;
    };
    for (const Paint& p : {Paint{"CityMaterials/Grass", {0.3f, 0.5f, 0.22f, 1}},
                           Paint{"CityMaterials/Asphalt", {0.16f, 0.16f, 0.17f, 1}},
                           Paint{"CityMaterials/Marking", {0.95f, 0.95f, 0.9f, 1}},
                           Paint{"CityMaterials/Concrete", {0.6f, 0.6f, 0.58f, 1}},
                           Paint{"CityMaterials/Water", {0.1f, 0.3f, 0.5f, 0.85f}},
                           Paint{"CityMaterials/Metal", {0.55f, 0.57f, 0.6f, 1}},
                           Paint{"CityMaterials/Billboard", {0.95f, 0.8f, 0.2f, 1}},
                           Paint{"CityMaterials/Building0", {0.78f, 0.7f, 0.58f, 1}},
                           Paint{"CityMaterials/Building1", {0.62f, 0.6f, 0.62f, 1}},
                           Paint{"CityMaterials/Building2", {0.7f, 0.5f, 0.4f, 1}},
                           Paint{"CityMaterials/Building3", {0.5f, 0.58f, 0.66f, 1}},
                           Paint{"CityMaterials/Marker", {1, 0.85f, 0.1f, 0.5f}}})
        Resources::Register(p.path, Plain(p.path, p.color));
    // Roads and pavings take the rain's wet look; the water mirrors the sky.
    for (const char* wet : {"CityMaterials/Asphalt", "CityMaterials/Concrete"})
        Resources::Load<Material>(wet)->SetFloat("_Ground", 1);
    auto water = Resources::Load<Material>("CityMaterials/Water");
    water->SetColor("_BaseColor", Color(0.07f, 0.24f, 0.36f, 0.9f));
    water->SetFloat("_ReflectionStrength", 0.55f);
    water->SetColor("_ReflectionColor", Color(0.75f, 0.85f, 0.95f, 1));
    auto lamp = Plain("CityMaterials/StreetLamp", Color(1, 0.9f, 0.7f, 1), "Kavrel/Lamp");
    lamp->SetFloat("_Glow", 0);
    Resources::Register("CityMaterials/StreetLamp", lamp);

    Resources::RegisterPrefab("CityProps/FuelPump", [](GameObject& root) {
        const Kit& k = Art();
        Part(root, "Body", k.box, k.pumpRed, {0, 0.9f, 0}, {0.8f, 1.8f, 0.5f});
        Part(root, "Display", k.box, k.dark, {0, 1.5f, 0.26f}, {0.5f, 0.3f, 0.02f});
        Solid(root, {0, 0.9f, 0}, {0.8f, 1.8f, 0.5f});
    });
    Resources::RegisterPrefab("CityProps/Billboard", [](GameObject& root) {
        const Kit& k = Art();
        Part(root, "PostL", k.box, k.metal, {-3, 2.5f, 0}, {0.3f, 5, 0.3f});
        Part(root, "PostR", k.box, k.metal, {3, 2.5f, 0}, {0.3f, 5, 0.3f});
        Part(root, "Board", k.box, k.board, {0, 6.5f, 0}, {8, 4, 0.2f});
        Solid(root, {0, 2.5f, 0}, {6.3f, 5, 0.3f});
    });
    Resources::RegisterPrefab("CityProps/SpeedCamera", [](GameObject& root) {
        const Kit& k = Art();
        Part(root, "Pole", k.cylinder, k.metal, {0, 2.5f, 0}, {0.2f, 5, 0.2f});
        Part(root, "Camera", k.box, k.dark, {0, 5.1f, 0.2f}, {0.35f, 0.3f, 0.6f});
        Solid(root, {0, 2.5f, 0}, {0.25f, 5, 0.25f});
    });
    Resources::RegisterPrefab("CityProps/Lamppost", [](GameObject& root) {
        const Kit& k = Art();
        Part(root, "Pole", k.cylinder, k.metal, {0, 3.5f, 0}, {0.18f, 7, 0.18f});
        Part(root, "Arm", k.box, k.metal, {0, 7, 0.6f}, {0.1f, 0.1f, 1.2f});
        Part(root, "LampHead", k.box, k.lamp, {0, 6.9f, 1.1f}, {0.35f, 0.12f, 0.5f});
        Solid(root, {0, 3.5f, 0}, {0.25f, 7, 0.25f});
    });
    Resources::RegisterPrefab("CityProps/Tree", [](GameObject& root) {
        const Kit& k = Art();
        Part(root, "Trunk", k.cylinder, k.bark, {0, 1.5f, 0}, {0.35f, 3, 0.35f});
        Part(root, "Crown", k.sphere, k.leaves, {0, 4.2f, 0}, {3.5f, 3.5f, 3.5f});
        Solid(root, {0, 1.5f, 0}, {0.4f, 3, 0.4f});
    });
}

}  // namespace kavrel
