#include "content/CityLook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "city/CityMap.hpp"
#include "city/TrafficSignals.hpp"
#include "city/WeatherManager.hpp"
#include "content/MapDocument.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace citylook {

namespace {
bool IsAsphalt(const GameObject& o) {
    const auto* r = o.get<MeshRenderer>();
    return r && !r->sharedMaterials.empty() && r->sharedMaterials[0] &&
           r->sharedMaterials[0]->name == "CityMaterials/Asphalt";
}
}  // namespace

std::vector<RoadStrip> FindRoads(const Scene& scene) {
    std::vector<RoadStrip> roads;
    for (const auto& root : scene.roots()) {
        if (root->name() != "Roads") continue;
        for (size_t i = 0; i < root->childCount(); ++i) {
            const GameObject& o = root->child(i);
            if (!IsAsphalt(o)) continue;
            Vector3 s = o.transform().lossyScale();
            // Lots are as wide as they are long; roads are long and narrow.
            bool alongX = s.x > s.z;
            float len = alongX ? s.x : s.z, wid = alongX ? s.z : s.x;
            if (len < wid * 3 || wid < 4) continue;
            roads.push_back({o.transform().position(), alongX, len, wid});
        }
    }
    return roads;
}

std::vector<Crossing> FindCrossings(const std::vector<RoadStrip>& roads) {
    std::vector<Crossing> out;
    // Which of the four ways a road leaves each crossing: +x, -x, +z, -z.
    std::vector<int> ways;
    auto addWay = [&](Vector3 at, float hx, float hz, int bits) {
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i].centre.x - at.x) < 1 && std::fabs(out[i].centre.z - at.z) < 1) {
                ways[i] |= bits;
                out[i].halfX = std::max(out[i].halfX, hx);
                out[i].halfZ = std::max(out[i].halfZ, hz);
                return;
            }
        out.push_back({at, hx, hz, 0});
        ways.push_back(bits);
    };
    for (const RoadStrip& a : roads) {
        if (!a.alongX) continue;
        for (const RoadStrip& b : roads) {
            if (b.alongX) continue;
            float x = b.centre.x, z = a.centre.z;
            if (x < a.from() - 0.5f || x > a.to() + 0.5f || z < b.from() - 0.5f || z > b.to() + 0.5f)
                continue;
            if (std::fabs(a.centre.y - b.centre.y) > 1) continue;
            float hx = b.width * 0.5f, hz = a.width * 0.5f;
            int bits = 0;
            if (a.to() - x > hx + 3) bits |= 1;
            if (x - a.from() > hx + 3) bits |= 2;
            if (b.to() - z > hz + 3) bits |= 4;
            if (z - b.from() > hz + 3) bits |= 8;
            addWay({x, a.centre.y, z}, hx, hz, bits);
        }
    }
    for (size_t i = 0; i < out.size(); ++i)
        for (int bit = 0; bit < 4; ++bit) out[i].arms += (ways[i] >> bit) & 1;
    return out;
}

std::vector<std::pair<float, float>> ClearStretches(const RoadStrip& road,
                                                    const std::vector<Crossing>& crossings) {
    std::vector<std::pair<float, float>> cut;
    for (const Crossing& c : crossings) {
        float across = road.alongX ? c.centre.z - road.centre.z : c.centre.x - road.centre.x;
        float along = road.alongX ? c.centre.x : c.centre.z;
        float half = road.alongX ? c.halfX : c.halfZ;
        if (std::fabs(across) > 1 || along < road.from() - half || along > road.to() + half) continue;
        cut.push_back({along - half, along + half});
    }
    std::sort(cut.begin(), cut.end());
    std::vector<std::pair<float, float>> out;
    float at = road.from();
    for (const auto& [a, b] : cut) {
        if (a > at + 1) out.push_back({at, a});
        at = std::max(at, b);
    }
    if (road.to() > at + 1) out.push_back({at, road.to()});
    return out;
}

}  // namespace citylook

