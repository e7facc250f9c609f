#include "city/CityMap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "city/Traffic.hpp"
#include "kits/Minimap.hpp"
#include "platform/core/ComponentTypes.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

// Finds the segment holding `d` in the cumulative lengths and interpolates inside it. With
// distances {0, 10, 25} and d = 12, segment 1 is chosen and t = 2/15. A lane without nodes gives
// the zero vector and leaves `direction` unwritten.
Vector3 TrafficLane::PointAt(float d, Vector3* direction) const {
    if (nodes.empty()) return {};
    // A single node, or lengths that don't match the nodes because PrepareLanes hasn't run since
    // they changed, leaves no segment to interpolate, so the first node stands in.
    if (nodes.size() == 1 || distances.size() != nodes.size()) {
        if (direction) *direction = Vector3::forward();
        return nodes.front();
    }
    d = std::clamp(d, 0.0f, length());
    // Lanes hold a few dozen nodes at most; a binary search keeps long ones cheap too.
    auto it = std::upper_bound(distances.begin(), distances.end(), d);
    // upper_bound gives the first node beyond `d`, so the segment starts one node earlier.
    size_t i = it == distances.begin() ? 0 : static_cast<size_t>(it - distances.begin()) - 1;
    // At the very end of the lane the search lands on the last node, which starts no segment.
    // Stepping back one keeps i + 1 in range, and t then comes out as 1.
    if (i >= nodes.size() - 1) i = nodes.size() - 2;
    float seg = distances[i + 1] - distances[i];
    // Two nodes on the same spot make a segment of zero length; t = 0 avoids the division by zero.
    float t = seg > 1e-6f ? (d - distances[i]) / seg : 0;
    Vector3 a = nodes[i], b = nodes[i + 1];
    if (direction) {
        Vector3 dir = b - a;
        float len = dir.magnitude();
        *direction = len > 1e-6f ? dir / len : Vector3::forward();
    }
    return a + (b - a) * t;
}

// Projects `p` onto each segment, with t clamped so the foot stays between the two nodes, and
// keeps the closest foot. On a tie the earlier segment wins, because the comparison is strict. An
// unmeasured lane or one with under two nodes gives 0.
float TrafficLane::NearestDistance(Vector3 p) const {
    if (nodes.size() < 2 || distances.size() != nodes.size()) return 0;
    float best = 0, bestSq = std::numeric_limits<float>::max();
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        Vector3 a = nodes[i], ab = nodes[i + 1] - a;
        float lenSq = Vector3::Dot(ab, ab);
        float t = lenSq > 1e-9f ? std::clamp(Vector3::Dot(p - a, ab) / lenSq, 0.0f, 1.0f) : 0;
        Vector3 q = a + ab * t;
        float dSq = (p - q).sqrMagnitude();
        if (dSq < bestSq) {
            bestSq = dSq;
            best = distances[i] + (distances[i + 1] - distances[i]) * t;
        }
    }
    return best;
}

// Works in two passes: all names are collected first, so a lane can link to one that comes later
// in the list. Running it again is fine, since lengths and links are rebuilt from scratch. Where
// two lanes share a name, the later one takes the links.
std::vector<std::string> PrepareLanes(const std::vector<TrafficLane*>& lanes) {
    std::vector<std::string> faults;
    std::map<std::string, TrafficLane*, std::less<>> byName;
    for (TrafficLane* lane : lanes) byName[lane->gameObject().name()] = lane;
    for (TrafficLane* lane : lanes) {
        const std::string& name = lane->gameObject().name();
        // distances[0] stays 0 and each further entry adds one segment: nodes (0,0,0), (3,0,4),
        // (3,0,10) give 0, 5, 11.
        lane->distances.assign(lane->nodes.size(), 0);
        for (size_t i = 1; i < lane->nodes.size(); ++i)
            lane->distances[i] = lane->distances[i - 1] + (lane->nodes[i] - lane->nodes[i - 1]).magnitude();
        if (lane->nodes.size() < 2) faults.push_back("lane '" + name + "' needs at least two nodes");
        lane->nextLanes.clear();
        for (const std::string& n : lane->next) {
            auto it = byName.find(n);
            if (it == byName.end())
                faults.push_back("lane '" + name + "': next lane '" + n + "' is not a lane of the map");
            else
                lane->nextLanes.push_back(it->second);
        }
    }
    return faults;
}

