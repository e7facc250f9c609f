#include "race/RaceProgress.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "race/NewRaceManager.hpp"

namespace kavrel {

namespace {

bool RaceRunning() {
    return NewRaceManager::Instance && NewRaceManager::Instance->raceStarted;
}

// Halves go to the even neighbour, as the ranking has always rounded.
float RoundTwoDecimals(float v) {
    return static_cast<float>(std::nearbyint(static_cast<double>(v) * 100.0) / 100.0);
}

float Yaw(const Quaternion& q) {
    return q.eulerAngles().y;
}

}  // namespace

// --- progress tracker ---

void NewProgressTracker::OnEnable() {
    // Enabling again would otherwise leave the previous target object behind in the scene.
    RemoveTarget();
    std::string racer = object().name();
    if (auto* st = getComponent<NewStatistics>()) {
        statistics = *st;
        if (!st->racerDetails.racerName.empty()) racer = st->racerDetails.racerName;
    }
    if (Scene* s = object().scene()) {
        GameObject& t = s->add(racer + " Progress Tracker");
        target = t;
        if (statistics) statistics->target = t;
        // A circuit already assigned wins, then the one on the race's path container, then the
        // first found in the scene.
        if (!circuit) {
            NewRaceManager* rm = NewRaceManager::Instance.get();
            if (rm && rm->pathContainer) circuit = rm->pathContainer->get<WaypointCircuit>();
            if (!circuit) {
                auto all = s->findAll<WaypointCircuit>();
                if (!all.empty()) circuit = *all.front();
            }
        }
    }
    // Starting from the present place keeps the first speed sample from measuring a jump from an
    // old position.
    lastPosition = transform().position();
}

void NewProgressTracker::RemoveTarget() {
    if (target) Destroy(*target);
    target.reset();
}

void NewProgressTracker::OnDisable() {
    RemoveTarget();
}

void NewProgressTracker::OnDestroy() {
    RemoveTarget();
}

void NewProgressTracker::Update() {
    if (!RaceRunning()) return;
    Track(Time::deltaTime());
}

void NewProgressTracker::Track(float dt) {
    if (!circuit || circuit->Length <= 0) return;
    Vector3 pos = transform().position();
    // The frame time doubles as the blend factor, so the speed settles over about a second: at dt
    // 0.02, a car measured at 20 m/s raises a speed of 0 to 0.4.
    if (dt > 0) speed = Lerp(speed, Vector3::Distance(pos, lastPosition) / dt, dt);
    if (target) {
        // With the default look-ahead values and a speed of 30, the target sits 23 m ahead but
        // takes its heading from 35 m ahead.
        target->transform().setPosition(circuit->GetRoutePosition(
            progressDistance + lookAheadForTargetOffset + lookAheadForTargetFactor * speed));
        Vector3 dir =
            circuit
                ->GetRoutePoint(progressDistance + lookAheadForSpeedOffset + lookAheadForSpeedFactor * speed)
                .direction;
        target->transform().setRotation(Quaternion::LookRotation(dir));
    }
    progressPoint = circuit->GetRoutePoint(progressDistance);
    Vector3 delta = progressPoint.position - pos;
    // A negative dot means the car has passed the progress point, so the distance grows by half
    // the gap: 4 m past adds 2. Above 5 the point has run too far ahead and is drawn back; from 0
    // to 5 it stays put, which avoids jitter.
    float dot = Vector3::Dot(delta, progressPoint.direction);
    if (dot < 0)
        progressDistance += delta.magnitude() * 0.5f;
    else if (dot > 5)
        progressDistance -= delta.magnitude() * 0.5f;
    lastPosition = pos;

    int laps = NewRaceManager::Instance ? std::max(1, NewRaceManager::Instance->totalLaps) : 1;
    float completion;
    if (statistics && statistics->finishedRace) {
        completion = 100;
    } else {
        // The distance is not wrapped at the end of a lap, so it spans the whole race: 1500 m on a
        // 1000 m circuit with 3 laps gives 50 percent.
        completion = progressDistance / (circuit->Length * static_cast<float>(laps)) * 100;
    }
    raceCompletion = RoundTwoDecimals(completion);
}

// --- statistics ---

void NewStatistics::OnEnable() {
    Reset();
}

void NewStatistics::Reset() {
    path.clear();
    passednodes.clear();
    checkpoints.clear();
    passedcheckpoints.clear();
    currentNodeNumber = 0;
    passedAllNodes = false;
    lap = 1;
    NewRaceManager* rm = NewRaceManager::Instance.get();
    if (rm && rm->pathContainer) {
        // Depth first, each parent before its children, so the hierarchy order of the container is
        // the order in which nodes must be reached.
        std::function<void(GameObject&)> walk = [&](GameObject& o) {
            for (size_t i = 0; i < o.childCount(); ++i) {
                path.emplace_back(o.child(i));
                walk(o.child(i));
            }
        };
        walk(*rm->pathContainer);
    }
    passednodes.assign(path.size(), false);
    // Gives a respawn somewhere to go before any node has been reached.
    lastPassedNode = path.empty() ? Ref<GameObject>() : path.front();
    if (rm && rm->checkpointContainer)
        for (NewCheckpoint* c : rm->checkpointContainer->getAllInChildren<NewCheckpoint>(true))
            checkpoints.emplace_back(c->object());
    passedcheckpoints.assign(checkpoints.size(), false);
}

void NewStatistics::Update() {
    if (!RaceRunning()) return;
    Step(Time::deltaTime());
}

void NewStatistics::Step(float dt) {
    const int count = static_cast<int>(path.size());
    if (count > 0 && target) {
        int n = std::clamp(currentNodeNumber, 0, count - 1);
        // The look-ahead target is tested, not the car, so a node counts before the car itself
        // gets there.
        if (path[static_cast<size_t>(n)] &&
            Vector3::Distance(target->transform().position(),
                              path[static_cast<size_t>(n)]->transform().position()) <= registerDistance) {
            currentNodeNumber = n + 1;
            passednodes[static_cast<size_t>(n)] = true;
            // Since the target runs ahead, the respawn place is the node before the one just
            // reached: node 3 after reaching 4, and the last node after reaching 0.
            lastPassedNode = path[static_cast<size_t>(n == 0 ? count - 1 : n - 1)];
        }
        // Nodes are taken strictly in order, so the last flag alone shows that the lap's nodes are
        // done.
        passedAllNodes = passednodes.back();
        if (currentNodeNumber >= count) currentNodeNumber = 0;
    }

    auto* car = getComponent<CarController>();
    goingWrongway = wrongwayTimer >= 1;
    if (target) {
        float a = Yaw(target->transform().rotation()), b = Yaw(transform().rotation());
        // Yaws of 10 and 190 differ by 180 and count as wrong way; 350 and 10 differ by 340 and do
        // not, though they are only 20 degrees apart. Cars slower than 5 m/s never count.
        float diff = std::fabs(a - b);
        float ms = car ? std::fabs(car->speed) / 3.6f : 0;
        if (diff >= 120 && diff <= 230 && ms >= 5)
            wrongwayTimer += dt;
        else
            wrongwayTimer = 0;
    }

    float roll = transform().localEulerAngles().z;
    bool force = NewRaceManager::Instance && NewRaceManager::Instance->forceWrongwayRespawn;
    // A roll of 350 is just a 10 degree lean, while 80 to 280 means on its side or roof. The
    // condition must hold for 5 seconds without a break, as one good step clears the timer.
    if ((roll > 80 && roll < 280) || (force && goingWrongway)) {
        reviveTimer += dt;
        if (reviveTimer >= 5) {
            if (NewRaceManager::Instance && lastPassedNode)
                NewRaceManager::Instance->RespawnRacer(object(), *lastPassedNode, 0);
            reviveTimer = 0;
        }
    } else {
        reviveTimer = 0;
    }
}

void NewStatistics::OnTriggerEnter(Collider& other) {
    if (!enabled() || !RaceRunning()) return;
    if (object().root().CompareTag("Opponent")) {
        Log::Info("NotPlayer");
        return;
    }
    GameObject& vol = other.object();
    // Requiring the nodes stops repeated crossings of the line from counting as laps. This runs
    // before the checkpoint loop, so a volume that is both finish and checkpoint is counted
    // towards the new lap.
    if (vol.CompareTag("Finish") && passedAllNodes) NewLap();
    if (auto* cp = vol.get<NewCheckpoint>()) {
        for (size_t i = 0; i < checkpoints.size(); ++i) {
            if (checkpoints[i].get() != &vol || passedcheckpoints[i]) continue;
            passedcheckpoints[i] = true;
            RegisterCheckpoint(cp->checkpointType, cp->timeToAdd);
        }
    }
}

void NewStatistics::RegisterCheckpoint(NewCheckpoint::CheckpointType type, float timeAdd) {
    if (finishedRace) return;
    if (type == NewCheckpoint::TimeCheckpoint) {
        checkpoint += 1;
        lapTimeCounter += timeAdd;
    } else {
        auto* car = getComponent<CarController>();
        // Speed traps add up: passing at 120.4 and 98.6 gives 219.
        speedRecord += car ? std::round(car->speed) : 0;
    }
}

void NewStatistics::NewLap() {
    if (finishedRace) return;
    prevLapCounter = lapTimeCounter;
    std::fill(passednodes.begin(), passednodes.end(), false);
    std::fill(passedcheckpoints.begin(), passedcheckpoints.end(), false);
    passedAllNodes = false;
    // The counter names the lap being driven. With 3 laps, the second crossing makes it 3 and logs
    // the final lap; the third makes it 4 and finishes.
    lap += 1;
    if (infiniteLaps) return;
    NewRaceManager* rm = NewRaceManager::Instance.get();
    int totalLaps = rm ? rm->totalLaps : 1;
    if (lap == totalLaps && rm && rm->showRaceInfoMessages && object().root().CompareTag("Player"))
        Log::Info("Final Lap!");
    if (lap > totalLaps) {
        Log::Info("checkFinish");
        FinishRace();
    }
}

void NewStatistics::FinishRace() {
    if (finishedRace) return;
    // Set before calling the manager, so a repeated call returns early; it also pins the tracker's
    // completion at 100.
    finishedRace = true;
    NewRaceManager* rm = NewRaceManager::Instance.get();
    if (!rm) return;
    if (object().root().CompareTag("Player")) rm->EndRace(rank);
    rm->DisableRacerInput(object());
}

// --- waypoint arrow ---

void NewWaypointArrow::Update() {
    if (!waypointArrow || !stats || stats->path.empty()) return;
    NewRaceManager* rm = NewRaceManager::Instance.get();
    bool on = show && rm && rm->raceStarted && !rm->raceCompleted;
    waypointArrow->SetActive(on);
    if (!on) return;
    size_t i = static_cast<size_t>(
        std::clamp(stats->currentNodeNumber, 0, static_cast<int>(stats->path.size()) - 1));
    if (!stats->path[i]) return;
    Transform& t = waypointArrow->transform();
    Vector3 to = stats->path[i]->transform().position() - t.position();
    // A vector this short gives no usable direction to look along.
    if (to.sqrMagnitude() < 1e-6f) return;
    Quaternion q =
        Quaternion::Slerp(t.rotation(), Quaternion::LookRotation(to), Time::deltaTime() * rotateSpeed);
    // Only the yaw is kept, so the arrow stays level when the node is higher or lower.
    t.setRotation(Quaternion::Euler(0, q.eulerAngles().y, 0));
}

// --- ranking ---

void NewRankManager::RefreshRacerCount() {
    racerStats.clear();
    racerRanks.clear();
    NewRaceManager* rm = NewRaceManager::Instance.get();
    if (rm)
        for (auto& s : rm->racers) {
            NewProgressTracker* t = s ? s->getComponent<NewProgressTracker>() : nullptr;
            // A racer without a tracker still takes a slot, as a null that Order() skips, so
            // indices match the manager's list.
            racerStats.emplace_back(t);
            racerRanks.push_back({});
        }
    totalRacers = static_cast<int>(racerStats.size());
    currentRacers = totalRacers;
}

void NewRankManager::Update() {
    if (!RaceRunning()) return;
    Order();
}

void NewRankManager::Order() {
    int n = std::min<int>(currentRacers, static_cast<int>(std::min(racerStats.size(), racerRanks.size())));
    for (int i = 0; i < n; ++i) {
        NewProgressTracker* t = racerStats[static_cast<size_t>(i)].get();
        if (!t) continue;
        auto* st = t->getComponent<NewStatistics>();
        Ranker& r = racerRanks[static_cast<size_t>(i)];
        r.racer = t->object();
        // The current rank, a hair below, keeps the car that was ahead ahead on a tie.
        r.raceCompletion = t->raceCompletion - (st ? static_cast<float>(st->rank) / 10000.0f : 0);
        r.speedRecord = st ? st->speedRecord : 0;
    }
    // Completion moves in steps of 0.01 and the rank takes off only 0.0001 per place, so it
    // decides ties alone: at 50 percent each, ranks 1 and 2 compare as 49.9999 and 49.9998. After
    // sorting, an index here is a place, no longer the racer's index in racerStats.
    std::stable_sort(racerRanks.begin(), racerRanks.end(),
                     [](const Ranker& a, const Ranker& b) { return a.raceCompletion > b.raceCompletion; });
}

// Relies on Order() having sorted the list, because the rank is simply the index plus one.
// FinishRace() hands this rank to the manager for the player.
void NewRankManager::SetCarRank() {
    for (size_t i = 0; i < racerRanks.size(); ++i)
        if (racerRanks[i].racer)
            if (auto* st = racerRanks[i].racer->get<NewStatistics>()) st->rank = static_cast<int>(i) + 1;
}

}  // namespace kavrel
