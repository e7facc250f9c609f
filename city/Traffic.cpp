#include "city/Traffic.hpp"

#include <algorithm>
#include <cmath>

#include "city/CityMap.hpp"
#include "city/TrafficSignals.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

namespace {

constexpr float kAccel = 2.5f;       // m/s² when the road ahead is free
constexpr float kBrake = 7.0f;       // m/s² when closing on something
constexpr float kStandstillGap = 7;  // metres left to the car ahead when stopped
constexpr float kHeadway = 1.6f;     // seconds of gap kept at speed
constexpr float kLookAhead = 60;     // metres searched ahead for other cars
constexpr float kRouteAhead = 6;     // metres ahead on the lane the driver aims at
constexpr float kLaneHalfWidth = 2.2f;
constexpr float kSpawnClearance = 18;  // no car appears this close to another
constexpr int kSpawnTriesPerFrame = 6;
constexpr float kNearRefresh = 40;   // metres the player moves before the nearby lanes are listed again
constexpr int kNewCarsPerFrame = 1;  // building a model is the costly part; spread it out
constexpr int kMaxPool = 64;
constexpr size_t kRouteLanes = 3;  // lanes the computer driver sees ahead

float Flat(Vector3 a, Vector3 b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

int TrafficManager::activeCount() const {
    return static_cast<int>(
        std::count_if(cars_.begin(), cars_.end(), [](const TrafficCar& c) { return c.active; }));
}

void TrafficManager::Start() {
    FindLanes();
}

void TrafficManager::FindLanes() {
    lanes_.clear();
    if (lanesRoot)
        lanesRoot->getAllInChildren<TrafficLane>(lanes_, true);
    else
        lanes_ = FindObjectsOfType<TrafficLane>(true);
    bool prepared = std::all_of(lanes_.begin(), lanes_.end(),
                                [](TrafficLane* l) { return l->distances.size() == l->nodes.size(); });
    if (!prepared)
        for (const std::string& fault : PrepareLanes(lanes_)) Log::Warning("Traffic: " + fault);
    lanes_.erase(
        std::remove_if(lanes_.begin(), lanes_.end(), [](TrafficLane* l) { return l->length() <= 0; }),
        lanes_.end());
    if (models.empty()) models = Resources::PathsUnder(modelFolder);
}

void TrafficManager::FindPlayer() {
    // Until the city game names it: the car the player drives, looked for now and then.
    if (CarController* active = CarSceneManager::activePlayerVehicle()) {
        player = active->gameObject();
        return;
    }
    if (Time::frameCount() < nextPlayerSearch_) return;
    nextPlayerSearch_ = Time::frameCount() + 30;
    for (CarController* cc : FindObjectsOfType<CarController>())
        if (PlayersCar(*cc) && !cc->gameObject().getInParent<TrafficManager>()) {
            player = cc->gameObject();
            return;
        }
}

void TrafficManager::Update() {
    Step(Time::deltaTime());
}

void TrafficManager::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    dt = std::min(dt, 0.1f);  // a long hitch must not throw cars through each other
    if (!player) FindPlayer();
    GameObject* p = player.get();
    if (!p || lanes_.empty()) return;
    Vector3 centre = p->transform().position();

    for (TrafficCar& c : cars_) {
        if (!c.active) continue;
        if (!c.car || !c.lane) {
            Recycle(c);
            continue;
        }
        if (Flat(c.car->transform().position(), centre) > despawnRadius) {
            Recycle(c);
            continue;
        }
        if (c.driver)
            DriveWithDriver(c);
        else
            Drive(c, dt);
    }
    int wanted = std::clamp(maxCars, 0, kMaxPool) - activeCount();
    for (int tries = 0; wanted > 0 && tries < kSpawnTriesPerFrame; ++tries)
        if (TrySpawn(centre)) --wanted;
}

void TrafficManager::Recycle(TrafficCar& c) {
    c.active = false;
    c.lane = nullptr;
    c.route.clear();
    c.speed = 0;
    if (c.car) c.car->SetActive(false);
    ++recycledTotal_;
}

float TrafficManager::GapAhead(const TrafficCar& c) const {
    float gap = kLookAhead;
    // Cars further along the same lane, and those that just turned onto a successor.
    for (const TrafficCar& o : cars_) {
        if (&o == &c || !o.active || !o.lane) continue;
        float d = -1;
        if (o.lane == c.lane && o.distance > c.distance)
            d = o.distance - c.distance;
        else if (std::find(c.lane->nextLanes.begin(), c.lane->nextLanes.end(), o.lane) !=
                 c.lane->nextLanes.end())
            d = c.lane->length() - c.distance + o.distance;
        if (d >= 0 && d < gap) gap = d;
    }
    // The player's car, when it stands in the lane ahead.
    if (GameObject* p = player.get()) {
        Vector3 dir;
        Vector3 here = c.lane->PointAt(c.distance, &dir);
        Vector3 rel = p->transform().position() - here;
        float along = rel.x * dir.x + rel.z * dir.z;
        float side = std::fabs(rel.x * dir.z - rel.z * dir.x);
        if (along > 0 && along < gap && side < kLaneHalfWidth) gap = along;
    }
    return gap;
}

void TrafficManager::Drive(TrafficCar& c, float dt) {
    float limit = std::clamp(c.lane->speedLimit, 0.0f, 200.0f) / 3.6f * c.paceFactor;
    float gap = GapAhead(c);
    // A red light ahead stands like a car at the junction's edge. Lanes through a junction
    // (short ones) are already past the light.
    if (const TrafficSignals* signals = TrafficSignals::instance.get(); signals && c.lane->length() > 30) {
        float toEnd = c.lane->length() - c.distance;
        Vector3 dir;
        Vector3 end = c.lane->PointAt(c.lane->length(), &dir);
        if (toEnd > 0.5f && toEnd < kLookAhead && signals->MustStop(end, dir, toEnd))
            gap = std::min(gap, toEnd + kStandstillGap - 1);
    }
    // Room to stop: keep the standstill gap plus the headway at the current speed.
    float safe = std::max(0.0f, (gap - kStandstillGap) / kHeadway);
    c.targetSpeed = std::min(limit, safe);
    if (c.speed < c.targetSpeed)
        c.speed = std::min(c.targetSpeed, c.speed + kAccel * dt);
    else
        c.speed = std::max(c.targetSpeed, c.speed - kBrake * dt);
    if (gap < 2) c.speed = 0;

    c.distance += c.speed * dt;
    // At the junction, carry on along one of the lanes that start there.
    while (c.distance >= c.lane->length()) {
        if (c.lane->nextLanes.empty()) {
            Recycle(c);
            return;
        }
        float over = c.distance - c.lane->length();
        std::uniform_int_distribution<size_t> pick(0, c.lane->nextLanes.size() - 1);
        c.lane = c.lane->nextLanes[pick(rng_)];
        c.distance = over;
        if (c.lane->length() <= 0) {
            Recycle(c);
            return;
        }
    }
    Place(c);
}

// The route ahead: the lanes from the one the car is on, picked at each junction as it comes,
// and the driver's path through their nodes from the first node still ahead of the car.
void TrafficManager::PlanRoute(TrafficCar& c) {
    while (c.route.size() < kRouteLanes && !c.route.back()->nextLanes.empty()) {
        const auto& next = c.route.back()->nextLanes;
        std::uniform_int_distribution<size_t> pick(0, next.size() - 1);
        c.route.push_back(next[pick(rng_)]);
    }
    CarAI* ai = c.driver.get();
    ai->pathNodes.clear();
    for (TrafficLane* l : c.route)
        for (const Vector3& n : l->nodes)
            if (ai->pathNodes.empty() || (ai->pathNodes.back() - n).sqrMagnitude() > 0.01f)
                ai->pathNodes.push_back(n);
    const TrafficLane& here = *c.route.front();
    size_t ahead = 0;
    while (ahead + 1 < here.distances.size() && here.distances[ahead] <= c.distance + 1) ++ahead;
    ai->currentNode = static_cast<int>(ahead);
    ai->loop = false;
    ai->laneOffset = 0;  // lanes are already where the cars drive
    ai->maxSpeed = std::clamp(here.speedLimit, 0.0f, 200.0f) * c.paceFactor;
    ai->cornerSpeed = std::min(25.0f, ai->maxSpeed);
}

void TrafficManager::DriveWithDriver(TrafficCar& c) {
    Vector3 pos = c.car->transform().position();
    c.distance = c.lane->NearestDistance(pos);
    if (auto* cc = c.car->get<CarController>()) c.speed = std::fabs(cc->speed) / 3.6f;
    if (c.distance >= c.lane->length() - 0.5f) {
        if (c.route.size() < 2) {
            Recycle(c);
            return;
        }
        c.route.erase(c.route.begin());
        c.lane = c.route.front();
        c.distance = c.lane->NearestDistance(pos);
        PlanRoute(c);
    }
    c.routePoint = c.driver->target();
    c.targetSpeed = c.driver->maxSpeed / 3.6f;
}

void TrafficManager::Place(TrafficCar& c) {
    Vector3 dir;
    Vector3 pos = c.lane->PointAt(c.distance, &dir);
    c.routePoint = c.lane->PointAt(c.distance + kRouteAhead);
    Transform& t = c.car->transform();
    t.setPosition(pos);
    Vector3 flat{dir.x, 0, dir.z};
    if (flat.sqrMagnitude() > 1e-6f) t.setRotation(Quaternion::LookRotation(flat));
    if (auto* cc = c.car->get<CarController>()) {
        cc->speed = c.speed * 3.6f;
        // Moved without a simulation: an engine note from the road speed, as in a middle gear.
        float share = cc->maxspeed > 1 ? std::clamp(cc->speed / cc->maxspeed, 0.0f, 1.0f) : 0;
        cc->engineRPM =
            cc->minEngineRPM + (cc->maxEngineRPM - cc->minEngineRPM) * std::min(1.0f, share * 2.5f);
    }
}

void TrafficManager::NearLanes(Vector3 around) {
    if (nearValid_ && Flat(around, nearCentre_) < kNearRefresh) return;
    nearValid_ = true;
    nearCentre_ = around;
    near_.clear();
    // Lanes with a node in reach of the spawn ring (nodes are at most a junction apart).
    float reach = spawnRadius + kNearRefresh + 50;
    for (TrafficLane* l : lanes_)
        for (Vector3 n : l->nodes)
            if (Flat(n, around) < reach) {
                near_.push_back(l);
                break;
            }
}

bool TrafficManager::TrySpawn(Vector3 around) {
    NearLanes(around);
    if (near_.empty()) return false;
    std::uniform_int_distribution<size_t> pickLane(0, near_.size() - 1);
    TrafficLane* lane = near_[pickLane(rng_)];
    std::uniform_real_distribution<float> along(0, lane->length());
    float d = along(rng_);
    Vector3 pos = lane->PointAt(d);
    float r = Flat(pos, around);
    if (r < minSpawnDistance || r > spawnRadius) return false;
    for (const TrafficCar& o : cars_)
        if (o.active && o.car && Flat(o.car->transform().position(), pos) < kSpawnClearance) return false;

    // A car from the pool, else a new one while the frame's budget for new models lasts.
    TrafficCar* slot = nullptr;
    for (TrafficCar& c : cars_)
        if (!c.active && c.car) {
            slot = &c;
            break;
        }
    if (!slot) {
        if (static_cast<int>(cars_.size()) >= kMaxPool || models.empty()) return false;
        if (frame_ != Time::frameCount()) {
            frame_ = Time::frameCount();
            newThisFrame_ = 0;
        }
        if (newThisFrame_ >= kNewCarsPerFrame) return false;
        std::uniform_int_distribution<size_t> pickModel(0, models.size() - 1);
        auto prefab = Resources::Load<Prefab>(models[pickModel(rng_)]);
        if (!prefab) return false;
        ++newThisFrame_;
        GameObject& obj = Resources::Instantiate(*prefab, pos, Quaternion::identity(), &gameObject());
        obj.layer = maplayer::Traffic;
        if (auto* cc = obj.get<CarController>()) {
            cc->canControl = true;  // its driver, when it has one, may drive it
            cc->useFuelConsumption = false;
        }
        if (auto* rb = obj.get<Rigidbody>()) rb->isKinematic = !useComputerDriver;
        if (onSpawned) onSpawned(obj);
        cars_.push_back({});
        slot = &cars_.back();
        slot->car = obj;
        if (useComputerDriver) slot->driver = obj.getOrAdd<CarAI>();
    }
    std::uniform_real_distribution<float> pace(0.75f, 1.0f);
    slot->lane = lane;
    slot->distance = d;
    slot->paceFactor = pace(rng_);
    slot->speed = std::clamp(lane->speedLimit, 0.0f, 200.0f) / 3.6f * slot->paceFactor * 0.5f;
    slot->active = true;
    slot->car->SetActive(true);
    Place(*slot);
    if (slot->driver) {
        slot->route = {lane};
        PlanRoute(*slot);
        // Rolling already, as the cars around it are.
        if (auto* rb = slot->car->get<Rigidbody>())
            rb->velocity = slot->car->transform().forward() * slot->speed;
    }
    ++spawnedTotal_;
    return true;
}

}  // namespace kavrel