namespace {

// A function-local static is built on first use, so the line can be set or read before any
// CityMapSetup exists.
std::string& LastErrorLine() {
    static std::string line;
    return line;
}

// Plausible bounds of a map's numbers; beyond them a value is clamped with a warning.
constexpr float kMinHeight = -100, kMaxHeight = 1000;
constexpr float kMinLaneSpeed = 5, kMaxLaneSpeed = 130;
// Places may lie this far beyond the ground (the sea, a landmark on the horizon), no further;
// the ground itself lies within a city's reach of the origin.
constexpr float kBoundsMargin = 1000, kMaxGroundReach = 20000;
// Past this many places out of bounds the rest are counted, not listed.
constexpr int kListedOutOfBounds = 10;

std::string Point(Vector3 p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", p.x, p.y, p.z);
    return buf;
}

class Checker {
  public:
    Checker(std::string map, const Scene* scene) : map_(std::move(map)), scene_(scene) {}

    // Looks among the scene's roots and not deeper, so a named place nested under another object
    // counts as missing. The first match in root order wins.
    GameObject* Root(const char* name) const {
        if (!scene_) return nullptr;
        for (auto& r : scene_->roots())
            if (r->name() == name && !r->destroyed()) return r.get();
        return nullptr;
    }
    void Fault(const std::string& what) { faults.push_back(map_ + ": " + what); }
    void Warn(const std::string& what) { warnings.push_back(map_ + ": " + what); }

    // A place the city game cannot do without.
    GameObject* Need(const char* name) {
        GameObject* o = Root(name);
        if (!o) Fault("object '" + std::string(name) + "' is missing");
        return o;
    }
    // A mission's place: without it that mission stays off, the rest of the city plays.
    GameObject* Want(const char* name, size_t minChildren) {
        // Too few children gives null just like a missing object, so callers can skip their checks
        // of the children with a plain `if`.
        GameObject* o = Root(name);
        if (!o)
            Warn("object '" + std::string(name) + "' is missing; what uses it stays off");
        else if (o->childCount() < minChildren)
            Warn("object '" + std::string(name) + "' needs at least " + std::to_string(minChildren) +
                 " places, has " + std::to_string(o->childCount()));
        return o && o->childCount() >= minChildren ? o : nullptr;
    }
    // `path` is passed separately because a missing object can't supply its own for the warning.
    void WantTrigger(GameObject* o, const std::string& path) {
        if (!o) {
            Warn("object '" + path + "' is missing");
            return;
        }
        auto* c = o->get<Collider>();
        if (!c || !c->isTrigger) Warn("object '" + path + "' needs a trigger collider");
    }
    void WantChild(GameObject& parent, const char* name, size_t minChildren = 0) {
        GameObject* c = parent.findChild(name);
        if (!c)
            Warn("object '" + parent.path() + "/" + name + "' is missing");
        else if (c->childCount() < minChildren)
            Warn("object '" + c->path() + "' needs at least " + std::to_string(minChildren) + " children");
    }

    // Clamps one number into range, with a warning naming where it was.
    float Clamp(float v, float lo, float hi, const std::string& where) {
        if (std::isfinite(v) && v >= lo && v <= hi) return v;
        // NaN and infinity become the lower bound, since std::clamp would let NaN through
        // unchanged.
        float c = std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
        Warn(where + " was " + std::to_string(v) + ", clamped to " + std::to_string(c));
        return c;
    }
    // Checks the height relative to the parent, then goes down through all children. The position
    // is written back just when the height changed; a NaN height compares unequal to its
    // replacement, so it is written too.
    void ClampHeight(GameObject& o) {
        Vector3 p = o.transform().localPosition();
        float y = Clamp(p.y, kMinHeight, kMaxHeight, "object '" + o.path() + "': height");
        if (y != p.y) o.transform().setLocalPosition({p.x, y, p.z});
        for (size_t i = 0; i < o.childCount(); ++i) ClampHeight(o.child(i));
    }

