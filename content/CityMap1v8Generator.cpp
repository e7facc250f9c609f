// "map1v8", the downloadable city: a harbour town on a coast to the east, a fast ring road
// round its lower streets, an upper town on a terrace 14 m up reached by a two-ramp climb, and
// a bridge out to a harbour island. Everything the city game and its missions use is here as
// in map0, laid out for this place.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "content/CityMapGenerator.hpp"
#include "content/CityProps.hpp"
#include "content/MapDocument.hpp"

namespace kavrel {

using namespace mapdoc;

namespace {

// Lower town junctions, irregularly spaced; the outermost lines are the ring road.
constexpr std::array<float, 6> kX = {-680, -420, -180, 60, 330, 700};
constexpr std::array<float, 5> kZ = {-540, -250, 0, 260, 540};
constexpr float kTerraceY = 14;    // the upper town's ground
constexpr float kTerraceZ0 = 600;  // its south edge; it spans x -800..0
constexpr float kCoastX = 800;     // the land ends here, the sea to the east
constexpr float kLaneOffset = 3.5f;
constexpr float kJunctionHalf = 10;
constexpr float kNodeSpacing = 40;
constexpr float kStreetSpeed = 50, kRingSpeed = 80, kClimbSpeed = 40, kTurnSpeed = 25;
constexpr float kStreetWidth = 14, kRingWidth = 18;

struct Junction {
    std::string name;
    Vector3 pos;
};

// A two-way road between two junctions along a polyline (its inner points).
struct Road {
    int a, b;
    std::vector<Vector3> via;
    float speed;
};

struct LaneDef {
    std::string name;
    std::vector<Vector3> nodes;
    std::vector<std::string> next;
    float speed;
    int from, to;
};

Vector3 Flat(Vector3 v) {
    return {v.x, 0, v.z};
}

// The lane driven from one end of a road to the other: the road's line offset to the right,
// cut back from both junctions and resampled per segment so its bends stay where they are.
LaneDef MakeLane(const std::vector<Junction>& js, const Road& r, bool forward) {
    std::vector<Vector3> line;
    line.push_back(js[r.a].pos);
    for (Vector3 v : r.via) line.push_back(v);
    line.push_back(js[r.b].pos);
    if (!forward) std::reverse(line.begin(), line.end());
    // Cut back from the junctions along the first and last segments.
    Vector3 d0 = (line[1] - line[0]);
    line[0] = line[0] + d0 * (kJunctionHalf / Flat(d0).magnitude());
    size_t n = line.size();
    Vector3 d1 = (line[n - 2] - line[n - 1]);
    line[n - 1] = line[n - 1] + d1 * (kJunctionHalf / Flat(d1).magnitude());

    std::vector<Vector3> centre;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        Vector3 s = line[i], e = line[i + 1];
        int steps = std::max(1, static_cast<int>(std::round(Flat(e - s).magnitude() / kNodeSpacing)));
        for (int k = 0; k < steps; ++k) centre.push_back(s + (e - s) * (static_cast<float>(k) / steps));
    }
    centre.push_back(line.back());
    LaneDef l;
    for (size_t i = 0; i < centre.size(); ++i) {
        Vector3 prev = centre[i > 0 ? i - 1 : i], next = centre[i + 1 < centre.size() ? i + 1 : i];
        Vector3 dir = Flat(next - prev).normalized();
        l.nodes.push_back(centre[i] + RightOf(dir) * kLaneOffset);
    }
    l.from = forward ? r.a : r.b;
    l.to = forward ? r.b : r.a;
    l.name = "Lane_" + js[l.from].name + "_" + js[l.to].name;
    l.speed = r.speed;
    return l;
}

void BuildLanes(const std::vector<Junction>& js, const std::vector<Road>& roads, std::vector<LaneDef>& ways,
                std::vector<LaneDef>& turns) {
    for (const Road& r : roads) {
        ways.push_back(MakeLane(js, r, true));
        ways.push_back(MakeLane(js, r, false));
    }
    for (LaneDef& in : ways) {
        std::vector<const LaneDef*> outs;
        for (const LaneDef& out : ways)
            if (out.from == in.to && out.to != in.from) outs.push_back(&out);
        if (outs.empty())  // a dead end turns back
            for (const LaneDef& out : ways)
                if (out.from == in.to) outs.push_back(&out);
        for (const LaneDef* out : outs) {
            LaneDef t;
            t.name = "Turn_" + js[in.from].name + "_" + js[in.to].name + "_" + js[out->to].name;
            Vector3 p0 = in.nodes.back(), p2 = out->nodes.front();
            Vector3 dirIn = Flat(in.nodes.back() - in.nodes[in.nodes.size() - 2]).normalized();
            Vector3 dirOut = Flat(out->nodes[1] - out->nodes[0]).normalized();
            t.nodes = TurnCurve(p0, dirIn, p2, dirOut);
            t.next = {out->name};
            t.speed = kTurnSpeed;
            in.next.push_back(t.name);
            turns.push_back(std::move(t));
        }
    }
}

Json LaneJson(const LaneDef& l) {
    return mapdoc::LaneJson(l.name, l.nodes, l.next, l.speed);
}

// A solid, drivable slab whose top runs from a to b (a ramp when their heights differ), in
// the ground layer so wheels and bodies meet it as they meet the ground.
Json Deck(const std::string& name, Vector3 a, Vector3 b, float width,
          const std::string& material = "Asphalt") {
    constexpr float kThick = 1;
    Vector3 d = b - a;
    float run = Flat(d).magnitude();
    float pitch = -std::atan2(d.y, run) * 57.2957795f;
    float length = d.magnitude();
    Json o = Obj(name, (a + b) * 0.5f - Vector3{0, kThick * 0.5f, 0}, Vector3{pitch, YawOf(Flat(d)), 0});
    o["layer"] = maplayer::Ground;
    Add(o, "BoxCollider", {{"size", Vec({width, kThick, length})}});
    Json mesh = Obj("Mesh", {}, 0, {width, kThick, length});
    Add(mesh, "MeshRenderer",
        {{"mesh", "CityMeshes/Box"}, {"sharedMaterials", {"CityMaterials/" + material}}});
    Child(o, mesh);
    return o;
}

// A solid block in the building layer (walls, piers' sides, containers).
Json Block(const std::string& name, Vector3 base, Vector3 size, const std::string& material, float yaw = 0) {
    Json o = Obj(name, base, yaw);
    o["layer"] = maplayer::Building;
    Add(o, "BoxCollider", {{"center", Vec({0, size.y / 2, 0})}, {"size", Vec(size)}});
    Child(o, Visual("Mesh", {}, size, material));
    return o;
}

Json GroundTile(const std::string& name, Vector3 centre) {
    Json t = Obj(name, centre);
    t["layer"] = maplayer::Ground;
    Add(t, "MeshCollider", {{"sharedMesh", "CityMeshes/GroundTile"}});
    Add(t, "MeshRenderer", {{"mesh", "CityMeshes/GroundTile"}, {"sharedMaterials", {"CityMaterials/Grass"}}});
    return t;
}

}  // namespace

