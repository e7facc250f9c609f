#pragma once
// Progress and ranking during a race: every car carries a progress tracker (how far it has come
// along the circuit) and its statistics (path nodes, laps, checkpoints, finishing); the player's
// car also a waypoint arrow. One rank manager orders the cars. All of them stay disabled
// outside a race; the race manager enables them at the start.
#include <string>
#include <vector>

#include "kits/WaypointCircuit.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class NewStatistics;

class NewCheckpoint : public Component {
  public:
    enum CheckpointType { Speedtrap = 0, TimeCheckpoint = 1 };
    CheckpointType checkpointType = TimeCheckpoint;
    float timeToAdd = 10;
};

class NewProgressTracker : public Component {
  public:
    Ref<WaypointCircuit> circuit;
    float lookAheadForTargetOffset = 20;
    float lookAheadForTargetFactor = 0.1f;
    float lookAheadForSpeedOffset = 20;
    float lookAheadForSpeedFactor = 0.5f;
    Ref<GameObject> target;  // the look-ahead point
    Ref<NewStatistics> statistics;
    float progressDistance = 0;
    float raceCompletion = 0;  // percent, two decimals
    Vector3 lastPosition{};
    float speed = 0;
    RoutePoint progressPoint{};

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    // One frame of tracking with frame time `dt`: also what the benchmarks and the soak drive.
    void Track(float dt);

  private:
    void RemoveTarget();
};

class NewStatistics : public Component {
  public:
    struct RacerDetails {
        std::string racerName, vehicleName;
    };
    RacerDetails racerDetails;
    int rank = 1;
    int lap = 1;
    int checkpoint = 0;
    float lapTimeCounter = 0, prevLapCounter = 0;
    float registerDistance = 5;
    float reviveTimer = 0;
    float wrongwayTimer = 0;
    Ref<GameObject> lastPassedNode;
    Ref<GameObject> target;
    int currentNodeNumber = 0;
    std::vector<Ref<GameObject>> path;
    std::vector<bool> passednodes;
    std::vector<Ref<GameObject>> checkpoints;
    std::vector<bool> passedcheckpoints;
    bool finishedRace = false;
    bool goingWrongway = false;
    bool passedAllNodes = false;
    bool infiniteLaps = false;
    float speedRecord = 0;

    void OnEnable() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void NewLap();
    void FinishRace();
    void RegisterCheckpoint(NewCheckpoint::CheckpointType type, float timeAdd);
    // One frame of node, wrong-way and recovery checks with frame time `dt`.
    void Step(float dt);
    // Rebuilds the node and checkpoint lists from the running race's containers.
    void Reset();
};

class NewWaypointArrow : public Component {
  public:
    Ref<NewStatistics> stats;
    Ref<GameObject> waypointArrow;
    float rotateSpeed = 2;
    bool show = true;

    void Update() override;
};

class NewRankManager : public Component {
  public:
    struct Ranker {
        Ref<GameObject> racer;
        float raceCompletion = 0;
        float speedRecord = 0;
    };
    std::vector<Ref<NewProgressTracker>> racerStats;
    std::vector<Ranker> racerRanks;
    int totalRacers = 0, currentRacers = 0;

    static inline Ref<NewRankManager> instance;

    void Awake() override { instance = *this; }
    void RefreshRacerCount();
    void SetCarRank();
    void Update() override;
    // The per-frame ordering.
    void Order();
};

}  // namespace kavrel