namespace {

using namespace citylook;

// Boxes and flat quads merged into one mesh, in world coordinates.
struct MeshBuild {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    void Box(Vector3 c, Vector3 size) {
        Vector3 h = size * 0.5f;
        struct Face {
            Vector3 n, u, v;
        };
        static const Face faces[5] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
            {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        };
        for (const Face& f : faces) Face4(c, h, f.n, f.u, f.v);
    }
    // A flat quad facing up, from (x0, z0) to (x1, z1).
    void Flat(float x0, float z0, float x1, float z1, float y) {
        Face4({(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f},
              {std::fabs(x1 - x0) * 0.5f, 0, std::fabs(z1 - z0) * 0.5f}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    }
    void Face4(Vector3 c, Vector3 h, Vector3 n, Vector3 u, Vector3 v) {
        auto base = static_cast<uint32_t>(mesh->vertices.size());
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            Vector3 p = n + u * su[k] + v * sv[k];
            mesh->vertices.push_back(c + Vector3::Scale(p, h));
            mesh->normals.push_back(n);
            mesh->uv.push_back({(su[k] + 1) * 0.5f, (sv[k] + 1) * 0.5f});
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->triangles.push_back(base + i);
    }
    bool empty() const { return mesh->triangles.empty(); }
};

MaterialPtr Paint(const std::string& name, Color c, bool ground = false) {
    auto m = std::make_shared<Material>("Standard", name);
    m->name = name;
    m->SetColor("_BaseColor", c);
    if (ground) m->SetFloat("_Ground", 1);
    return m;
}

struct Look {
    MaterialPtr marking, kerb, pavement, signalPole, signalHead, lampOff, lampOn[3];
    MaterialPtr trunk, crown, roofTiles, roofTop, signPanel, canopyLight, fascia;
    std::vector<MaterialPtr> facades;
    std::shared_ptr<Mesh> box, prism, pole, crownMesh, facade;
};

// One cell of windows is 3.2 m wide and 3.4 m high; the picture holds 4 x 4 of them, some
// lit after dark (alpha 0 marks a window that glows).
std::shared_ptr<Texture> WindowTexture() {
    static const std::shared_ptr<Texture> tex = [] {
        const int cell = 32, n = 4;
        auto t = std::make_shared<Texture>(cell * n, cell * n, Color32{255, 255, 255, 255});
        t->name = "FacadeWindows";
        t->filterMode = Texture::Filter::Trilinear;
        uint32_t seed = 0x5eed1234u;
        for (int cy = 0; cy < n; ++cy)
            for (int cx = 0; cx < n; ++cx) {
                seed = seed * 1664525u + 1013904223u;
                bool lit = (seed >> 16) % 100 < 30;
                for (int y = 0; y < cell; ++y)
                    for (int x = 0; x < cell; ++x) {
                        int px = cx * cell + x, py = cy * cell + y;
                        bool glass = x >= 6 && x < 26 && y >= 7 && y < 26;
                        bool sill = x >= 5 && x < 27 && y >= 5 && y < 7;
                        if (glass) {
                            // A mullion down the middle.
                            bool bar = x == 15 || x == 16;
                            uint8_t a = lit && !bar ? 0 : 255;
                            t->SetPixel32(px, py, bar ? Color32{200, 200, 200, 255} : Color32{58, 70, 86, a});
                        } else if (sill) {
                            t->SetPixel32(px, py, {215, 212, 205, 255});
                        }
                    }
            }
        t->MarkChanged();
        return t;
    }();
    return tex;
}

// A unit roof: 1 x 1 across, 1 high, its ridge along z.
std::shared_ptr<Mesh> Prism() {
    auto m = std::make_shared<Mesh>();
    m->name = "RoofPrism";
    auto tri = [&](Vector3 a, Vector3 b, Vector3 c) {
        Vector3 n = Vector3::Cross(b - a, c - a).normalized();
        auto base = static_cast<uint32_t>(m->vertices.size());
        for (Vector3 p : {a, b, c}) {
            m->vertices.push_back(p);
            m->normals.push_back(n);
            m->uv.push_back({p.x + 0.5f, p.z + 0.5f});
        }
        for (uint32_t i : {0u, 1u, 2u}) m->triangles.push_back(base + i);
    };
    Vector3 l0{-0.5f, 0, -0.5f}, l1{-0.5f, 0, 0.5f}, r0{0.5f, 0, -0.5f}, r1{0.5f, 0, 0.5f}, t0{0, 1, -0.5f},
        t1{0, 1, 0.5f};
    tri(l0, t1, t0);  // the left slope
    tri(l0, l1, t1);
    tri(r0, t0, t1);  // the right slope
    tri(r0, t1, r1);
    tri(l0, t0, r0);  // the gables
    tri(l1, r1, t1);
    m->RecalculateBounds();
    return m;
}

const Look& Art() {
    static const Look k = [] {
        Look a;
        a.marking = Paint("RoadMarking", {0.92f, 0.92f, 0.88f, 1}, true);
        a.kerb = Paint("Kerb", {0.72f, 0.71f, 0.68f, 1}, true);
        a.pavement = Paint("Pavement", {0.56f, 0.54f, 0.52f, 1}, true);
        a.signalPole = Paint("SignalPole", {0.2f, 0.22f, 0.24f, 1});
        a.signalHead = Paint("SignalHead", {0.08f, 0.08f, 0.09f, 1});
        a.lampOff = Paint("SignalLampOff", {0.12f, 0.12f, 0.12f, 1});
        const Color lit[3] = {{1, 0.12f, 0.08f, 1}, {1, 0.65f, 0.05f, 1}, {0.15f, 1, 0.35f, 1}};
        const char* names[3] = {"SignalRed", "SignalAmber", "SignalGreen"};
        for (int i = 0; i < 3; ++i) {
            a.lampOn[i] = Paint(names[i], lit[i]);
            a.lampOn[i]->SetColor("_EmissionColor",
                                  Color(lit[i].r * 1.6f, lit[i].g * 1.6f, lit[i].b * 1.6f, 1));
        }
        a.trunk = Paint("TreeTrunk", {0.34f, 0.23f, 0.14f, 1});
        a.crown = Paint("TreeCrown", {0.2f, 0.42f, 0.16f, 1});
        a.roofTiles = Paint("RoofTiles", {0.55f, 0.24f, 0.16f, 1});
        a.roofTop = Paint("RoofTop", {0.42f, 0.42f, 0.43f, 1});
        a.signPanel = Paint("StationSign", {0.95f, 0.95f, 0.92f, 1});
        a.canopyLight = Paint("CanopyLight", {0.95f, 0.95f, 0.9f, 1});
        a.fascia = Paint("CanopyFascia", {0.05f, 0.45f, 0.25f, 1});
        const Color walls[6] = {{0.86f, 0.8f, 0.7f, 1},  {0.74f, 0.74f, 0.76f, 1}, {0.8f, 0.6f, 0.48f, 1},
                                {0.62f, 0.7f, 0.78f, 1}, {0.9f, 0.88f, 0.82f, 1},  {0.7f, 0.56f, 0.56f, 1}};
        for (int i = 0; i < 6; ++i) {
            auto m = Paint("Facade" + std::to_string(i), walls[i]);
            m->SetTexture("_MainTex", WindowTexture());
            // Four cells of windows a picture: 12.8 m across, 13.6 m up.
            m->SetTextureScale("_MainTex", {1 / 12.8f, 1 / 13.6f});
            m->SetFloat("_WorldUv", 1);
            m->SetFloat("_EmissionMasked", 1);
            a.facades.push_back(m);
        }
        a.box = Mesh::Box();
        a.prism = Prism();
        a.pole = Mesh::Cylinder(0.5f, 1, 8);
        a.crownMesh = Mesh::Sphere(0.5f, 9, 6);
        // A unit block: its four walls, then its roof (no floor), each drawn in its material.
        a.facade = Mesh::Box();
        a.facade->name = "Facade";
        auto& tris = a.facade->triangles;
        // The box's faces are +x, -x, +y, -y, +z, -z, six indices each: walls first.
        std::vector<uint32_t> sides, roof;
        for (int f : {0, 1, 4, 5}) sides.insert(sides.end(), tris.begin() + f * 6, tris.begin() + f * 6 + 6);
        roof.assign(tris.begin() + 12, tris.begin() + 18);
        tris = sides;
        tris.insert(tris.end(), roof.begin(), roof.end());
        a.facade->subMeshes = {{0, 24}, {24, 6}};
        a.facade->RecalculateBounds();
        a.facade->MarkChanged();
        return a;
    }();
    return k;
}

GameObject& Drawn(GameObject& parent, const std::string& name, const std::shared_ptr<Mesh>& mesh,
                  const MaterialPtr& mat, Vector3 pos = {}, Vector3 scale = {1, 1, 1}) {
    GameObject& o = parent.add(name);
    o.transform().setPosition(pos);
    o.transform().setLocalScale(scale);
    auto& r = o.add<MeshRenderer>();
    r.mesh = mesh;
    r.sharedMaterials = {mat};
    return o;
}

void Finish(MeshBuild& b) {
    b.mesh->RecalculateBounds();
    b.mesh->MarkChanged();
}

// Markings, kerbs, pavements and trees of each road; markings and signals at its crossings.
void DressRoads(Scene& scene, const std::vector<RoadStrip>& roads, const std::vector<Crossing>& crossings) {
    const Look& k = Art();
    GameObject& street = scene.add("Streets");
    int tree = 0;
    // One mesh of each kind for the whole city: a handful of draws however many roads.
    MeshBuild marks, kerbs, paves;
    for (const RoadStrip& r : roads) {
        float y = r.centre.y + 0.011f;  // the road's top
        float half = r.width * 0.5f;
        // Along the road's axis and across it, into world x, z.
        auto put = [&](MeshBuild& b, float a0, float a1, float c0, float c1, float h, float top) {
            float cx = r.alongX ? r.centre.x : r.centre.x, cz = r.centre.z;
            if (r.alongX) {
                if (h <= 0)
                    b.Flat(a0, cz + c0, a1, cz + c1, top);
                else
                    b.Box({(a0 + a1) * 0.5f, top - h * 0.5f, cz + (c0 + c1) * 0.5f}, {a1 - a0, h, c1 - c0});
            } else {
                if (h <= 0)
                    b.Flat(cx + c0, a0, cx + c1, a1, top);
                else
                    b.Box({cx + (c0 + c1) * 0.5f, top - h * 0.5f, (a0 + a1) * 0.5f}, {c1 - c0, h, a1 - a0});
            }
        };
        for (auto [a0, a1] : ClearStretches(r, crossings)) {
            float my = y + 0.006f;
            // The centre line, dashed, and the solid edge lines.
            for (float a = a0 + 2; a + 3 < a1 - 1; a += 9) put(marks, a, a + 3, -0.08f, 0.08f, 0, my);
            put(marks, a0, a1, -half + 0.3f, -half + 0.45f, 0, my);
            put(marks, a0, a1, half - 0.45f, half - 0.3f, 0, my);
            // Kerbs and pavements both sides.
            for (float side : {-1.0f, 1.0f}) {
                float in = side * half, out = side * (half + 4);
                put(kerbs, a0, a1, std::min(in, in + side * 0.3f), std::max(in, in + side * 0.3f), 0.16f,
                    y + 0.14f);
                put(paves, a0, a1, std::min(in + side * 0.3f, out), std::max(in + side * 0.3f, out), 0.12f,
                    y + 0.12f);
            }
            // Trees on the pavement, kept clear of the crossings.
            for (float a = a0 + 14; a < a1 - 14; a += 38) {
                float side = (tree % 2 == 0) ? 1.0f : -1.0f;
                float across = side * (half + 3.1f);
                Vector3 at = r.alongX ? Vector3{a, y + 0.12f, r.centre.z + across}
                                      : Vector3{r.centre.x + across, y + 0.12f, a};
                float s = 0.85f + 0.3f * static_cast<float>((tree * 7) % 5) / 4.0f;
                GameObject& t = street.add("StreetTree" + std::to_string(tree++));
                t.transform().setPosition(at);
                Drawn(t, "Trunk", k.pole, k.trunk, at + Vector3{0, 1.4f * s, 0},
                      {0.32f * s, 2.8f * s, 0.32f * s});
                Drawn(t, "Crown", k.crownMesh, k.crown, at + Vector3{0, 3.9f * s, 0},
                      {3.4f * s, 3.0f * s, 3.4f * s});
            }
            // At an end by a crossing: a zebra crossing and the stop line of the lane coming in.
            for (int end = 0; end < 2; ++end) {
                float edge = end == 0 ? a0 : a1;
                bool byCrossing = end == 0 ? a0 > r.from() + 1 : a1 < r.to() - 1;
                if (!byCrossing) continue;
                float inward = end == 0 ? 1.0f : -1.0f;  // from the crossing into this stretch
                float z0 = edge + inward * 0.6f, z1 = edge + inward * 3.6f;
                for (float c = -half + 0.9f; c + 0.5f < half - 0.6f; c += 1.1f)
                    put(marks, std::min(z0, z1), std::max(z0, z1), c, c + 0.55f, 0, my);
                // Right-hand traffic: the lane heading into the crossing lies to its right.
                Vector3 dir = r.alongX ? Vector3{-inward, 0, 0} : Vector3{0, 0, -inward};
                Vector3 right = mapdoc::RightOf(dir);
                float sign = r.alongX ? right.z : right.x;
                float s0 = edge + inward * 4.4f, s1 = edge + inward * 4.9f;
                put(marks, std::min(s0, s1), std::max(s0, s1), sign > 0 ? 0.1f : -half + 0.3f,
                    sign > 0 ? half - 0.3f : -0.1f, 0, my);
            }
        }
    }
    for (auto* b : {&marks, &kerbs, &paves}) Finish(*b);
    if (!marks.empty()) Drawn(street, "Markings", marks.mesh, k.marking);
    if (!kerbs.empty()) Drawn(street, "Kerbs", kerbs.mesh, k.kerb);
    if (!paves.empty()) Drawn(street, "Pavements", paves.mesh, k.pavement);
    // Pavement over each crossing's corners, so the walkways meet.
    MeshBuild corners;
    for (const Crossing& c : crossings)
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                Vector3 at{c.centre.x + sx * (c.halfX + 2), c.centre.y + 0.071f,
                           c.centre.z + sz * (c.halfZ + 2)};
                corners.Box(at, {4, 0.12f, 4});
            }
    Finish(corners);
    if (!corners.empty()) Drawn(street, "CrossingCorners", corners.mesh, k.pavement);
}

// A signal on each approach of every crossing with three or more arms, on the far right corner,
// facing the cars that come in; the traffic stops at their red.
void BuildSignals(Scene& scene, const std::vector<Crossing>& crossings) {
    const Look& k = Art();
    GameObject& root = scene.add("TrafficLights");
    auto& signals = root.add<TrafficSignals>();
    signals.lampOff = k.lampOff;
    for (int i = 0; i < 3; ++i) signals.lampOn[i] = k.lampOn[i];
    int n = 0;
    for (const Crossing& c : crossings) {
        if (c.arms < 3) continue;
        TrafficSignals::Junction j;
        j.centre = c.centre;
        j.halfSize = std::max(c.halfX, c.halfZ);
        GameObject& jo = root.add("Signal" + std::to_string(n++));
        jo.transform().setPosition(c.centre);
        const Vector3 dirs[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int d = 0; d < 4; ++d) {
            Vector3 dir = dirs[d], right = mapdoc::RightOf(dir);
            bool alongX = d < 2;
            float along = alongX ? c.halfX : c.halfZ, across = alongX ? c.halfZ : c.halfX;
            Vector3 foot = c.centre + dir * (along + 1.4f) + right * (across + 1.4f);
            GameObject& head = jo.add(std::string("Head") + "EWNS"[d]);
            head.transform().setPosition(foot);
            Drawn(head, "Pole", k.pole, k.signalPole, foot + Vector3{0, 2.1f, 0}, {0.16f, 4.2f, 0.16f});
            Vector3 box = foot + Vector3{0, 4.0f, 0} - dir * 0.05f;
            Vector3 size = alongX ? Vector3{0.3f, 1.05f, 0.42f} : Vector3{0.42f, 1.05f, 0.3f};
            Drawn(head, "Housing", k.box, k.signalHead, box, size);
            for (int lamp = 0; lamp < 3; ++lamp) {
                Vector3 at = box + Vector3{0, 0.32f - 0.32f * static_cast<float>(lamp), 0} - dir * 0.17f;
                GameObject& l = Drawn(head,
                                      lamp == 0   ? "Red"
                                      : lamp == 1 ? "Amber"
                                                  : "Green",
                                      k.box, k.lampOff, at,
                                      alongX ? Vector3{0.06f, 0.24f, 0.24f} : Vector3{0.24f, 0.24f, 0.06f});
                auto& list = alongX ? j.alongX[lamp] : j.alongZ[lamp];
                list.emplace_back(*l.get<MeshRenderer>());
                l.get<MeshRenderer>()->castShadows = false;
            }
        }
        signals.junctions.push_back(std::move(j));
    }
}

// Facades with windows instead of bare boxes, and roofs: pitched on low houses, plant on
// the flat roofs of tall ones.
void DressBuildings(Scene& scene) {
    const Look& k = Art();
    GameObject* root = nullptr;
    for (const auto& r : scene.roots())
        if (r->name() == mapnames::kBuildings) root = r.get();
    if (!root) return;
    for (size_t i = 0; i < root->childCount(); ++i) {
        GameObject& b = root->child(i);
        GameObject* shell = b.find("Mesh");
        MeshRenderer* r = shell ? shell->get<MeshRenderer>() : nullptr;
        if (!r) continue;
        Vector3 s = shell->transform().localScale();
        float w = s.x, h = s.y, d = s.z;
        // Colours by the building's place, so a map always looks the same.
        Vector3 at = b.transform().position();
        auto hash = static_cast<uint32_t>(std::lround(at.x * 7.0f + at.z * 13.0f));
        hash = hash * 2654435761u;
        r->mesh = k.facade;
        r->sharedMaterials = {k.facades[(hash >> 8) % k.facades.size()], k.roofTop};
        float top = h;
        if (h < 14 && (hash >> 16) % 3 != 0) {
            // A pitched roof, its ridge along the longer side.
            bool ridgeZ = d >= w;
            float rise = std::min(w, d) * 0.35f;
            GameObject& roof = b.add("Roof");
            roof.transform().setLocalPosition({0, top, 0});
            roof.transform().setLocalEulerAngles({0, ridgeZ ? 0.0f : 90.0f, 0});
            roof.transform().setLocalScale(ridgeZ ? Vector3{w + 0.6f, rise, d + 0.6f}
                                                  : Vector3{d + 0.6f, rise, w + 0.6f});
            auto& rr = roof.add<MeshRenderer>();
            rr.mesh = k.prism;
            rr.sharedMaterials = {k.roofTiles};
        } else {
            // Plant on a flat roof, and a parapet's rim.
            GameObject& plant = b.add("RoofPlant");
            plant.transform().setLocalPosition({w * 0.18f, top + 1.2f, -d * 0.12f});
            plant.transform().setLocalScale({std::min(w * 0.3f, 8.0f), 2.4f, std::min(d * 0.25f, 6.0f)});
            auto& pr = plant.add<MeshRenderer>();
            pr.mesh = k.box;
            pr.sharedMaterials = {k.roofTop};
        }
    }
}

// Fuel stations: a tall sign, a coloured fascia round the canopy and lights under it.
void DressStations(Scene& scene, WeatherManager& weather) {
    const Look& k = Art();
    GameObject* root = nullptr;
    for (const auto& r : scene.roots())
        if (r->name() == mapnames::kFuelStations) root = r.get();
    if (!root) return;
    for (size_t i = 0; i < root->childCount(); ++i) {
        GameObject& st = root->child(i);
        GameObject* canopy = st.find("Canopy");
        if (!canopy) continue;
        auto local = [&](GameObject& o, Vector3 p, Vector3 s, const std::shared_ptr<Mesh>& m,
                         const MaterialPtr& mat) {
            o.transform().setLocalPosition(p);
            o.transform().setLocalScale(s);
            auto& r = o.add<MeshRenderer>();
            r.mesh = m;
            r.sharedMaterials = {mat};
        };
        local(st.add("Fascia"), {0, 5.45f, 0}, {24.2f, 0.7f, 12.2f}, k.box, k.fascia);
        local(st.add("CanopyLights"), {0, 4.78f, 0}, {20, 0.04f, 8}, k.box, k.canopyLight);
        local(st.add("PumpIsland"), {0, 0.1f, 0}, {19, 0.2f, 1.6f}, k.box, k.kerb);
        local(st.add("SignPole"), {17, 3.5f, 9}, {0.4f, 7, 0.4f}, k.box, k.signalPole);
        local(st.add("SignBoard"), {17, 7.6f, 9}, {3.2f, 2.2f, 0.4f}, k.box, k.fascia);
        local(st.add("SignPanel"), {17, 7.6f, 9}, {2.6f, 1.6f, 0.46f}, k.box, k.signPanel);
    }
    weather.nightGlow.push_back({k.canopyLight, Color(1.4f, 1.4f, 1.3f, 1)});
    weather.nightGlow.push_back({k.signPanel, Color(1.1f, 1.1f, 1.0f, 1)});
}

// The covered garage: walls behind and beside its bays, a lit sign band over its open front
// (the -z side, where its entrance is) and lights under the roof.
void DressCoveredGarage(Scene& scene, WeatherManager& weather) {
    const Look& k = Art();
    GameObject* garage = nullptr;
    for (const auto& r : scene.roots())
        if (r->name() == mapnames::kGarage) garage = r.get();
    if (!garage || !garage->find("Roof")) return;
    auto part = [&](const std::string& name, Vector3 p, Vector3 size, const MaterialPtr& mat) -> GameObject& {
        GameObject& o = garage->add(name);
        o.transform().setLocalPosition(p);
        o.transform().setLocalScale(size);
        auto& r = o.add<MeshRenderer>();
        r.mesh = k.box;
        r.sharedMaterials = {mat};
        return o;
    };
    // The walls are solid; a unit box scaled with the wall fits it exactly.
    for (GameObject* w : {&part("BackWall", {0, 2.5f, 11.85f}, {32, 5, 0.3f}, k.kerb),
                          &part("WallWest", {-15.85f, 2.5f, 0}, {0.3f, 5, 23.4f}, k.kerb),
                          &part("WallEast", {15.85f, 2.5f, 0}, {0.3f, 5, 23.4f}, k.kerb)}) {
        w->layer = maplayer::Building;
        w->add<BoxCollider>();
    }
    part("SignBand", {0, 5.3f, -12.1f}, {32.4f, 0.9f, 0.3f}, k.fascia);
    part("Sign", {0, 5.3f, -12.3f}, {8, 0.55f, 0.1f}, k.signPanel);
    for (int i = 0; i < 3; ++i)
        part("CeilingLight" + std::to_string(i), {-9 + 9.0f * static_cast<float>(i), 4.72f, 0}, {5, 0.05f, 1},
             k.canopyLight);
    for (int i = 0; i < 4; ++i)
        part("BayLine" + std::to_string(i), {-9 + 6.0f * static_cast<float>(i), 0.035f, 2},
             {0.15f, 0.01f, 14}, k.marking);
    (void)weather;
}

}  // namespace

void DressCity(Scene& scene, WeatherManager& weather) {
    std::vector<RoadStrip> roads = FindRoads(scene);
    std::vector<Crossing> crossings = FindCrossings(roads);
    DressRoads(scene, roads, crossings);
    BuildSignals(scene, crossings);
    DressBuildings(scene);
    DressStations(scene, weather);
    DressCoveredGarage(scene, weather);
    const Look& k = Art();
    for (const MaterialPtr& f : k.facades) weather.nightGlow.push_back({f, Color(1.0f, 0.78f, 0.45f, 1)});
}

}  // namespace kavrel
