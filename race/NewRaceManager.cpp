#include "race/NewRaceManager.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "kits/Minimap.hpp"
#include "kits/WaypointCircuit.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "race/OpponentDriver.hpp"
#include "race/RaceProgress.hpp"

namespace kavrel {

namespace {

const char* const kGo = "برو!";

// The classic locale keeps the decimal sign a dot whatever the global locale is. Nine significant
// digits tell any two floats apart, and a whole value such as 3.0 prints as "3".
std::string Invariant(float v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(9);
    s << v;
    return s.str();
}

// This and SetShown accept an empty reference, so a scene may lack a label or panel without
// stopping the race.
void SetText(const Ref<Text>& t, const std::string& s) {
    if (t) t->text = s;
}

void SetShown(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// Gives null if the parent, the named child or its text is missing, so callers test the result
// before writing.
Text* TextIn(GameObject* o, std::string_view name) {
    GameObject* c = o ? o->findDeep(name) : nullptr;
    return c ? c->getInChildren<Text>(true) : nullptr;
}

// What a copy takes from its template besides the pose.
void CopyLooks(const GameObject& src, GameObject& o) {
    o.setTag(src.tag());
    o.layer = src.layer;
    // The box is the one component carried over. Whatever else a copy needs, such as NewCheckpoint
    // or MapMarker, has to be added by the caller.
    if (auto* b = src.get<BoxCollider>()) {
        auto& box = o.add<BoxCollider>();
        box.size = static_cast<Vector3>(b->size);
        box.center = static_cast<Vector3>(b->center);
        box.isTrigger = static_cast<bool>(b->isTrigger);
    }
}

// A live copy of a template from the map: names, poses, tags, layers and trigger boxes.
GameObject& CopyOf(const GameObject& src, GameObject& parent, bool keepName) {
    // keepName decides for the top object alone; the recursion passes true, so children keep names
    // that are looked up later. The pose is copied as a local one, so the place in the world
    // depends on the parent.
    GameObject& o = parent.add(keepName ? src.name() : src.name() + "(Clone)");
    o.transform().setLocalPosition(src.transform().localPosition());
    o.transform().setLocalRotation(src.transform().localRotation());
    o.transform().setLocalScale(src.transform().localScale());
    CopyLooks(src, o);
    for (size_t i = 0; i < src.childCount(); ++i) CopyOf(src.child(i), o, true);
    return o;
}

// Takes the world pose, as the copy has no parent, and leaves the children out. A caller that
// wants them copies them itself, as StartLevel does for customSpawns.
GameObject& RootCopy(const GameObject& src, Scene& scene) {
    GameObject& o = scene.add(src.name() + "(Clone)");
    o.transform().setPosition(src.transform().position());
    o.transform().setRotation(src.transform().rotation());
    CopyLooks(src, o);
    return o;
}

// Speeds are cleared on release as well as on freezing, so a car starts from rest either way.
void Freeze(GameObject& car, bool frozen) {
    if (auto* rb = car.get<Rigidbody>()) {
        rb->isKinematic = frozen;
        rb->velocity = Vector3::zero();
        rb->angularVelocity = Vector3::zero();
    }
}

}  // namespace

// Narrows a touch down to the car's body. Another collider on the same car, such as a wheel or a
// trigger box, could otherwise raise the same event again.
bool IsPlayerBody(Collider& other) {
    GameObject& root = other.object().root();
    if (!root.CompareTag("Player") || other.isTrigger) return false;
    if (other.object().name() == "Body_0(Clone)") return true;
    // Our city models carry their body box on the chassis.
    auto* car = root.get<CarController>();
    return car && car->chassis.get() == &other.object();
}

namespace {
// Lets a placed car's body go again after two physics steps.
class PlacedHold : public Component {
  public:
    int steps = 2;
    void FixedUpdate() override {
        // With steps at 2, the first physics step brings it to 1 and returns; the second reaches
        // 0, frees the body and removes this component.
        if (--steps > 0) return;
        if (auto* rb = getComponent<Rigidbody>()) rb->isKinematic = false;
        Destroy(*this);
    }
};
}  // namespace

// The body is made kinematic and its speeds cleared before the move, so the car does not carry its
// old motion to the new place. PlacedHold gives it back to physics afterwards.
void PlaceCar(GameObject& car, Vector3 position, Quaternion rotation) {
    auto* rb = car.get<Rigidbody>();
    if (rb) {
        rb->isKinematic = true;
        rb->velocity = Vector3::zero();
        rb->angularVelocity = Vector3::zero();
    }
    car.transform().setPosition(position);
    car.transform().setRotation(rotation);
    if (rb) {
        // A second placement during the wait restarts the running count. Two holds side by side
        // would let the older one free the body too early.
        auto* hold = car.get<PlacedHold>();
        if (!hold) hold = &car.add<PlacedHold>();
        hold->steps = 2;
    }
}

// How far the lowest wheel reaches below the car's origin with the suspension fully extended, in
// the car's own space. A wheel centre at 0.1 with suspension 0.2 and radius 0.35 ends at -0.45, so
// the reach is 0.45. Without a controller or wheels the result is 0.
float WheelReach(const GameObject& car) {
    auto* cc = car.get<CarController>();
    float reach = 0;
    if (cc)
        for (auto& w : cc->wheelColliders)
            if (w) {
                Vector3 c = car.transform().InverseTransformPoint(w->transform().TransformPoint(w->center));
                reach = std::max(reach, -(c.y - w->suspensionDistance - w->radius));
            }
    return reach;
}

// Asked for anew on each call instead of being stored, and it can be null, which the callers here
// test for.
CarController* NewRaceManager::PlayerCar() {
    return CarSceneManager::activePlayerVehicle();
}

void NewRaceManager::Awake() {
    Instance = *this;
    if (!getComponent<NewRankManager>()) object().add<NewRankManager>();
}

void NewRaceManager::Start() {
    Invoke([this] { MakeLevel(); }, 2);
}

void NewRaceManager::Update() {
    if (!raceStarted || raceCompleted || !pathContainer) return;
    // A computer driver on the player's car (the console's autodrive) races the circuit from
    // the grid instead of wandering the city's lanes.
    CarController* player = PlayerCar();
    auto* ai = player ? player->object().get<CarAI>() : nullptr;
    // routedDriver_ remembers who already has the route, so the nodes are not rebuilt and
    // currentNode is not set back on each frame. A different driver on the car gets a route of its
    // own.
    if (!ai || !ai->isActiveAndEnabled() || ai == routedDriver_.get()) return;
    auto* circuit = pathContainer->get<WaypointCircuit>();
    if (!circuit || circuit->Length <= 0) return;
    std::vector<Vector3> route;
    // The route begins 15 units ahead of the car, so the driver need not turn back for its first
    // node, and takes a point every 10 units. A circuit of 95 units gives 10 nodes, at offsets 0
    // to 90, and loop joins the last to the first.
    float from = circuit->NearestDistance(player->transform().position()) + 15;
    for (float d = 0; d < circuit->Length; d += 10) route.push_back(circuit->GetRoutePosition(from + d));
    ai->pathNodes = std::move(route);
    ai->currentNode = 0;
    ai->loop = true;
    ai->laneOffset = 0;
    routedDriver_ = *ai;
}

void NewRaceManager::OnDestroy() {
    // Another manager may have put itself in Instance by now; its entry must stay.
    if (Instance.get() == this) Instance.reset();
}

void NewRaceManager::MakeLevel() {
    if (raceLevels.empty()) {
        Log::Warning("No race circuit to offer");
        return;
    }
    levelId = std::uniform_int_distribution<int>(0, static_cast<int>(raceLevels.size()) - 1)(rng_);
    RaceLevels& level = raceLevels[static_cast<size_t>(levelId)];
    defaultReward = static_cast<float>(level.defaultReward);
    if (!level.triggerStart || !object().scene()) return;
    GameObject& marker = RootCopy(*level.triggerStart, *object().scene());
    marker.add<RaceTrigger>();
    auto& icon = marker.add<MapMarker>();
    icon.iconColor = mapmarks::kRace;
    icon.clampToEdge = true;
    triggerStartRace = marker;
}

void NewRaceManager::ShowTriggerMenu() {
    if (raceStarted) return;
    // Read before the panel shows, so the menu opens with matching labels and StartLevel has its
    // totals even if no slider is moved.
    SliderChanges();
    SetShown(triggerStartPanel, true);
}

void NewRaceManager::SliderChanges() {
    // A missing slider counts as 3 opponents, 3 laps or difficulty 1.
    float r = racersSlider ? racersSlider->value() : 3;
    float l = lapSlider ? lapSlider->value() : 3;
    float d = difficultSlider ? difficultSlider->value() : 1;
    SetText(racerText, Invariant(r));
    SetText(lapText, Invariant(l));
    if (d == 1) SetText(difficultText, "آسان");
    if (d == 2) SetText(difficultText, "متوسط");
    if (d == 3) SetText(difficultText, "سخت");
    // With a defaultReward of 100 and the sliders at 3, 3 and 1, the parts are 300, 600 and 200,
    // so first place is worth 1100.
    racerReward = r * defaultReward;
    lapReward = l * defaultReward * 2;
    difficReward = d * defaultReward * 2;
    float sum = racerReward + lapReward + difficReward;
    SetText(rewardText, Invariant(sum));
    // The slider counts opponents; the player makes one more, so 3 gives 4 racers.
    totalRacers = static_cast<int>(std::nearbyint(r)) + 1;
    totalLaps = static_cast<int>(l);
    difficultRacers = static_cast<int>(d);
    rewardAll = static_cast<int>(std::nearbyint(sum));
}

// The result is a reference, so the empty list is static and outlives the call. A difficulty
// outside 1 to 3 gets that list, and StartLevel then places no opponents.
const std::vector<std::string>& NewRaceManager::OpponentsFor(int difficulty) const {
    static const std::vector<std::string> none;
    if (difficulty == 1) return opponentCarsEasy;
    if (difficulty == 2) return opponentCarsNormal;
    if (difficulty == 3) return opponentCarsHard;
    return none;
}

void NewRaceManager::StartLevel() {
    // pathContainer covers the countdown, when raceStarted is still false: a second call then
    // would build another circuit and grid over the first.
    if (raceStarted || pathContainer || raceLevels.empty() || !object().scene()) return;
    Scene& scene = *object().scene();
    RaceLevels& level =
        raceLevels[static_cast<size_t>(std::clamp(levelId, 0, static_cast<int>(raceLevels.size()) - 1))];
    if (!level.pathRace || !level.spawnPoints) return;
    // At least the player races. Slot numbers below are worked out from this count and must not go
    // negative.
    totalRacers = std::max(1, totalRacers);
    totalLaps = std::max(1, totalLaps);

    // Clear the streets.
    SetShown(traffic, false);

    // The circuit, the grid and the checkpoints from the map's templates. The path starts at
    // the first node past the pole, so the first lap is counted from the grid.
    WaypointCircuit probe;
    // The probe measures the template to find where the pole lies along it; the circuit that is
    // raced is built below from the reordered copies.
    probe.SetNodesFrom(*level.pathRace);
    const GameObject& tmplGrid = *level.spawnPoints;
    Vector3 pole = tmplGrid.childCount() ? tmplGrid.child(0).transform().position() : Vector3::zero();
    float poleAt = probe.NearestDistance(pole);
    int nodes = static_cast<int>(level.pathRace->childCount());
    int first = 0;
    // With nodes at 0, 40 and 80 and the pole at 45, first becomes 2. If no node lies more than 1
    // unit past the pole, it stays 0.
    for (int i = 0; i < nodes; ++i)
        if (probe.NodeDistance(i) > poleAt + 1) {
            first = i;
            break;
        }
    GameObject& path = scene.add(level.pathRace->name() + "(Clone)");
    // The index wraps round: three nodes starting from 2 are copied in the order 2, 0, 1.
    for (int k = 0; k < nodes; ++k) CopyOf(level.pathRace->child((first + k) % nodes), path, true);
    auto& circuit = path.add<WaypointCircuit>();
    circuit.SetNodesFrom(path);
    pathContainer = path;

    GameObject& grid = scene.add(tmplGrid.name() + "(Clone)");
    for (size_t i = 0; i < tmplGrid.childCount(); ++i) CopyOf(tmplGrid.child(i), grid, true);
    // A short grid gets more rows behind it at the spacing of its last rows.
    size_t need = static_cast<size_t>(totalRacers) + 1;
    // One slot per racer and one left empty: 4 racers need 5 slots, with opponents on 0 to 2, slot
    // 3 free and the player on 4.
    if (grid.childCount() < need) {
        Log::Warning("Race grid has " + std::to_string(grid.childCount()) + " slots for " +
                     std::to_string(need) + "; adding rows behind it");
        // The direction just before the end of the lap, reversed and 8 units long, points back
        // from the start.
        Vector3 back = circuit.GetRoutePoint(circuit.Length - 1).direction * -8.0f;
        while (grid.childCount() < need) {
            size_t n = grid.childCount();
            // Each new slot lies behind the one two places earlier, which keeps two columns going.
            // A lone slot gets the next one straight behind it, and an empty grid starts at the
            // pole.
            Vector3 p = n >= 2
                            ? grid.child(n - 2).transform().position() + back
                            : (n ? std::as_const(grid).child(size_t{0}).transform().position() + back : pole);
            GameObject& slot = grid.add("Slot" + std::to_string(n));
            slot.transform().setPosition(p);
            if (n) slot.transform().setRotation(std::as_const(grid).child(size_t{0}).transform().rotation());
        }
    }
    spawnpointContainer = grid;

    GameObject& checks =
        scene.add(level.checkPoints ? level.checkPoints->name() + "(Clone)" : "checkPoints(Clone)");
    if (level.checkPoints)
        for (size_t i = 0; i < level.checkPoints->childCount(); ++i) {
            GameObject& c = CopyOf(level.checkPoints->child(i), checks, true);
            // The copy brings no scripts from its template, so a checkpoint without this would be
            // a bare box.
            if (!c.get<NewCheckpoint>()) c.add<NewCheckpoint>();
        }
    // The start and finish line, across the track just ahead of the pole.
    RoutePoint line = circuit.GetRoutePoint(circuit.NearestDistance(pole) + 4);
    GameObject& finish = checks.add("Finish");
    finish.setTag("Finish");
    finish.layer = 10;
    finish.transform().setPosition(line.position);
    finish.transform().setRotation(Quaternion::LookRotation(line.direction));
    auto& fbox = finish.add<BoxCollider>();
    // The rotation above turns z along the track, so the box is 18 wide across it, 5 high and 2
    // deep. Raising the centre by 2.5 stands it on the line instead of sinking half of it.
    fbox.size = Vector3{18, 5, 2};
    fbox.center = Vector3{0, 2.5f, 0};
    fbox.isTrigger = true;
    checkpointContainer = checks;

    // Hidden for the length of the race; EndRaceComplete shows them again.
    for (auto& m : otherMissionMarkers) SetShown(m, false);
    customSpawnsRace.clear();
    for (auto& t : level.customSpawns)
        if (t) {
            GameObject& c = RootCopy(*t, scene);
            for (size_t i = 0; i < t->childCount(); ++i) CopyOf(t->child(i), c, true);
            customSpawnsRace.emplace_back(c);
        }
    // The start marker goes.
    if (triggerStartRace) {
        if (auto* icon = triggerStartRace->get<MapMarker>()) Destroy(*icon);
        // Switched off here and destroyed in EndRaceComplete, which then has MakeLevel put out a
        // new one.
        triggerStartRace->SetActive(false);
    }

    auto* ranks = getComponent<NewRankManager>();
    if (ranks) {
        // The ranking repeats every half second until EndRaceComplete cancels it. The count is
        // refreshed a second from now, when the racers added below are in the list.
        ranks->InvokeRepeating([ranks] { ranks->SetCarRank(); }, 0.1f, 0.5f);
        ranks->Invoke([ranks] { ranks->RefreshRacerCount(); }, 1);
    }

    SetShown(detailsRaceUi, true);
    SetShown(triggerStartPanel, false);

    // The field: opponents on the first slots, the player behind an empty one.
    racers.clear();
    recoveries = 0;
    const std::vector<std::string>& names = OpponentsFor(difficultRacers);
    // Difficulties count from 1 and the array from 0, so 2 reads difficulties[1]. A value outside
    // the array gets a default record.
    const RaceDifficulty tune =
        difficultRacers >= 1 && difficultRacers <= static_cast<int>(difficulties.size())
            ? difficulties[static_cast<size_t>(difficultRacers - 1)]
            : RaceDifficulty{};
    CarController* player = PlayerCar();
    std::vector<Ref<GameObject>> field;
    // Runs to totalRacers - 2 inclusive: 4 racers make three opponents, on slots 0, 1 and 2.
    for (int i = 0; i <= totalRacers - 2 && !names.empty(); ++i) {
        int last = std::max(0, static_cast<int>(names.size()) - 2);
        const std::string& name =
            names[static_cast<size_t>(std::uniform_int_distribution<int>(0, last)(rng_))];
        auto prefab = Resources::Load<Prefab>("RacerAI/" + name);
        if (!prefab) {
            Log::Warning("No opponent car RacerAI/" + name);
            // A car that fails to load leaves its slot empty and the race goes on with a smaller
            // field.
            continue;
        }
        const Transform& slot = grid.child(static_cast<size_t>(i)).transform();
        GameObject& car = Resources::Instantiate(*prefab, slot.position(), slot.rotation());
        // The tag has to come before SetControllable, which reads it to tell an opponent from the
        // player's car.
        car.setTag("Opponent");
        SetControllable(car, false);
        auto& stats = car.add<NewStatistics>();
        stats.racerDetails = {"Racer" + std::to_string(i + 1), name};
        // Statistics, tracker and driver start disabled and are enabled together at the end, once
        // the circuit and the whole field are known.
        stats.setEnabled(false);
        auto& tracker = car.add<NewProgressTracker>();
        tracker.setEnabled(false);
        auto& driver = car.add<OpponentDriver>();
        driver.circuit = circuit;
        driver.tracker = tracker;
        // A car with a maxspeed of 200 is held to 170; one with 150 keeps 150.
        if (auto* cc = car.get<CarController>()) driver.topSpeed = std::min(cc->maxspeed, 170.0f);
        // Each opponent gets its own share of the pace and the catch-up, so the field spreads.
        std::uniform_real_distribution<float> spread(0.93f, 1.0f);
        // A tune.pace of 0.9 gives a pace from 0.837 to 0.9. Catch-up varies more widely, from
        // none to the full value.
        driver.pace = tune.pace * spread(rng_);
        driver.reaction = tune.reaction;
        driver.mistakes = tune.mistakes;
        driver.catchUp = tune.catchUp * std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
        // A separate draw for each driver, so that they do not all start from the same seed.
        driver.Seed(rng_());
        driver.setEnabled(false);
        if (player) driver.player = player->object();
        racers.emplace_back(stats);
        field.emplace_back(car);
    }
    if (player) {
        GameObject& car = player->object();
        // Held before the move, so the body is kinematic and has no speed when it is set on its
        // slot.
        SetControllable(car, false);
        const Transform& slot = grid.child(static_cast<size_t>(totalRacers)).transform();
        car.transform().setPosition(slot.position());
        car.transform().setRotation(slot.rotation());
        // The player's car outlives the race, and its parts are merely disabled afterwards. Taking
        // the existing ones keeps a second race from adding doubles.
        auto& stats = car.getOrAdd<NewStatistics>();
        stats.racerDetails = {"Player", car.name()};
        stats.setEnabled(false);
        car.getOrAdd<NewProgressTracker>().setEnabled(false);
        auto& arrow = car.getOrAdd<NewWaypointArrow>();
        arrow.stats = stats;
        if (!arrow.waypointArrow) arrow.waypointArrow = scene.findDeep("WaypointArrow");
        arrow.setEnabled(false);
        racers.emplace_back(stats);
        field.emplace_back(car);
    }

    // The countdown, then the display every 0.2 s.
    SetText(countDownTimer, "3");
    // The delays all count from this moment, not from one another: the start comes at 3 seconds
    // and the text goes half a second after it.
    Invoke([this] { SetText(countDownTimer, "2"); }, 1);
    Invoke([this] { SetText(countDownTimer, "1"); }, 2);
    Invoke(
        [this] {
            SetText(countDownTimer, kGo);
            StartRaceNow();
        },
        3);
    Invoke([this] { SetText(countDownTimer, ""); }, 3.5f);
    InvokeRepeating([this] { CheckDetails(); }, 1, 0.2f);

    // A second pass, because a driver needs the list of the whole field, which was not complete
    // while the cars were being made.
    for (auto& s : racers) {
        if (!s) continue;
        GameObject& car = s->object();
        s->setEnabled(true);
        if (auto* t = car.get<NewProgressTracker>()) {
            t->circuit = circuit;
            t->progressDistance = 0;
            t->setEnabled(true);
        }
        if (auto* a = car.get<NewWaypointArrow>()) a->setEnabled(true);
        if (auto* d = car.get<OpponentDriver>()) {
            // The list includes the driver's own car as well as the player's.
            d->others = field;
            d->setEnabled(true);
        }
        // The engine runs during the countdown while SetControllable still holds the car.
        if (auto* cc = car.get<CarController>()) cc->StartEngine();
    }
}

void NewRaceManager::SetControllable(GameObject& car, bool on) {
    auto* cc = car.get<CarController>();
    Freeze(car, !on);
    if (!cc) return;
    cc->canControl = on;
}

void NewRaceManager::StartRaceNow() {
    for (auto& s : racers)
        if (s) SetControllable(s->object(), true);
    // From here on Update, CheckDetails and RespawnRacer do their work, and the menu no longer
    // opens.
    raceStarted = true;
}

void NewRaceManager::CheckDetails() {
    // The timer starts a second into the countdown, so the first calls end here and the display
    // fills in after the start.
    if (!raceStarted || !detailsRaceUi) return;
    CarController* player = PlayerCar();
    auto* st = player ? player->object().get<NewStatistics>() : nullptr;
    if (!st) return;
    if (Text* pos = TextIn(detailsRaceUi.get(), "POS"))
        pos->text = "موقعیت " + std::to_string(st->rank) + "/" + std::to_string(totalRacers);
    if (Text* lap = TextIn(detailsRaceUi.get(), "LAP"))
        lap->text = "دور " + std::to_string(st->lap) + "/" + std::to_string(totalLaps);
}

void NewRaceManager::EndRace(int rank) {
    // raceStarted stays true while the result is on screen, so neither the menu nor StartLevel can
    // begin another race before EndRaceComplete.
    raceCompleted = true;
    SetShown(detailsRaceUi, false);
    SetShown(triggerEndPanel, true);
    // A stored 1 leaves the traffic hidden; without the key the default 0 brings it back.
    if (PlayerStore::GetInt(Keys::GameTraffic, 0) != 1) SetShown(traffic, true);
    CalculateRaceRewards(rank);
}

void NewRaceManager::CalculateRaceRewards(int myRank) {
    // A position is 1 or more; anything else is a fault upstream and pays as first.
    int rank = myRank >= 1 ? myRank : 1;
    if (myRank < 1) Log::Warning("Race finished at position " + std::to_string(myRank) + "; paid as first");
    GameObject* result =
        triggerEndPanel && triggerEndPanel->childCount() ? triggerEndPanel->childAt(0) : nullptr;
    if (Text* pos = TextIn(result, "POS")) pos->text = std::to_string(rank);
    // Whole-number division drops the rest: 1100 pays 550 for second and 366 for third. The rank
    // is at least 1 here, so it cannot divide by zero.
    int prize = rewardAll / rank;
    if (Text* reward = TextIn(result, "Reward")) reward->text = std::to_string(prize);
    SetShown(coinSprite, true);
    SetShown(diamondSprite, false);
    SetShown(rewardAdButton, false);
    Coin::AddCoin(prize);
    // Exactly 300 earns no diamond. From 1100, third place with 366 gets one and fourth with 275
    // does not.
    if (prize > 300) Coin::AddDiamond(1);
    Log::Info("Your Rank Is : " + std::to_string(rank));
    Log::Info("Reward : " + std::to_string(rewardAll));
}

void NewRaceManager::EndRaceComplete() {
    for (auto& m : otherMissionMarkers) SetShown(m, true);
    SetShown(triggerEndPanel, false);
    for (auto& c : customSpawnsRace)
        if (c) Destroy(*c);
    customSpawnsRace.clear();
    for (Ref<GameObject>* o :
         {&checkpointContainer, &pathContainer, &spawnpointContainer, &triggerStartRace}) {
        if (*o) Destroy(**o);
        // Clearing the references matters as much as destroying the objects, since StartLevel
        // refuses to run while pathContainer is set.
        o->reset();
    }
    CarController* player = PlayerCar();
    // OpponentDriver marks the cars made for the race. The player's car is in the same list but
    // has none, so it stays.
    for (auto& s : racers)
        if (s && s->getComponent<OpponentDriver>()) Destroy(s->object());
    if (player) {
        GameObject& car = player->object();
        if (auto* st = car.get<NewStatistics>()) {
            // The car goes on into the next race, so its result and progress are wiped here.
            st->finishedRace = false;
            st->setEnabled(false);
        }
        if (auto* t = car.get<NewProgressTracker>()) {
            t->raceCompletion = 0;
            t->progressDistance = 0;
            t->setEnabled(false);
        }
        if (auto* a = car.get<NewWaypointArrow>()) {
            a->setEnabled(false);
            SetShown(a->waypointArrow, false);
        }
        // Gives back the control that DisableRacerInput takes at the finish, and frees the body.
        SetControllable(car, true);
    }
    racers.clear();
    routedDriver_.reset();
    if (auto* ranks = getComponent<NewRankManager>()) {
        // Stops the repeated ranking before the count is refreshed from the list that was just
        // emptied.
        ranks->CancelInvoke();
        ranks->RefreshRacerCount();
    }
    // Ends the repeating CheckDetails; without this, each race would leave one more of them
    // running.
    CancelInvoke();
    raceStarted = raceCompleted = false;
    MakeLevel();
}

void NewRaceManager::RespawnRacer(GameObject& racer, GameObject& node, float ignoreCollisionTime) {
    // Outside a race the call does nothing. Respawn itself makes no such check.
    if (!raceStarted) return;
    Respawn(racer, node, ignoreCollisionTime);
}

void NewRaceManager::Respawn(GameObject& racer, GameObject& node, float) {
    Log::Info("Respawned");
    // The heading is flattened so that a tipped car comes back upright but still faces its old
    // way: (0.6, 0.8, 0) becomes (1, 0, 0). A car pointing straight up or down has almost nothing
    // left after that, and world forward stands in to give LookRotation a usable direction.
    Vector3 fwd = racer.transform().forward();
    fwd.y = 0;
    if (fwd.sqrMagnitude() < 1e-6f) fwd = Vector3::forward();
    // Raised 0.5 above the node from the car's lowest wheel, so it drops onto its wheels.
    PlaceCar(racer, node.transform().position() + Vector3::up() * (0.5f + WheelReach(racer)),
             Quaternion::LookRotation(fwd.normalized(), Vector3::up()));
}

void NewRaceManager::DisableRacerInput(GameObject& racer) {
    if (auto* st = racer.get<NewStatistics>(); st && !st->finishedRace) st->finishedRace = true;
    if (auto* cc = racer.get<CarController>()) {
        cc->canControl = false;
    }
}

// Hides the offer without dropping it: the marker stays in triggerStartRace, and ShowLevel brings
// it back. With no marker both do nothing.
void NewRaceManager::HideLevel() {
    if (!triggerStartRace) return;
    if (auto* icon = triggerStartRace->get<MapMarker>()) icon->setEnabled(false);
    triggerStartRace->SetActive(false);
}

void NewRaceManager::ShowLevel() {
    if (!triggerStartRace) return;
    if (auto* icon = triggerStartRace->get<MapMarker>()) icon->setEnabled(true);
    triggerStartRace->SetActive(true);
}

void NewRaceManager::ShowTutorials(const std::string& text) {
    Log::Info(text);
}

void RaceTrigger::OnTriggerEnter(Collider& other) {
    // The manager is looked up at the moment of the touch, so the marker holds no reference, and
    // an event with no manager present is ignored.
    NewRaceManager* rm = NewRaceManager::Instance.get();
    if (rm && IsPlayerBody(other)) rm->ShowTriggerMenu();
}

void RaceTrigger::OnTriggerExit(Collider& other) {
    NewRaceManager* rm = NewRaceManager::Instance.get();
    // Driving off the marker closes the menu. The slider settings are left alone and are read
    // again the next time it opens.
    if (rm && IsPlayerBody(other) && rm->triggerStartPanel) rm->triggerStartPanel->SetActive(false);
}

}  // namespace kavrel