    // The ground's extent seen from above, grown by the margin; false when there is no ground
    // to measure (a fault of its own) or the ground lies beyond reach (faulted here).
    bool MeasureBounds(const std::vector<Collider*>& ground) {
        bool any = false;
        for (Collider* c : ground) {
            Bounds b = c->bounds();
            Vector3 lo = b.min(), hi = b.max();
            if (!std::isfinite(lo.x) || !std::isfinite(lo.z) || !std::isfinite(hi.x) ||
                !std::isfinite(hi.z) || std::max({-lo.x, -lo.z, hi.x, hi.z}) > kMaxGroundReach) {
                Fault("object '" + c->gameObject().path() + "': the ground reaches " + Point(lo) + " to " +
                      Point(hi) + ", beyond " + std::to_string(static_cast<int>(kMaxGroundReach)) +
                      " m of the origin");
                return false;
            }
            if (!any) minX_ = lo.x, maxX_ = hi.x, minZ_ = lo.z, maxZ_ = hi.z;
            minX_ = std::min(minX_, lo.x), maxX_ = std::max(maxX_, hi.x);
            minZ_ = std::min(minZ_, lo.z), maxZ_ = std::max(maxZ_, hi.z);
            any = true;
        }
        minX_ -= kBoundsMargin, maxX_ += kBoundsMargin, minZ_ -= kBoundsMargin, maxZ_ += kBoundsMargin;
        return any;
    }
    // A place off the map: refused with its object and field named.
    void WithinBounds(Vector3 p, const std::string& where) {
        bool inside = std::isfinite(p.x) && std::isfinite(p.z) && p.x >= minX_ && p.x <= maxX_ &&
                      p.z >= minZ_ && p.z <= maxZ_;
        if (inside) return;
        if (++outOfBounds_ > kListedOutOfBounds) return;
        Fault(where + " " + Point(p) + " is outside the map's bounds (x " + Text(minX_) + " to " +
              Text(maxX_) + ", z " + Text(minZ_) + " to " + Text(maxZ_) + ")");
    }
    void CheckPlaces(GameObject& o) {
        WithinBounds(o.transform().position(), "object '" + o.path() + "': field 'position'");
        for (size_t i = 0; i < o.childCount(); ++i) CheckPlaces(o.child(i));
    }
    void CountUnlisted() {
        if (outOfBounds_ > kListedOutOfBounds)
            Fault(std::to_string(outOfBounds_ - kListedOutOfBounds) +
                  " more places are outside the map's bounds");
    }

    std::vector<std::string> faults, warnings;

