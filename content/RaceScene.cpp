// The race on the city map:
//
//   CityController        NewRaceManager, NewRankManager
//   CityCanvas /
//     RaceStartPanel      Box (sliders RacersSlider, LapSlider, DifficultSlider, their texts
//                         RacerText, LapText, DifficultText, RewardText, StartRaceButton),
//                         Tutorial
//     CountDownTimer
//     DetailsRaceUi       POS, LAP
//     RaceEndPanel        Result (POS, Reward, RewardType: CoinSprite, DiamondSprite),
//                         RewardAdButton (hidden until the game has ads), CloseRaceButton
//   WaypointArrow         the player's pointer to the next node (hidden)
#include "content/RaceScene.hpp"

#include <string>

#include "city/CityMap.hpp"
#include "content/Widgets.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/UI.hpp"
#include "race/NewRaceManager.hpp"
#include "race/RaceConsole.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// Opponent cars by difficulty (catalogue indices of "RacerAI/"); the last of each list is
// never drawn, as the race has always drawn.
const char* const kEasy[] = {"0", "1", "2", "3", "4", "5"};
const char* const kNormal[] = {"10", "12", "14", "16", "18", "20"};
const char* const kHard[] = {"30", "33", "36", "39", "42", "45"};
// Pace, steering lag (s), mistakes per second, catch-up at most.
const RaceDifficulty kDifficulties[] = {
    {0.78f, 0.3f, 0.06f, 0.08f}, {0.88f, 0.2f, 0.03f, 0.1f}, {0.97f, 0.1f, 0, 0.12f}};
const int kDefaultReward = 100;  // coins per opponent, per half lap and per half difficulty step

Slider& RaceSlider(GameObject& parent, std::string name, Vector2 a, Vector2 b, float lo, float hi, float v) {
    auto& s = UiObject(parent, std::move(name), a, b).add<Slider>();
    s.setWholeNumbers(true);
    s.setMinValue(lo);
    s.setMaxValue(hi);
    s.setValueWithoutNotify(v);
    s.direction = Slider::Direction::RightToLeft;
    return s;
}

// One circuit from the map, or a warning naming what it lacks.
bool ReadCircuit(GameObject& race, RaceLevels& out) {
    auto fault = [&](const std::string& what) {
        Log::Warning("Race " + race.name() + " is off: " + what);
        return false;
    };
    GameObject* trigger = race.findChild("triggerStart");
    GameObject* path = race.findChild("pathRace");
    GameObject* grid = race.findChild("spawnPoints");
    GameObject* checks = race.findChild("checkPoints");
    if (!trigger || !trigger->get<BoxCollider>()) return fault("no triggerStart box");
    if (!path || path->childCount() < 3) return fault("pathRace needs at least 3 nodes");
    if (!grid || grid->childCount() < 2) return fault("spawnPoints needs at least 2 slots");
    out.triggerStart = trigger;
    out.pathRace = path;
    out.spawnPoints = grid;
    out.checkPoints = checks;
    out.defaultReward = kDefaultReward;
    return true;
}

}  // namespace

