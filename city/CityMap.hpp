#pragma once
// What a city map holds besides plain objects: the lanes the computer driver follows, the
// props placed by prefab, the physics layers, and the names of the places the city game and
// its missions look up. A map is a scene file (data/maps/README.md describes the layout).
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

// Physics layers of the city. Triggers sit in their own layer so wheel rays and camera
// queries can leave them out.
namespace maplayer {
inline constexpr int Default = 0;
inline constexpr int Water = 4;
inline constexpr int Ground = 8;
inline constexpr int Building = 9;
inline constexpr int Trigger = 10;
inline constexpr int Traffic = 11;
}  // namespace maplayer

// One driving lane: a polyline in world space, driven from the first node to the last, and
// the lanes a car may take at the junction where it ends.
class TrafficLane : public Component {
  public:
    std::vector<Vector3> nodes;
    std::vector<std::string> next;  // names of the lanes that start where this one ends
    float speedLimit = 50;          // km/h

    // Filled by PrepareLanes: the lengths along the polyline and the resolved successors.
    std::vector<float> distances;  // distances[i] = length from node 0 to node i
    std::vector<TrafficLane*> nextLanes;
    float length() const { return distances.empty() ? 0 : distances.back(); }
    // The point `d` metres along the lane (clamped to its ends), and the unit direction there.
    Vector3 PointAt(float d, Vector3* direction = nullptr) const;
    // The distance along the lane of the point of the lane nearest to `p`.
    float NearestDistance(Vector3 p) const;
};

// A prop placed by reference: the prefab is built under this object when the map loads, so a
// map names its pumps, lampposts and billboards once each instead of repeating their meshes.
class MapPrefab : public Component {
  public:
    std::string prefab;  // resource path, "CityProps/FuelPump"
};

// On the map's first root: when the map goes live it builds the prefab props, links the
// lanes, clamps implausible values (with a warning each) and checks that every named place
// the city game and its missions need is there. Any fault is logged as one line naming the
// map and the entry, the map's objects are switched off, and ok() stays false, so the city
// game can go back to the garage instead of playing a broken city.
class CityMapSetup : public Component {
  public:
    std::string mapName = "map";  // the file or bundle entry, for the error lines
    // The roots the map file made (the loader sets them); what a broken map switches off.
    // Empty: this object's root and every root after it.
    std::vector<Ref<GameObject>> mapRoots;

    bool ok() const { return ok_; }
    const std::vector<std::string>& faults() const { return faults_; }
    // The first fault line of the last map set up (or failed to read); "" after a good one.
    static const std::string& LastError();
    static void SetLastError(std::string line);

    void Awake() override;

  private:
    bool ok_ = false;
    std::vector<std::string> faults_;
};

// The named places of a city map, as the city game and the missions find them.
namespace mapnames {
inline constexpr const char* kSpawnPoint = "SpawnPoint";
inline constexpr const char* kTraffic = "CarsTraffic";
inline constexpr const char* kLanes = "Lanes";
inline constexpr const char* kGround = "Ground";
inline constexpr const char* kBuildings = "Buildings";
inline constexpr const char* kWater = "WaterTrigger";
inline constexpr const char* kRecoveryPoints = "SpawnPoints";  // under the water trigger
inline constexpr const char* kFuelStations = "BenzinStations";
inline constexpr const char* kFuelTrigger = "BenzinTrigger";  // under each station
inline constexpr const char* kGarage = "Garage";
inline constexpr const char* kGarageTrigger = "GarageTrigger";
inline constexpr const char* kRepairPoint = "RepairPoint";
inline constexpr const char* kDeliveries = "shopCarSpawnPoint";  // places with Car, Start, End
inline constexpr const char* kCargoPlaces = "Locations";
inline constexpr const char* kParking = "LevelElements";  // levels with a Bay holding Front, Rear
inline constexpr const char* kSpeedCameras = "SpeedCameras";
inline constexpr const char* kDriftZones = "MoeiTriggers";
inline constexpr const char* kRaces =
    "RaceLevels";  // circuits with triggerStart, pathRace, spawnPoints, checkPoints
inline constexpr const char* kBillboards = "Billboards";
inline constexpr const char* kMinimapArea = "MinimapArea";
}  // namespace mapnames

// Resolves every lane's successors by name and measures it. Returns one line per fault (a
// lane with under two nodes, a successor that is not a lane); faulty links are dropped.
std::vector<std::string> PrepareLanes(const std::vector<TrafficLane*>& lanes);

class Scene;
// The minimap overlay of a city scene: a canvas with the minimap in its lower-left corner.
void AddMinimap(Scene& scene);

// Registers the map's own component types with the scene-file registry.
void RegisterCityMapTypes();

}  // namespace kavrel
