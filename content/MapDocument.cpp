#include "content/MapDocument.hpp"

#include <algorithm>

namespace kavrel::mapdoc {

std::vector<Vector3> TurnCurve(Vector3 p0, Vector3 dirIn, Vector3 p2, Vector3 dirOut) {
    Vector3 ctrl = (p0 + p2) * 0.5f;
    float cross = dirIn.x * dirOut.z - dirIn.z * dirOut.x;
    if (std::fabs(cross) > 0.5f) {
        Vector3 w = p2 - p0;
        float tIn = (w.x * dirOut.z - w.z * dirOut.x) / cross;
        ctrl = p0 + dirIn * tIn;
        ctrl.y = (p0.y + p2.y) * 0.5f;
    }
    std::vector<Vector3> nodes;
    for (int i = 0; i <= 4; ++i) {
        float u = i / 4.0f;
        nodes.push_back(p0 * ((1 - u) * (1 - u)) + ctrl * (2 * u * (1 - u)) + p2 * (u * u));
    }
    return nodes;
}

Json LaneJson(const std::string& name, const std::vector<Vector3>& nodes,
              const std::vector<std::string>& next, float speed) {
    Json o = Obj(name);
    Json points = Json::array();
    for (Vector3 n : nodes) points.push_back(Vec(n));
    Add(o, "TrafficLane", {{"nodes", points}, {"next", next}, {"speedLimit", speed}});
    return o;
}

Json CoveredGarage(Vector3 at, Vector3 repairPoint, float repairYaw) {
    Json garage = Obj(mapnames::kGarage, at);
    Child(garage, Visual("Floor", {0, 0, 0}, {32, 0.05f, 24}, "Concrete"));
    Json roof = Obj("Roof", {0, 5, 0});
    roof["layer"] = maplayer::Building;
    Add(roof, "BoxCollider", {{"center", Vec({0, 0.25f, 0})}, {"size", Vec({32, 0.5f, 24})}});
    Child(roof, Visual("Mesh", {}, {32, 0.5f, 24}, "Metal"));
    Child(garage, roof);
    int pillar = 0;
    for (float px : {-15.0f, 15.0f})
        for (float pz : {-11.0f, 11.0f}) {
            Json p = Obj("Pillar" + std::to_string(pillar++), {px, 0, pz});
            p["layer"] = maplayer::Building;
            Add(p, "BoxCollider", {{"center", Vec({0, 2.5f, 0})}, {"size", Vec({0.6f, 5, 0.6f})}});
            Child(p, Visual("Mesh", {}, {0.6f, 5, 0.6f}, "Concrete"));
            Child(garage, p);
        }
    Child(garage, Place(mapnames::kRepairPoint, repairPoint, repairYaw));
    Child(garage, Trigger(mapnames::kGarageTrigger, {0, 0, 0}, {26, 4, 18}));
    Child(garage, Place("Entrance", {0, 0.3f, -14}, 180));
    return garage;
}

Json FuelStation(int index, Vector3 at, float yaw) {
    Json st = Obj("Station" + std::to_string(index), at, yaw);
    Child(st, Visual("Pad", {}, {40, 0.04f, 24}, "Concrete"));
    Json canopy = Obj("Canopy", {0, 5, 0});
    Child(canopy, Visual("Mesh", {}, {24, 0.4f, 12}, "Metal"));
    Child(st, canopy);
    for (int p = 0; p < 4; ++p)
        Child(st, Prop("Pump" + std::to_string(p), "CityProps/FuelPump", {-7.5f + p * 5, 0, 0}));
    Child(st, Trigger(mapnames::kFuelTrigger, {0, 0, 0}, {24, 4, 10}));
    return st;
}

Json DeliveryPlace(int index, Vector3 at, float yaw) {
    Json d = Place("Place" + std::to_string(index), at, yaw);
    Child(d, Place("Place", {}));
    Child(d, Place("Car", {0, 0.3f, 0}));
    Child(d, Place("Start", {0, 0, 6}));
    Child(d, Place("End", {0, 0, -6}));
    return d;
}

Json ParkingLevel(int index, Vector3 at) {
    Json level = Obj("ParkingLevel" + std::to_string(index), at);
    Child(level, Trigger("Start", {0, 0, 60}, {6, 3, 6}));
    Json bay = Obj("Bay", {0, 0, -50 + index * 12.0f}, index % 2 ? 90.0f : 0);
    Child(bay, Trigger("Front", {0, 0, 1.6f}, {2.6f, 2, 1.2f}));
    Child(bay, Trigger("Rear", {0, 0, -1.6f}, {2.6f, 2, 1.2f}));
    Child(bay, Visual("Lines", {}, {2.8f, 0.01f, 5.4f}, "Marking"));
    Child(level, bay);
    return level;
}

Json RaceCircuit(const std::string& name, const std::vector<Vector3>& corners, float roadWidth) {
    Json race = Obj(name);
    std::vector<Vector3> path;
    const size_t n = corners.size();
    for (size_t s = 0; s < n; ++s) {
        Vector3 a = corners[s], e = corners[(s + 1) % n];
        Vector3 dir = (e - a).normalized();
        float len = (e - a).magnitude();
        // Corners cut a little so the route is smooth through the junctions.
        for (float d = 15; d <= len - 15 + 0.01f; d += 60) path.push_back(a + dir * std::min(d, len - 15));
        path.push_back(e - dir * 15);
    }
    Json pathRace = Obj("pathRace");
    for (size_t i = 0; i < path.size(); ++i) Child(pathRace, Place("Node" + std::to_string(i), path[i]));
    Child(race, pathRace);
    Vector3 startDir = (path[1] - path[0]).normalized();
    Vector3 startLine = path[2];
    Child(race, Trigger("triggerStart", path[0] + startDir * 10, {12, 4, 12}, YawOf(startDir)));
    Json grid = Obj("spawnPoints");
    for (int i = 0; i < 8; ++i) {
        float back = 8 + (i / 2) * 8.0f, sideways = (i % 2 ? 1 : -1) * 2.5f;
        Vector3 p = startLine - startDir * back + RightOf(startDir) * sideways;
        p.y = 0.3f;
        Child(grid, Place("Slot" + std::to_string(i), p, YawOf(startDir)));
    }
    Child(race, grid);
    Json checkpoints = Obj("checkPoints");
    for (size_t i = 0, k = 0; i < path.size(); i += path.size() / 8, ++k) {
        Vector3 dir = (path[(i + 1) % path.size()] - path[i]).normalized();
        Child(checkpoints, Trigger("Checkpoint" + std::to_string(k), path[i], {roadWidth, 5, 2}, YawOf(dir)));
    }
    Child(race, checkpoints);
    return race;
}

Json TrafficRoot(int maxCars) {
    Json traffic = Obj(mapnames::kTraffic);
    Add(traffic, "TrafficManager",
        {{"maxCars", maxCars},
         {"spawnRadius", 300},
         {"minSpawnDistance", 120},
         {"despawnRadius", 380},
         {"useComputerDriver", true},
         {"lanesRoot", mapnames::kLanes}});
    return traffic;
}

}  // namespace kavrel::mapdoc
