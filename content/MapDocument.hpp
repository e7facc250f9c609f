#pragma once
// The small vocabulary the city map generators write their scene-file documents with: named
// objects with a transform, components with fields, drawn boxes, triggers and prefab props.
// Positions are written in whole centimetres so the files stay short and diff well.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "city/CityMap.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Math.hpp"

namespace kavrel::mapdoc {

// A fixed sequence, the same on every compiler (the standard distributions are not).
class Draw {
  public:
    explicit Draw(uint32_t seed = 0x6b617672) : state_(seed) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) / 16777216.0f;
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }

  private:
    uint32_t state_;
};

inline Json Num(float v) {
    return std::round(v * 100) / 100;
}
inline Json Vec(Vector3 v) {
    return Json::array({Num(v.x), Num(v.y), Num(v.z)});
}

inline Json Obj(const std::string& name, Vector3 pos = {}, Vector3 euler = {}, Vector3 scale = {1, 1, 1}) {
    Json o = {{"name", name}};
    Json t = Json::object();
    if (pos != Vector3{}) t["position"] = Vec(pos);
    if (euler != Vector3{}) t["rotation"] = Vec(euler);
    if (scale != Vector3{1, 1, 1}) t["scale"] = Vec(scale);
    if (!t.empty()) o["transform"] = t;
    return o;
}
inline Json Obj(const std::string& name, Vector3 pos, float yaw, Vector3 scale = {1, 1, 1}) {
    return Obj(name, pos, Vector3{0, yaw, 0}, scale);
}

inline void Add(Json& o, const std::string& type, Json fields = Json::object()) {
    Json c = {{"type", type}};
    if (!fields.empty()) c["fields"] = std::move(fields);
    o["components"].push_back(std::move(c));
}

inline void Child(Json& parent, Json child) {
    parent["children"].push_back(std::move(child));
}

// A drawn unit box scaled to `size`, its base at the object's origin.
inline Json Visual(const std::string& name, Vector3 base, Vector3 size, const std::string& material,
                   float yaw = 0) {
    Json o = Obj(name, base + Vector3{0, size.y * 0.5f, 0}, yaw, size);
    Add(o, "MeshRenderer", {{"mesh", "CityMeshes/Box"}, {"sharedMaterials", {"CityMaterials/" + material}}});
    return o;
}

inline Json Trigger(const std::string& name, Vector3 pos, Vector3 size, float yaw = 0) {
    Json o = Obj(name, pos, yaw);
    o["layer"] = maplayer::Trigger;
    Add(o, "BoxCollider", {{"isTrigger", true}, {"center", Vec({0, size.y * 0.5f, 0})}, {"size", Vec(size)}});
    return o;
}

inline Json Prop(const std::string& name, const std::string& prefab, Vector3 pos, float yaw = 0) {
    Json o = Obj(name, pos, yaw);
    Add(o, "MapPrefab", {{"prefab", prefab}});
    return o;
}

inline Json Place(const std::string& name, Vector3 pos, float yaw = 0) {
    return Obj(name, pos, yaw);
}

struct Rect2 {
    float x0, z0, x1, z1;
    bool Overlaps(const Rect2& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
};

// Right-hand traffic: the lane sits to the right of the direction of travel.
inline Vector3 RightOf(Vector3 dir) {
    return {dir.z, 0, -dir.x};
}

inline float YawOf(Vector3 dir) {
    return std::atan2(dir.x, dir.z) * 57.2957795f;
}

// The places every city has, built alike in each map (content/MapDocument.cpp).

// The five nodes of a lane turning from the end of one lane (p0, heading dirIn) to the start
// of the next (p2, heading dirOut): a curve through where the two lines meet, or straight on.
std::vector<Vector3> TurnCurve(Vector3 p0, Vector3 dirIn, Vector3 p2, Vector3 dirOut);
// A lane of the traffic network: its nodes, driven first to last, and the lanes it leads to.
Json LaneJson(const std::string& name, const std::vector<Vector3>& nodes,
              const std::vector<std::string>& next, float speed);
// The covered garage: floor, roof on four pillars, its trigger, entrance and repair point.
Json CoveredGarage(Vector3 at, Vector3 repairPoint, float repairYaw);
// A fuel station: pad, canopy, four pumps and the trigger that sells fuel.
Json FuelStation(int index, Vector3 at, float yaw);
// A delivery place: where the customer's car waits, its start marker and destination.
Json DeliveryPlace(int index, Vector3 at, float yaw);
// A parking level: its start marker and the bay with its front and rear triggers.
Json ParkingLevel(int index, Vector3 at);
// A circuit round `corners` (closed, in driving order): nodes every 60 m with the corners cut,
// the start trigger, eight grid slots behind the line and eight checkpoints `roadWidth` wide.
Json RaceCircuit(const std::string& name, const std::vector<Vector3>& corners, float roadWidth);
// The traffic root with its manager, on the map's lanes.
Json TrafficRoot(int maxCars);

}  // namespace kavrel::mapdoc