Json GenerateMap1v8() {
    Json roots = Json::array();
    Draw draw(0x31763861);

    Json city = Obj("City");
    Add(city, "CityMapSetup", {{"mapName", "map1v8"}});
    Json sun = Obj("Sun", {0, 200, 0}, Vector3{38, 120, 0});
    Add(sun, "Light", {{"type", "Directional"}, {"intensity", 1.05f}});
    Child(city, sun);
    roots.push_back(city);

    // Ground: the lower town and the low park to the north-east at sea level, the upper town's
    // terrace to the north-west.
    Json ground = Obj(mapnames::kGround);
    int tile = 0;
    for (float z : {-400.0f, 0.0f, 400.0f})
        for (float x : {-600.0f, -200.0f, 200.0f, 600.0f})
            Child(ground, GroundTile("Tile" + std::to_string(tile++), {x, 0, z}));
    for (float x : {200.0f, 600.0f}) Child(ground, GroundTile("Tile" + std::to_string(tile++), {x, 0, 800}));
    for (float x : {-600.0f, -200.0f})
        Child(ground, GroundTile("Tile" + std::to_string(tile++), {x, kTerraceY, 800}));
    roots.push_back(ground);

    // Junctions: lower town "L<c><r>", the terrace "T<n>", the harbour island "I0".
    std::vector<Junction> js;
    auto L = [](int c, int r) { return c * static_cast<int>(kZ.size()) + r; };
    for (size_t c = 0; c < kX.size(); ++c)
        for (size_t r = 0; r < kZ.size(); ++r)
            js.push_back({"L" + std::to_string(c) + std::to_string(r), {kX[c], 0, kZ[r]}});
    const int t0 = static_cast<int>(js.size());
    const float tx[3] = {-620, -360, -100}, tz[2] = {700, 880};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            js.push_back({"T" + std::to_string(r * 3 + c), {tx[c], kTerraceY, tz[r]}});
    auto T = [t0](int c, int r) { return t0 + r * 3 + c; };
    const int island = static_cast<int>(js.size());
    js.push_back({"I0", {1180, 0, 0}});

    std::vector<Road> roads;
    const int nc = static_cast<int>(kX.size()), nr = static_cast<int>(kZ.size());
    for (int c = 0; c < nc; ++c)
        for (int r = 0; r < nr; ++r) {
            bool ringC = c == 0 || c == nc - 1, ringR = r == 0 || r == nr - 1;
            if (c + 1 < nc) roads.push_back({L(c, r), L(c + 1, r), {}, ringR ? kRingSpeed : kStreetSpeed});
            if (r + 1 < nr) roads.push_back({L(c, r), L(c, r + 1), {}, ringC ? kRingSpeed : kStreetSpeed});
        }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c + 1 < 3; ++c) roads.push_back({T(c, r), T(c + 1, r), {}, kStreetSpeed});
    for (int c = 0; c < 3; ++c) roads.push_back({T(c, 0), T(c, 1), {}, kStreetSpeed});
    // The climb: north from the ring up a first ramp, round a landing, west up a second ramp
    // onto the terrace.
    const Vector3 climb[] = {{330, 0, 560}, {330, 8, 800}, {330, 8, 860}, {300, 8, 880}, {0, kTerraceY, 880}};
    roads.push_back({L(4, 4), T(2, 1), {std::begin(climb), std::end(climb)}, kClimbSpeed});
    // The bridge: east from the coast road, up over the water and down onto the island.
    const Vector3 bridge[] = {{760, 0, 0}, {840, 4, 0}, {1000, 4, 0}, {1080, 0, 0}};
    roads.push_back({L(5, 2), island, {std::begin(bridge), std::end(bridge)}, kStreetSpeed});

    // Roads, drawn; the ground carries the cars on the flat, the decks on the climb and bridge.
    Json drawn = Obj("Roads");
    int seg = 0;
    for (const Road& r : roads) {
        if (!r.via.empty()) continue;
        Vector3 a = js[r.a].pos, b = js[r.b].pos;
        float w = r.speed == kRingSpeed ? kRingWidth : kStreetWidth;
        Vector3 mid = (a + b) * 0.5f;
        bool alongX = std::fabs(b.x - a.x) > std::fabs(b.z - a.z);
        float len = Flat(b - a).magnitude() + w;
        Child(drawn, Visual("Road" + std::to_string(seg++), {mid.x, mid.y + 0.01f, mid.z},
                            alongX ? Vector3{len, 0.02f, w} : Vector3{w, 0.02f, len}, "Asphalt"));
    }
    // The parking lot (south, between the third and fourth streets) and the drift lot beside it.
    Child(drawn, Visual("ParkingLot", {195, 0.01f, -395}, {240, 0.02f, 260}, "Asphalt"));
    Child(drawn, Visual("DriftLot", {-300, 0.01f, -395}, {210, 0.02f, 260}, "Asphalt"));
    roots.push_back(drawn);

    // The climb's and the bridge's decks, with the landing between the two ramps.
    Json decks = Obj("Decks");
    Child(decks, Deck("RampNorth", {330, 0, 556}, climb[1], 12));
    Json landing = Deck("Landing", {315, 8, 796}, {315, 8, 894}, 42);
    Child(decks, landing);
    Child(decks, Deck("RampWest", {296, 8, 880}, {-2, kTerraceY, 880}, 12));
    Child(decks, Deck("BridgeUp", {756, 0, 0}, bridge[1], 12));
    Child(decks, Deck("BridgeSpan", bridge[1], bridge[2], 12));
    Child(decks, Deck("BridgeDown", bridge[2], {1084, 0, 0}, 12));
    // The island's quay: a concrete platform on the water, level with the land.
    Child(decks, Deck("IslandQuay", {1180, 0, -150}, {1180, 0, 150}, 220, "Concrete"));
    int pier = 0;
    for (float x : {880.0f, 960.0f})
        for (float z : {-5.0f, 5.0f})
            Child(decks, Visual("Pier" + std::to_string(pier++), {x, -6, z}, {2, 9.5f, 2}, "Concrete"));
    Child(decks, Visual("Pier" + std::to_string(pier++), {330, 0, 700}, {3, 4.5f, 3}, "Concrete"));
    for (float side : {-6.5f, 6.5f}) {
        Json rail = Deck(side < 0 ? "RailNorth" : "RailSouth", Vector3{840, 4.9f, side},
                         Vector3{1000, 4.9f, side}, 0.4f, "Metal");
        rail["layer"] = maplayer::Building;
        Child(decks, rail);
    }
    roots.push_back(decks);

    std::vector<LaneDef> ways, turns;
    BuildLanes(js, roads, ways, turns);
    Json lanes = Obj(mapnames::kLanes);
    for (const LaneDef& l : ways) Child(lanes, LaneJson(l));
    for (const LaneDef& l : turns) Child(lanes, LaneJson(l));
    roots.push_back(lanes);

    // The terrace's faces: retaining walls down to the lower town and the park.
    Json walls = Obj("Terrace");
    Child(walls, Block("WallSouth", {-400, 0, kTerraceZ0 + 1}, {800, kTerraceY, 2}, "Concrete"));
    Child(walls, Block("WallEast", {-1, 0, 800}, {2, kTerraceY - 0.05f, 396}, "Concrete", 0));
    roots.push_back(walls);

    const std::vector<Rect2> reserved = {
        {60, -540, 330, -250},     // parking lot
        {-420, -540, -180, -250},  // drift lot
        {-330, 12, -270, 52},      // fuel station 0
        {530, -300, 590, -262},    // fuel station 1
        {-510, 712, -450, 752},    // fuel station 2, on the terrace
        {-585, 270, -515, 330},    // the covered garage
        {-140, 680, 10, 900},      // the top of the climb
    };

    // Buildings: offices and flats in the lower town, low sheds by the coast road, villas on
    // the terrace.
    Json buildings = Obj(mapnames::kBuildings);
    int bn = 0;
    auto block = [&](float x0, float z0, float x1, float z1, float y, float hMin, float hMax, float minSize) {
        int nx = std::max(1, static_cast<int>((x1 - x0) / 75)),
            nz = std::max(1, static_cast<int>((z1 - z0) / 75));
        float cw = (x1 - x0) / nx, cd = (z1 - z0) / nz;
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                float w = draw.Range(minSize, std::max(minSize, cw - 12)),
                      d = draw.Range(minSize, std::max(minSize, cd - 12));
                float h = draw.Range(hMin, hMax), skip = draw.Next();
                int paint = static_cast<int>(draw.Next() * 4) % 4;
                float cx = x0 + cw * (i + 0.5f), cz = z0 + cd * (k + 0.5f);
                Rect2 foot{cx - w / 2, cz - d / 2, cx + w / 2, cz + d / 2};
                if (skip < 0.1f) continue;
                if (std::any_of(reserved.begin(), reserved.end(),
                                [&](const Rect2& q) { return q.Overlaps(foot); }))
                    continue;
                Json o = Obj("Building" + std::to_string(bn++), {cx, y, cz});
                o["layer"] = maplayer::Building;
                Add(o, "BoxCollider", {{"center", Vec({0, h / 2, 0})}, {"size", Vec({w, h, d})}});
                Child(o, Visual("Mesh", {}, {w, h, d}, "Building" + std::to_string(paint)));
                Child(buildings, o);
            }
    };
    for (int c = 0; c + 1 < nc; ++c)
        for (int r = 0; r + 1 < nr; ++r) {
            bool coast = c == nc - 2;
            block(kX[c] + 16, kZ[r] + 16, kX[c + 1] - 16, kZ[r + 1] - 16, 0, coast ? 6 : 10, coast ? 12 : 60,
                  24);
        }
    for (int c = 0; c + 1 < 3; ++c)
        block(tx[c] + 14, tz[0] + 14, tx[c + 1] - 14, tz[1] - 14, kTerraceY, 6, 14, 18);
    block(-780, 700 + 14, -634, 880 - 14, kTerraceY, 6, 12, 18);
    // Warehouses and stacked containers on the island's quay.
    for (int i = 0; i < 4; ++i) {
        Json o =
            Block("Building" + std::to_string(bn++), {1130.0f + (i % 2) * 100, 0, i < 2 ? -95.0f : 95.0f},
                  {60, 11, 34}, "Building" + std::to_string(i % 4));
        Child(buildings, o);
    }
    for (int i = 0; i < 6; ++i)
        Child(buildings,
              Block("Building" + std::to_string(bn++), {1240, (i % 2) * 2.6f, -40.0f + (i / 2) * 40},
                    {12, 2.6f, 2.5f}, i % 3 ? "Metal" : "Building1"));
    roots.push_back(buildings);

    // Street furniture and the park.
    Json props = Obj("Props");
    int lp = 0;
    for (const Road& r : roads) {
        if (!r.via.empty()) continue;
        Vector3 a = js[r.a].pos, b = js[r.b].pos;
        Vector3 dir = Flat(b - a).normalized();
        float side = (r.speed == kRingSpeed ? kRingWidth : kStreetWidth) * 0.5f + 2;
        Vector3 mid = (a + b) * 0.5f + RightOf(dir) * side;
        Child(props, Prop("Lamppost" + std::to_string(lp++), "CityProps/Lamppost", mid, YawOf(dir) + 270));
    }
    int tree = 0;
    for (int i = 0; i < 40; ++i) {
        Vector3 p{draw.Range(40, 760), 0, draw.Range(620, 980)};
        if (p.x > 280 && p.x < 360) continue;  // the climb
        if (p.z > 860 && p.z < 900) continue;
        Child(props, Prop("Tree" + std::to_string(tree++), "CityProps/Tree", p));
    }
    for (int i = 0; i < 10; ++i)
        Child(props,
              Prop("Tree" + std::to_string(tree++), "CityProps/Tree", {-760 + i * 70.0f, kTerraceY, 985}));
    roots.push_back(props);

    // The sea to the east; a car that falls in is put back on the coast road.
    const Vector3 waterAt{1300, -6, 200};
    Json water = Trigger(mapnames::kWater, waterAt, {1000, 5.5f, 1800});
    water["layer"] = maplayer::Water;
    Json surface = Obj("Surface", {0, 5.3f, 0}, 0, {1000, 1, 1800});
    Add(surface, "MeshRenderer",
        {{"mesh", "CityMeshes/Plane"}, {"sharedMaterials", {"CityMaterials/Water"}}});
    Child(water, surface);
    Json recovery = Obj(mapnames::kRecoveryPoints);
    for (int i = 0; i < 6; ++i)
        Child(recovery, Place("RecoveryPoint" + std::to_string(i),
                              Vector3{kX[5] - kLaneOffset, 0.3f, 450 - i * 180.0f} - waterAt, 180));
    Child(water, recovery);
    roots.push_back(water);

    // The player starts in front of the garage, eastbound on the street south of it.
    roots.push_back(Place(mapnames::kSpawnPoint, {-600, 0.3f, kZ[3] - kLaneOffset}, 90));

    roots.push_back(CoveredGarage({-550, 0, 300}, {0, 0.3f, -2}, 0));

    Json fuel = Obj(mapnames::kFuelStations);
    struct Station {
        Vector3 pos;
        float yaw;
    };
    const Station stations[] = {{{-300, 0, 32}, 0}, {{560, 0, -281}, 180}, {{-480, kTerraceY, 732}, 0}};
    for (int s = 0; s < 3; ++s) Child(fuel, FuelStation(s, stations[s].pos, stations[s].yaw));
    roots.push_back(fuel);

    // Deliveries, each beside a street: the place, the customer's car, start and destination.
    Json deliveries = Obj(mapnames::kDeliveries);
    struct Roadside {
        Vector3 pos;
        float yaw;
    };
    const Roadside deliveryPlaces[] = {{{-670, 0, -120}, 0},         {{70, 0, -400}, 0},
                                       {{340, 0, 400}, 0},           {{-300, 0, -10}, 90},
                                       {{-230, kTerraceY, 890}, 90}, {{1180, 0, 60}, 90}};
    for (int i = 0; i < 6; ++i)
        Child(deliveries, DeliveryPlace(i, deliveryPlaces[i].pos, deliveryPlaces[i].yaw));
    roots.push_back(deliveries);

    // Cargo places: the town's corners, the terrace and the island, most pairs far apart.
    Json cargo = Obj(mapnames::kCargoPlaces);
    const Vector3 cargoPlaces[] = {{-692, 0.3f, -552}, {712, 0.3f, -552},
                                   {-692, 0.3f, 552},  {712, 0.3f, 552},
                                   {1180, 0.3f, -40},  {-620, kTerraceY + 0.3f, 892},
                                   {60, 0.3f, -552},   {-100, kTerraceY + 0.3f, 712}};
    for (int i = 0; i < 8; ++i) Child(cargo, Place("Location" + std::to_string(i), cargoPlaces[i]));
    roots.push_back(cargo);

    Json parking = Obj(mapnames::kParking);
    for (int i = 0; i < 4; ++i) Child(parking, ParkingLevel(i, {135 + i * 40.0f, 0, -395}));
    roots.push_back(parking);

    // Speed cameras on the ring road, the coast road and the bridge.
    Json cams = Obj(mapnames::kSpeedCameras);
    const Roadside camPlaces[] = {
        {{-680, 0, 130}, 0}, {{200, 0, -540}, 90}, {{700, 0, -130}, 0}, {{920, 4, 0}, 90}};
    for (int i = 0; i < 4; ++i) {
        float w = i == 3 ? 12 : kRingWidth;
        Json cam = Trigger("SpeedCamera" + std::to_string(i), camPlaces[i].pos, {w, 4, 3}, camPlaces[i].yaw);
        Child(cam, Prop("Camera", "CityProps/SpeedCamera", {w * 0.5f + 2, 0, 0}));
        Child(cams, cam);
    }
    roots.push_back(cams);

    Json drift = Obj(mapnames::kDriftZones);
    for (int i = 0; i < 3; ++i)
        Child(drift, Trigger("DriftZone" + std::to_string(i), {-360 + i * 60.0f, 0, -395}, {55, 4, 180}));
    roots.push_back(drift);

    // The circuit: an L round the centre's blocks, clockwise seen from above, with a chicane
    // where it steps east.
    Json races = Obj(mapnames::kRaces);
    Child(races, RaceCircuit("Race0",
                             {{kX[1], 0, kZ[1]},
                              {kX[1], 0, kZ[3]},
                              {kX[3], 0, kZ[3]},
                              {kX[3], 0, kZ[2]},
                              {kX[4], 0, kZ[2]},
                              {kX[4], 0, kZ[1]}},
                             kStreetWidth));
    roots.push_back(races);

    Json boards = Obj(mapnames::kBillboards);
    const Roadside boardPlaces[] = {{{-560, 0, 556}, 0}, {{200, 0, 556}, 0}, {{-696, 0, -380}, 90},
                                    {{716, 0, 380}, 90}, {{950, 0, -24}, 0}, {{-360, kTerraceY, 686}, 0}};
    for (int i = 0; i < 6; ++i)
        Child(boards, Prop("Billboard" + std::to_string(i), "CityProps/Billboard", boardPlaces[i].pos,
                           boardPlaces[i].yaw));
    roots.push_back(boards);

    roots.push_back(Obj(mapnames::kMinimapArea, {250, 0, 200}, 0, {2100, 1, 1600}));

    roots.push_back(TrafficRoot(20));

    return Json{{"version", 1}, {"objects", roots}};
}

}  // namespace kavrel