void BuildRace(Scene& scene, GameObject& controller, GameObject& canvas, GameObject* traffic) {
    RegisterRaceCommands();
    auto& rm = controller.add<NewRaceManager>();
    for (const char* n : kEasy) rm.opponentCarsEasy.emplace_back(n);
    for (const char* n : kNormal) rm.opponentCarsNormal.emplace_back(n);
    for (const char* n : kHard) rm.opponentCarsHard.emplace_back(n);
    rm.difficulties.assign(std::begin(kDifficulties), std::end(kDifficulties));
    rm.traffic = traffic;

    // The map's circuits are templates: they stay switched off, the race makes live copies.
    if (GameObject* levels = scene.findDeep(mapnames::kRaces)) {
        for (size_t i = 0; i < levels->childCount(); ++i) {
            RaceLevels level;
            if (ReadCircuit(levels->child(i), level)) rm.raceLevels.push_back(level);
        }
        levels->SetActive(false);
    }

    // Setup.
    // Setup, read right to left: each row's title, its slider, then the value it chose.
    GameObject& start = Panel(canvas, "RaceStartPanel", {0.25f, 0.2f}, {0.75f, 0.8f}, kWindow);
    GameObject& box = UiObject(start, "Box", {0, 0}, {1, 1});
    Label(box, "RaceTitle", {0.1f, 0.85f}, {0.9f, 0.97f}, "مسابقه", 30);
    Label(box, "RacersTitle", {0.72f, 0.68f}, {0.96f, 0.78f}, "تعداد رقبا", 24, TextAnchor::MiddleRight);
    Slider& racers = RaceSlider(box, "RacersSlider", {0.22f, 0.68f}, {0.7f, 0.78f}, 1, 7, 3);
    Text& racerText = Number(box, "RacerText", {0.04f, 0.68f}, {0.2f, 0.78f}, 26);
    racerText.alignment = TextAnchor::MiddleCenter;
    Label(box, "LapTitle", {0.72f, 0.52f}, {0.96f, 0.62f}, "تعداد دور", 24, TextAnchor::MiddleRight);
    Slider& laps = RaceSlider(box, "LapSlider", {0.22f, 0.52f}, {0.7f, 0.62f}, 1, 10, 3);
    Text& lapText = Number(box, "LapText", {0.04f, 0.52f}, {0.2f, 0.62f}, 26);
    lapText.alignment = TextAnchor::MiddleCenter;
    Label(box, "DifficultTitle", {0.72f, 0.36f}, {0.96f, 0.46f}, "سختی", 24, TextAnchor::MiddleRight);
    Slider& diff = RaceSlider(box, "DifficultSlider", {0.22f, 0.36f}, {0.7f, 0.46f}, 1, 3, 1);
    Text& diffText = Label(box, "DifficultText", {0.02f, 0.36f}, {0.22f, 0.46f}, "آسان", 24);
    // The prize in coins, the number beside its icon.
    Text& rewardText = Number(box, "RewardText", {0.3f, 0.2f}, {0.56f, 0.3f}, 30);
    auto& rewardIcon = UiObject(box, "RewardIcon", {0.58f, 0.205f}, {0.66f, 0.295f}).add<Image>();
    rewardIcon.sprite = CoinSprite();
    rewardIcon.preserveAspect = true;
    rewardIcon.raycastTarget = false;
    Button& go = MakeButton(box, "StartRaceButton", {0.3f, 0.03f}, {0.7f, 0.15f}, "شروع", 28);
    UiObject(start, "Tutorial", {0, 0}, {1, 0.05f});
    start.SetActive(false);

    Text& countdown = Number(canvas, "CountDownTimer", {0.4f, 0.55f}, {0.6f, 0.75f}, 80);

    // Under the HUD's top row (the fuel gauge, the wallet), on a plate of its own.
    GameObject& details = Panel(canvas, "DetailsRaceUi", {0.36f, 0.785f}, {0.64f, 0.865f}, kPanel);
    details.get<Image>()->raycastTarget = false;
    Label(details, "POS", {0.52f, 0}, {0.97f, 1}, "", 24);
    Label(details, "LAP", {0.03f, 0}, {0.48f, 1}, "", 24);
    details.SetActive(false);

    GameObject& end = Panel(canvas, "RaceEndPanel", {0.3f, 0.25f}, {0.7f, 0.75f}, kWindow);
    // What each number is: the place the player finished in, and the prize. The result comes
    // first on the panel, where the race manager writes it.
    GameObject& result = UiObject(end, "Result", {0, 0.28f}, {1, 0.84f});
    Label(end, "ResultTitle", {0.05f, 0.84f}, {0.95f, 0.97f}, "پایان مسابقه", 32);
    Label(result, "PositionTitle", {0.55f, 0.55f}, {0.95f, 0.95f}, "رتبه", 30, TextAnchor::MiddleRight);
    Number(result, "POS", {0.2f, 0.55f}, {0.5f, 0.95f}, 48).alignment = TextAnchor::MiddleCenter;
    Label(result, "RewardTitle", {0.75f, 0.08f}, {0.95f, 0.48f}, "جایزه", 26, TextAnchor::MiddleRight);
    Number(result, "Reward", {0.2f, 0.08f}, {0.55f, 0.48f}, 32);
    GameObject& type = UiObject(result, "RewardType", {0.57f, 0.12f}, {0.67f, 0.44f});
    GameObject& coin = UiObject(type, "CoinSprite", {0, 0}, {1, 1});
    auto& coinImage = coin.add<Image>();
    coinImage.sprite = CoinSprite();
    coinImage.preserveAspect = true;
    GameObject& diamond = UiObject(type, "DiamondSprite", {0, 0}, {1, 1});
    auto& diamondImage = diamond.add<Image>();
    diamondImage.sprite = DiamondSprite();
    diamondImage.preserveAspect = true;
    diamond.SetActive(false);
    Button& ad = MakeButton(end, "RewardAdButton", {0.05f, 0.05f}, {0.45f, 0.25f}, "جایزه بیشتر", 22);
    ad.object().SetActive(false);
    Button& close = MakeButton(end, "CloseRaceButton", {0.55f, 0.05f}, {0.95f, 0.25f}, "ادامه", 26);
    end.SetActive(false);

    GameObject& arrow = scene.add("WaypointArrow");
    arrow.SetActive(false);

    // References, bound last.
    rm.racersSlider = racers;
    rm.lapSlider = laps;
    rm.difficultSlider = diff;
    rm.racerText = racerText;
    rm.lapText = lapText;
    rm.difficultText = diffText;
    rm.rewardText = rewardText;
    rm.countDownTimer = countdown;
    rm.detailsRaceUi = details;
    rm.triggerStartPanel = start;
    rm.triggerEndPanel = end;
    rm.coinSprite = coin;
    rm.diamondSprite = diamond;
    rm.rewardAdButton = ad.object();
    for (Slider* s : {&racers, &laps, &diff})
        s->onValueChanged.AddListener([&rm](float) { rm.SliderChanges(); });
    go.onClick.AddListener([&rm] { rm.StartLevel(); });
    close.onClick.AddListener([&rm] { rm.EndRaceComplete(); });
}

}  // namespace kavrel