  private:
    static std::string Text(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    float minX_ = 0, maxX_ = 0, minZ_ = 0, maxZ_ = 0;
    int outOfBounds_ = 0;

    std::string map_;
    const Scene* scene_;
};

}  // namespace

const std::string& CityMapSetup::LastError() {
    return LastErrorLine();
}

void CityMapSetup::SetLastError(std::string line) {
    LastErrorLine() = std::move(line);
}

void CityMapSetup::Awake() {
    Scene* scene = gameObject().scene();
    Checker check(mapName, scene);
    std::vector<GameObject*> roots;
    if (scene)
        for (auto& r : scene->roots()) roots.push_back(r.get());

    // Props by reference: a prefab the game does not have is a broken map.
    std::vector<MapPrefab*> props;
    for (GameObject* r : roots) r->getAllInChildren<MapPrefab>(props, true);
    for (MapPrefab* p : props)
        if (!Resources::Load<Prefab>(p->prefab))
            check.Fault("object '" + p->gameObject().path() + "': component 'MapPrefab': prefab '" +
                        p->prefab + "' is not a model of the game");

    for (GameObject* r : roots) check.ClampHeight(*r);

    // Lanes.
    std::vector<TrafficLane*> lanes;
    if (GameObject* lanesRoot = check.Need(mapnames::kLanes))
        lanesRoot->getAllInChildren<TrafficLane>(lanes, true);
    if (check.Root(mapnames::kLanes) && lanes.empty()) check.Fault("object 'Lanes' holds no lane");
    for (TrafficLane* lane : lanes) {
        std::string where = "object '" + lane->gameObject().path() + "': component 'TrafficLane': ";
        lane->speedLimit = check.Clamp(lane->speedLimit, kMinLaneSpeed, kMaxLaneSpeed, where + "speedLimit");
        for (Vector3& n : lane->nodes) n.y = check.Clamp(n.y, kMinHeight, kMaxHeight, where + "node height");
    }
    for (const std::string& f : PrepareLanes(lanes)) check.Fault(f);

    // What the city game needs to start.
    GameObject* spawn = check.Need(mapnames::kSpawnPoint);
    if (GameObject* traffic = check.Need(mapnames::kTraffic)) {
        if (auto* tm = traffic->get<TrafficManager>()) {
            std::string where = "object 'CarsTraffic': component 'TrafficManager': ";
            tm->maxCars =
                static_cast<int>(check.Clamp(static_cast<float>(tm->maxCars), 0, 64, where + "maxCars"));
            tm->minSpawnDistance = check.Clamp(tm->minSpawnDistance, 10, 2000, where + "minSpawnDistance");
            tm->spawnRadius =
                check.Clamp(tm->spawnRadius, tm->minSpawnDistance + 10, 3000, where + "spawnRadius");
            tm->despawnRadius =
                check.Clamp(tm->despawnRadius, tm->spawnRadius + 10, 4000, where + "despawnRadius");
        } else {
            check.Fault("object 'CarsTraffic' needs a TrafficManager");
        }
    }
    if (GameObject* ground = check.Need(mapnames::kGround)) {
        std::vector<Collider*> cols;
        ground->getAllInChildren<Collider>(cols, true);
        if (cols.empty()) check.Fault("object 'Ground' has no collider");
        // Every place of the map, and every lane's points, lie on or near its ground: a spawn
        // point 10,000 km away would put the player there.
        if (check.MeasureBounds(cols)) {
            // The map's own objects: the city game beside them places its own.
            for (auto& r : mapRoots)
                if (r) check.CheckPlaces(*r);
            for (TrafficLane* lane : lanes)
                for (size_t i = 0; i < lane->nodes.size(); ++i)
                    check.WithinBounds(lane->nodes[i], "object '" + lane->gameObject().path() +
                                                           "': component 'TrafficLane': field 'nodes' [" +
                                                           std::to_string(i) + "]");
            check.CountUnlisted();
        }
    }
    if (spawn && !lanes.empty()) {
        float nearest = std::numeric_limits<float>::max();
        Vector3 p = spawn->transform().position();
        for (TrafficLane* l : lanes)
            if (l->length() > 0)
                nearest = std::min(nearest, (l->PointAt(l->NearestDistance(p)) - p).magnitude());
        if (nearest > 6)
            check.Warn("object 'SpawnPoint' is " + std::to_string(nearest) + " m from the nearest lane");
    }

    // The missions' places.
    if (GameObject* water = check.Root(mapnames::kWater)) {
        check.WantTrigger(water, mapnames::kWater);
        check.WantChild(*water, mapnames::kRecoveryPoints, 1);
    } else {
        check.Warn("object 'WaterTrigger' is missing; what uses it stays off");
    }
    if (GameObject* fuel = check.Want(mapnames::kFuelStations, 1))
        for (size_t i = 0; i < fuel->childCount(); ++i)
            check.WantTrigger(fuel->child(i).findChild(mapnames::kFuelTrigger),
                              fuel->child(i).path() + "/" + mapnames::kFuelTrigger);
    if (GameObject* garage = check.Want(mapnames::kGarage, 1)) {
        check.WantTrigger(garage->findChild(mapnames::kGarageTrigger), "Garage/GarageTrigger");
        check.WantChild(*garage, mapnames::kRepairPoint);
    }
    if (GameObject* del = check.Want(mapnames::kDeliveries, 2))
        for (size_t i = 0; i < del->childCount(); ++i)
            if (del->child(i).childCount() < 4)
                check.Warn("object '" + del->child(i).path() +
                           "' needs its four places (Place, Car, Start, End)");
    check.Want(mapnames::kCargoPlaces, 2);
    if (GameObject* parking = check.Want(mapnames::kParking, 1))
        for (size_t i = 0; i < parking->childCount(); ++i) {
            GameObject& level = parking->child(i);
            GameObject* bay = level.findChild("Bay");
            check.WantTrigger(bay ? bay->findChild("Front") : nullptr, level.path() + "/Bay/Front");
            check.WantTrigger(bay ? bay->findChild("Rear") : nullptr, level.path() + "/Bay/Rear");
        }
    if (GameObject* cams = check.Want(mapnames::kSpeedCameras, 1))
        for (size_t i = 0; i < cams->childCount(); ++i)
            check.WantTrigger(&cams->child(i), cams->child(i).path());
    if (GameObject* zones = check.Want(mapnames::kDriftZones, 1))
        for (size_t i = 0; i < zones->childCount(); ++i)
            check.WantTrigger(&zones->child(i), zones->child(i).path());
    if (GameObject* races = check.Want(mapnames::kRaces, 1))
        for (size_t i = 0; i < races->childCount(); ++i) {
            GameObject& race = races->child(i);
            check.WantTrigger(race.findChild("triggerStart"), race.path() + "/triggerStart");
            check.WantChild(race, "pathRace", 3);
            check.WantChild(race, "spawnPoints", 1);
            check.WantChild(race, "checkPoints", 1);
        }
    check.Want(mapnames::kBillboards, 1);

    for (const std::string& w : check.warnings) Log::Warning(w);
    faults_ = check.faults;
    ok_ = faults_.empty();
    if (!ok_) {
        for (const std::string& f : faults_) Log::Error(f);
        SetLastError(faults_.front());
        // Nothing of a broken map plays; the city game beside it stays to take the player back.
        std::vector<GameObject*> off;
        for (auto& r : mapRoots)
            if (r) off.push_back(r.get());
        if (off.empty()) {
            auto own = std::find(roots.begin(), roots.end(), &gameObject().root());
            off.assign(own, roots.end());
        }
        for (GameObject* r : off) {
            if (r == &gameObject().root())
                for (size_t i = 0; i < r->childCount(); ++i) r->child(i).SetActive(false);
            else
                r->SetActive(false);
        }
        return;
    }
    SetLastError("");
    for (MapPrefab* p : props)
        if (auto prefab = Resources::Load<Prefab>(p->prefab))
            Resources::Instantiate(*prefab, &p->gameObject());
    if (scene && !FindObjectOfType<Minimap>(true)) AddMinimap(*scene);
}

namespace {

// The player's arrow, pointing up the map (the map turns with the car): white with a dark rim.
std::shared_ptr<Sprite> ArrowSprite() {
    static const std::shared_ptr<Sprite> arrow = [] {
        constexpr int n = 32;
        auto tex = std::make_shared<Texture>(n, n, Color32{0, 0, 0, 0});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Row 0 is the bottom: the tip at the top, a notch in the tail.
                float u = std::fabs(x + 0.5f - n / 2.0f) / (n / 2.0f), v = (y + 0.5f) / n;
                float edge = 1 - v;  // half-width allowed at this height
                float notch = 0.35f * (1 - u);
                if (u > edge || v < notch) continue;
                bool rim = u > edge - 0.16f || v < notch + 0.08f;
                tex->SetPixel32(x, y, rim ? Color32{20, 24, 30, 255} : Color32{255, 255, 255, 255});
            }
        tex->name = "MinimapArrow";
        return Sprite::FromTexture(tex, "MinimapArrow");
    }();
    return arrow;
}

GameObject& MapUi(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax) {
    GameObject& o = parent.add(std::move(name));
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.sizeDelta = {0, 0};
    return o;
}

}  // namespace

