#include "content/CityMapGenerator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "city/CityMap.hpp"
#include "content/CityProps.hpp"
#include "content/MapDocument.hpp"

namespace kavrel {

using namespace mapdoc;

namespace {

// The road grid: junction coordinates along x and z, metres.
constexpr std::array<float, 6> kGrid = {-600, -360, -120, 120, 360, 600};
constexpr int kN = static_cast<int>(kGrid.size());
constexpr float kLaneOffset = 3.5f;  // lane centre from the road's centre line
constexpr float kJunctionHalf = 10;  // lanes stop this far from a junction's centre
constexpr float kRoadWidth = 14;
constexpr float kNodeSpacing = 40;
constexpr float kRoadSpeed = 50, kTurnSpeed = 25;  // km/h
constexpr float kWaterEdge = -700;                 // z of the shore; water to the south
constexpr float kLandMinX = -800, kLandMaxX = 800, kLandMaxZ = 900;

// Junction (row r along z, column c along x).
Vector3 J(int c, int r) {
    return {kGrid[c], 0, kGrid[r]};
}
std::string JName(int c, int r) {
    return std::to_string(c) + std::to_string(r);
}

struct LaneDef {
    std::string name;
    std::vector<Vector3> nodes;
    std::vector<std::string> next;
    float speed;
    int toC, toR, fromC, fromR;
};

void BuildLanes(std::vector<LaneDef>& roads, std::vector<LaneDef>& turns) {
    const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
    for (int c = 0; c < kN; ++c)
        for (int r = 0; r < kN; ++r)
            for (int d = 0; d < 4; ++d) {
                int c2 = c + dc[d], r2 = r + dr[d];
                if (c2 < 0 || c2 >= kN || r2 < 0 || r2 >= kN) continue;
                Vector3 a = J(c, r), b = J(c2, r2);
                Vector3 dir = (b - a).normalized();
                Vector3 off = RightOf(dir) * kLaneOffset;
                Vector3 s = a + dir * kJunctionHalf + off, e = b - dir * kJunctionHalf + off;
                LaneDef l;
                l.name = "Lane_" + JName(c, r) + "_" + JName(c2, r2);
                float len = (e - s).magnitude();
                int steps = std::max(1, static_cast<int>(std::round(len / kNodeSpacing)));
                for (int i = 0; i <= steps; ++i)
                    l.nodes.push_back(s + (e - s) * (static_cast<float>(i) / steps));
                l.speed = kRoadSpeed;
                l.fromC = c;
                l.fromR = r;
                l.toC = c2;
                l.toR = r2;
                roads.push_back(std::move(l));
            }
    // Through each junction: every way in joins every way out but the U-turn, along a curve
    // from the end of one lane to the start of the other.
    for (LaneDef& in : roads) {
        std::vector<const LaneDef*> outs;
        for (const LaneDef& out : roads)
            if (out.fromC == in.toC && out.fromR == in.toR && !(out.toC == in.fromC && out.toR == in.fromR))
                outs.push_back(&out);
        if (outs.empty())  // a dead end turns back
            for (const LaneDef& out : roads)
                if (out.fromC == in.toC && out.fromR == in.toR) outs.push_back(&out);
        for (const LaneDef* out : outs) {
            LaneDef t;
            t.name = "Turn_" + in.name.substr(5) + "_" + out->name.substr(5 + 3);
            Vector3 p0 = in.nodes.back(), p2 = out->nodes.front();
            Vector3 dirIn = (in.nodes.back() - in.nodes[in.nodes.size() - 2]).normalized();
            Vector3 dirOut = (out->nodes[1] - out->nodes[0]).normalized();
            // The control point where the two lanes' lines meet; straight on, the midpoint.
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

}  // namespace

Json GenerateMap0() {
    Json roots = Json::array();
    Draw draw;

    Json city = Obj("City");
    Add(city, "CityMapSetup", {{"mapName", "map0"}});
    Json sun = Obj("Sun", {0, 200, 0});
    sun["transform"]["rotation"] = Vec({50, 330, 0});
    Add(sun, "Light", {{"type", "Directional"}, {"intensity", 1.1f}});
    Child(city, sun);
    roots.push_back(city);

    // Ground: tiles of triangle mesh, the land from the water edge to the north.
    Json ground = Obj(mapnames::kGround);
    int tile = 0;
    for (float z = kWaterEdge + cityprops::kGroundTile * 0.5f; z < kLandMaxZ; z += cityprops::kGroundTile)
        for (float x = kLandMinX + cityprops::kGroundTile * 0.5f; x < kLandMaxX;
             x += cityprops::kGroundTile) {
            Json t = Obj("Tile" + std::to_string(tile++), {x, 0, z});
            t["layer"] = maplayer::Ground;
            Add(t, "MeshCollider", {{"sharedMesh", "CityMeshes/GroundTile"}});
            Add(t, "MeshRenderer",
                {{"mesh", "CityMeshes/GroundTile"}, {"sharedMaterials", {"CityMaterials/Grass"}}});
            Child(ground, t);
        }
    roots.push_back(ground);

    // Roads, drawn; the ground carries the cars.
    Json roads = Obj("Roads");
    float span = kGrid.back() - kGrid.front();
    for (int i = 0; i < kN; ++i) {
        Child(roads, Visual("RoadX" + std::to_string(i), {0, 0.01f, kGrid[i]},
                            {span + kRoadWidth, 0.02f, kRoadWidth}, "Asphalt"));
        Child(roads, Visual("RoadZ" + std::to_string(i), {kGrid[i], 0.01f, 0},
                            {kRoadWidth, 0.02f, span + kRoadWidth}, "Asphalt"));
    }
    // The open lots of the parking challenges (south-west) and the drift zones (south-east).
    Child(roads, Visual("ParkingLot", {-240, 0.01f, -240}, {200, 0.02f, 200}, "Asphalt"));
    Child(roads, Visual("DriftLot", {240, 0.01f, -240}, {200, 0.02f, 200}, "Asphalt"));
    roots.push_back(roads);

    std::vector<LaneDef> roadLanes, turnLanes;
    BuildLanes(roadLanes, turnLanes);
    Json lanes = Obj(mapnames::kLanes);
    for (const LaneDef& l : roadLanes) Child(lanes, LaneJson(l));
    for (const LaneDef& l : turnLanes) Child(lanes, LaneJson(l));
    roots.push_back(lanes);

    // Areas kept free of buildings: parking lot, drift lot, fuel stations' pads.
    const std::vector<Rect2> reserved = {
        {-360, -360, -120, -120},  // parking lot
        {120, -360, 360, -120},    // drift lot
        {-280, 125, -200, 175},    // fuel station 0
        {210, -420, 290, -365},    // fuel station 1
        {605, -170, 660, -90},     // fuel station 2 (outside the grid anyway)
    };

    Json buildings = Obj(mapnames::kBuildings);
    int b = 0;
    for (int c = 0; c + 1 < kN; ++c)
        for (int r = 0; r + 1 < kN; ++r) {
            float x0 = kGrid[c] + 16, x1 = kGrid[c + 1] - 16, z0 = kGrid[r] + 16, z1 = kGrid[r + 1] - 16;
            float cw = (x1 - x0) / 3, cd = (z1 - z0) / 3;
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) {
                    float w = draw.Range(26, cw - 10), d = draw.Range(26, cd - 10), h = draw.Range(8, 55);
                    float skip = draw.Next();
                    int paint = static_cast<int>(draw.Next() * 4) % 4;
                    float cx = x0 + cw * (i + 0.5f), cz = z0 + cd * (k + 0.5f);
                    Rect2 foot{cx - w / 2, cz - d / 2, cx + w / 2, cz + d / 2};
                    if (skip < 0.12f) continue;
                    if (std::any_of(reserved.begin(), reserved.end(),
                                    [&](const Rect2& q) { return q.Overlaps(foot); }))
                        continue;
                    Json o = Obj("Building" + std::to_string(b++), {cx, 0, cz});
                    o["layer"] = maplayer::Building;
                    Add(o, "BoxCollider", {{"center", Vec({0, h / 2, 0})}, {"size", Vec({w, h, d})}});
                    Child(o, Visual("Mesh", {}, {w, h, d}, "Building" + std::to_string(paint)));
                    Child(buildings, o);
                }
        }
    roots.push_back(buildings);

    // Street furniture, by reference.
    Json props = Obj("Props");
    int lp = 0;
    for (int i = 0; i < kN; ++i)
        for (int s = 0; s + 1 < kN; ++s) {
            float mid = (kGrid[s] + kGrid[s + 1]) * 0.5f;
            Child(props,
                  Prop("Lamppost" + std::to_string(lp++), "CityProps/Lamppost", {mid, 0, kGrid[i] - 9}, 180));
            Child(props,
                  Prop("Lamppost" + std::to_string(lp++), "CityProps/Lamppost", {kGrid[i] + 9, 0, mid}, 270));
        }
    for (int t = 0; t < 16; ++t)
        Child(props, Prop("Tree" + std::to_string(t), "CityProps/Tree",
                          {-560 + t * 70.0f, 0, kWaterEdge + 40 + draw.Range(0, 15)}));
    roots.push_back(props);

    // The water to the south; a car that falls in is put back at the nearest recovery point
    // on the shore road.
    const Vector3 waterAt{0, -6, kWaterEdge - 250};
    Json water = Trigger(mapnames::kWater, waterAt, {2400, 5.5f, 500});
    water["layer"] = maplayer::Water;
    Json surface = Obj("Surface", {0, 5.4f, 0}, 0, {2400, 1, 500});
    Add(surface, "MeshRenderer",
        {{"mesh", "CityMeshes/Plane"}, {"sharedMaterials", {"CityMaterials/Water"}}});
    Child(water, surface);
    // Children sit relative to the water; the points themselves are on the road.
    Json recovery = Obj(mapnames::kRecoveryPoints);
    for (int i = 0; i < 7; ++i)
        Child(recovery, Place("RecoveryPoint" + std::to_string(i),
                              Vector3{-540 + i * 180.0f, 0.3f, kGrid[0] - kLaneOffset} - waterAt, 90));
    Child(water, recovery);
    roots.push_back(water);

    // The player starts on the north road, in front of the garage.
    roots.push_back(Place(mapnames::kSpawnPoint, {-420, 0.3f, kGrid[5] - kLaneOffset}, 90));

    // The covered garage: a roof on pillars north of the north road, its repair point inside.
    roots.push_back(CoveredGarage({-480, 0, 680}, {0, 0.3f, 2}, 180));

    // Fuel stations beside the road, each with its pumps and the trigger that sells fuel.
    Json fuel = Obj(mapnames::kFuelStations);
    struct Station {
        Vector3 pos;
        float yaw;
    };
    const Station stations[] = {{{-240, 0, 150}, 0}, {{250, 0, -392}, 180}, {{632, 0, -130}, 90}};
    for (int s = 0; s < 3; ++s) Child(fuel, FuelStation(s, stations[s].pos, stations[s].yaw));
    roots.push_back(fuel);

    // Deliveries: where the customer's car waits, its start marker and its destination.
    Json deliveries = Obj(mapnames::kDeliveries);
    const Vector3 deliveryPlaces[] = {{-600, 0, 240}, {-120, 0, -480}, {360, 0, 480},
                                      {600, 0, -480}, {0, 0, 120},     {-480, 0, -120}};
    for (int i = 0; i < 6; ++i) {
        Vector3 p = deliveryPlaces[i];
        bool alongZ = std::find(kGrid.begin(), kGrid.end(), p.x) != kGrid.end();
        Vector3 side = alongZ ? Vector3{10, 0, 0} : Vector3{0, 0, 10};
        float yaw = alongZ ? 0 : 90;
        Child(deliveries, DeliveryPlace(i, p + side, yaw));
    }
    roots.push_back(deliveries);

    // Cargo pickups and destinations, spread so most pairs are more than 600 m apart.
    Json cargo = Obj(mapnames::kCargoPlaces);
    const Vector3 cargoPlaces[] = {{-612, 0.3f, 660}, {612, 0.3f, 660}, {-612, 0.3f, -540}, {612, 0.3f, -540},
                                   {0, 0.3f, 612},    {0, 0.3f, -612},  {-612, 0.3f, 0},    {612, 0.3f, 0}};
    for (int i = 0; i < 8; ++i) Child(cargo, Place("Location" + std::to_string(i), cargoPlaces[i]));
    roots.push_back(cargo);

    // Parking challenges in the lot south-west of the centre: a start marker and a bay with
    // its front and rear triggers.
    Json parking = Obj(mapnames::kParking);
    for (int i = 0; i < 4; ++i) Child(parking, ParkingLevel(i, {-300 + i * 40.0f, 0, -240}));
    roots.push_back(parking);

    // Speed cameras: a trigger across the road and the camera pole beside it.
    Json cams = Obj(mapnames::kSpeedCameras);
    const Vector3 camPlaces[] = {{-240, 0, 600}, {480, 0, 120}, {-360, 0, 0}, {120, 0, -480}};
    for (int i = 0; i < 4; ++i) {
        Vector3 p = camPlaces[i];
        bool alongX = std::find(kGrid.begin(), kGrid.end(), p.z) != kGrid.end();
        Json cam = Trigger("SpeedCamera" + std::to_string(i), p, {kRoadWidth, 4, 3}, alongX ? 90.0f : 0);
        Child(cam, Prop("Camera", "CityProps/SpeedCamera", {kRoadWidth * 0.5f + 2, 0, 0}));
        Child(cams, cam);
    }
    roots.push_back(cams);

    // Drift zones on the open lot south-east of the centre.
    Json drift = Obj(mapnames::kDriftZones);
    for (int i = 0; i < 3; ++i)
        Child(drift, Trigger("DriftZone" + std::to_string(i), {180 + i * 60.0f, 0, -240}, {55, 4, 180}));
    roots.push_back(drift);

    // The circuit: round the four blocks at the centre, clockwise seen from above.
    Json races = Obj(mapnames::kRaces);
    const float cx0 = kGrid[2], cx1 = kGrid[4], cz0 = kGrid[2], cz1 = kGrid[4];
    Child(races,
          RaceCircuit("Race0", {{cx0, 0, cz0}, {cx0, 0, cz1}, {cx1, 0, cz1}, {cx1, 0, cz0}}, kRoadWidth));
    roots.push_back(races);

    Json boards = Obj(mapnames::kBillboards);
    const Vector3 boardPlaces[] = {{-480, 0, 622}, {240, 0, 622}, {-622, 0, -240},
                                   {622, 0, 240},  {0, 0, -622},  {-120 - 22, 0, 240}};
    for (int i = 0; i < 6; ++i)
        Child(boards, Prop("Billboard" + std::to_string(i), "CityProps/Billboard", boardPlaces[i],
                           std::fabs(boardPlaces[i].x) > 600 || boardPlaces[i].x == -142 ? 90.0f : 0));
    roots.push_back(boards);

    roots.push_back(
        Obj(mapnames::kMinimapArea, {0, 0, 100}, 0, {kLandMaxX - kLandMinX, 1, kLandMaxZ - kWaterEdge}));

    roots.push_back(TrafficRoot(20));

    return Json{{"version", 1}, {"objects", roots}};
}

}  // namespace kavrel
