#pragma once
// The city's circuit race: a start marker offers it, a setup panel picks opponents, laps and
// difficulty with the reward shown as they move; the start clears the traffic, lines the cars
// up on the grid and counts down; the player's finish pays the reward divided by the position,
// and closing the result removes the race and offers a new one. Sits on the city's controller
// object.
#include <random>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class CarAI;
class CarController;
class Image;
class NewStatistics;
class Slider;
class Text;

// One circuit as the map holds it; the four groups are templates the race copies.
struct RaceLevels {
    Ref<GameObject> triggerStart, pathRace, spawnPoints, checkPoints;
    std::vector<Ref<GameObject>> customSpawns;
    int defaultReward = 100;
};

// How an opponent drives at a difficulty (content).
struct RaceDifficulty {
    float pace = 1;          // share of the car's top speed it aims at
    float reaction = 0.15f;  // seconds its steering lags
    float mistakes = 0;      // chance per second of a small error
    float catchUp = 0.1f;    // at most this much extra pace when behind the player
};

class NewRaceManager : public Component {
  public:
    std::vector<RaceLevels> raceLevels;
    int levelId = 0;
    std::vector<std::string> opponentCarsEasy, opponentCarsNormal, opponentCarsHard;
    std::vector<RaceDifficulty> difficulties;  // for difficulty 1, 2, 3
    Ref<GameObject> triggerStartRace;
    Ref<GameObject> pathContainer, spawnpointContainer, checkpointContainer;
    std::vector<Ref<GameObject>> customSpawnsRace;
    Ref<Slider> racersSlider, lapSlider, difficultSlider;
    Ref<Text> racerText, lapText, difficultText, rewardText;
    float defaultReward = 0;
    float racerReward = 0, lapReward = 0, difficReward = 0;
    int rewardAll = 0;
    int totalRacers = 4;
    int totalLaps = 3;
    int difficultRacers = 1;
    Ref<Text> countDownTimer;
    Ref<GameObject> detailsRaceUi;
    Ref<GameObject> triggerStartPanel, triggerEndPanel;
    Ref<GameObject> coinSprite, diamondSprite;
    Ref<GameObject> rewardAdButton;  // hidden until the game has ads
    std::vector<Ref<NewStatistics>> racers;
    bool raceStarted = false, raceCompleted = false;
    bool showRaceInfoMessages = true;
    bool forceWrongwayRespawn = false;
    // The start markers of the other missions, hidden while a race runs.
    std::vector<Ref<GameObject>> otherMissionMarkers;
    // The traffic root, cleared for the race.
    Ref<GameObject> traffic;
    // Recoveries made by the opponent drivers since the race started (for the soak).
    int recoveries = 0;

    static inline Ref<NewRaceManager> Instance;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void MakeLevel();
    void ShowTriggerMenu();
    void SliderChanges();
    void StartLevel();
    void StartRaceNow();
    void CheckDetails();
    void EndRace(int rank);
    void CalculateRaceRewards(int myRank);
    void EndRaceComplete();
    void RespawnRacer(GameObject& racer, GameObject& node, float ignoreCollisionTime);
    void Respawn(GameObject& racer, GameObject& node, float ignoreCollisionTime);
    void DisableRacerInput(GameObject& racer);
    void HideLevel();
    void ShowLevel();
    void ShowTutorials(const std::string& text);

    void Seed(uint32_t seed) { rng_.seed(seed); }
    // The player's car while a race can run: the city game's, else the package's.
    static CarController* PlayerCar();

  private:
    void SetControllable(GameObject& car, bool on);
    void EnableRaceComponents(GameObject& car, bool on);
    const std::vector<std::string>& OpponentsFor(int difficulty) const;
    std::mt19937 rng_{std::random_device{}()};
    Ref<CarAI> routedDriver_;
};

// On the start marker: the player's body entering opens the setup panel, leaving closes it.
class RaceTrigger : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

// True for the player's body: the collider named "Body_0(Clone)" under a root tagged "Player",
// or, on a model without that collider, any collider of the player's car.
bool IsPlayerBody(Collider& other);

// Moves a car somewhere else at rest. The body is held still over the next physics step, so
// the simulation takes the new place as a fresh start rather than a move to sweep through.
void PlaceCar(GameObject& car, Vector3 position, Quaternion rotation);

// How far below the car's origin its wheels reach with the springs let out.
float WheelReach(const GameObject& car);

}  // namespace kavrel