void AddMinimap(Scene& scene) {
    GameObject& root = scene.add("MinimapCanvas");
    root.add<RectTransform>();
    auto& canvas = root.add<Canvas>();
    canvas.sortingOrder = 5;  // under the city's windows (the challenge list), beside its HUD
    // Bottom left: the right-to-left interface keeps its buttons on the right.
    GameObject& frame = root.add("Minimap");
    auto& rt = frame.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {24, 24};
    rt.sizeDelta = {280, 280};
    auto& back = frame.add<Image>();
    back.color = Color(0.05f, 0.08f, 0.1f, 0.7f);
    back.raycastTarget = false;
    auto& map = frame.add<Minimap>();
    map.panel = rt;
    // The lanes around the car, under everything else on the map.
    auto& roads = MapUi(frame, "Roads", {0, 0}, {1, 1}).add<Image>();
    roads.raycastTarget = false;
    map.roadLayer = roads;
    for (TrafficLane* lane : FindObjectsOfType<TrafficLane>(true))
        if (lane->nodes.size() >= 2) map.roads.push_back(lane->nodes);
    GameObject& compass = frame.add("Compass");
    auto& crt = compass.add<RectTransform>();
    crt.sizeDelta = {280, 280};
    GameObject& north = compass.add("North");
    auto& nrt = north.add<RectTransform>();
    nrt.anchoredPosition = {0, 124};
    nrt.sizeDelta = {28, 28};
    auto& n = north.add<Text>();
    n.text = "N";
    n.fontSize = 20;
    n.alignment = TextAnchor::MiddleCenter;
    n.raycastTarget = false;
    map.compass = crt;
    // The player: an arrow at the centre, heading up.
    GameObject& arrow = frame.add("PlayerArrow");
    auto& art = arrow.add<RectTransform>();
    art.sizeDelta = {26, 26};
    auto& arrowImage = arrow.add<Image>();
    arrowImage.sprite = ArrowSprite();
    arrowImage.raycastTarget = false;

    // What each mark is, beside the map.
    GameObject& legend = frame.add("MinimapLegend");
    auto& lrt = legend.add<RectTransform>();
    lrt.anchorMin = lrt.anchorMax = {1, 0};
    lrt.pivot = {0, 0};
    lrt.anchoredPosition = {8, 0};
    lrt.sizeDelta = {170, 196};
    auto& lback = legend.add<Image>();
    lback.color = back.color;
    lback.raycastTarget = false;
    struct Entry {
        const char* name;
        Color color;
        const char* text;
    };
    const Entry entries[] = {{"LegendPlayer", mapmarks::kPlayer, "شما"},
                             {"LegendDelivery", mapmarks::kDelivery, "تحویل ماشین"},
                             {"LegendCargo", mapmarks::kCargo, "بار"},
                             {"LegendDestination", mapmarks::kDestination, "مقصد"},
                             {"LegendChallenge", mapmarks::kChallenge, "چالش"},
                             {"LegendRace", mapmarks::kRace, "مسابقه"}};
    const float rows = static_cast<float>(std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i) {
        float y1 = 1 - 0.03f - 0.94f * static_cast<float>(i) / rows, y0 = y1 - 0.94f / rows;
        GameObject& row = MapUi(legend, entries[i].name, {0, y0}, {1, y1});
        auto& mark = MapUi(row, "Mark", {0.8f, 0.25f}, {0.92f, 0.75f}).add<Image>();
        mark.raycastTarget = false;
        if (i == 0)
            mark.sprite = ArrowSprite();
        else
            mark.color = entries[i].color;
        mark.preserveAspect = true;
        auto& label = MapUi(row, "Label", {0.04f, 0}, {0.76f, 1}).add<RtlText>();
        label.text = entries[i].text;
        label.fontSize = 18;
        label.alignment = TextAnchor::MiddleRight;
        label.raycastTarget = false;
    }
}

// The quoted names are what scene files spell out, so renaming one breaks maps that use it. Fields
// filled in at load, such as `distances`, `nextLanes` and `mapRoots`, are left out on purpose of
// the file format.
void RegisterCityMapTypes() {
    ComponentTypes::Register<TrafficLane>("TrafficLane")
        .field("nodes", &TrafficLane::nodes)
        .field("next", &TrafficLane::next)
        .field("speedLimit", &TrafficLane::speedLimit);
    ComponentTypes::Register<MapPrefab>("MapPrefab").field("prefab", &MapPrefab::prefab);
    ComponentTypes::Register<TrafficManager>("TrafficManager")
        .field("modelFolder", &TrafficManager::modelFolder)
        .field("maxCars", &TrafficManager::maxCars)
        .field("spawnRadius", &TrafficManager::spawnRadius)
        .field("minSpawnDistance", &TrafficManager::minSpawnDistance)
        .field("despawnRadius", &TrafficManager::despawnRadius)
        .field("lanesRoot", &TrafficManager::lanesRoot)
        .field("useComputerDriver", &TrafficManager::useComputerDriver);
    ComponentTypes::Register<CityMapSetup>("CityMapSetup").field("mapName", &CityMapSetup::mapName);
}

}  // namespace kavrel
