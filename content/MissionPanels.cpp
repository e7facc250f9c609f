// The missions of the city: drift zones on the drift lot, speed cameras across the roads, the
// water's recovery points along the shore, car deliveries between the delivery places, cargo
// runs between the far places with their police chase, the parking levels, and the list of
// long-term challenges.
#include "content/MissionPanels.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "catalogue/Catalogue.hpp"
#include "city/BarManager.hpp"
#include "city/CarMoverManager.hpp"
#include "city/ChallangeManager.hpp"
#include "city/Challanges.hpp"
#include "city/CityMap.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiTriggers.hpp"
#include "city/PoliceManager.hpp"
#include "content/CityCarModels.hpp"
#include "content/Widgets.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

using namespace widgets;

// The trigger volume of a mission place, or null after logging why the place is skipped.
Collider* TriggerOf(GameObject& place, std::string_view mission) {
    // A solid collider is refused just like a missing one, with the same logged reason. Callers
    // treat null as "skip this place" and carry on with the next.
    auto* c = place.get<Collider>();
    if (c && c->isTrigger) return c;
    MissionOff(std::string(mission) + " place \"" + place.name() + "\"", "it has no trigger volume");
    return nullptr;
}

// Gives each usable child of the map's drift group its trigger component. A zone that already has
// one is passed over before its volume is checked, so a second run adds no duplicates.
void FitDriftZones(Scene& scene) {
    GameObject* group = scene.findDeep(mapnames::kDriftZones);
    if (!group) {
        MissionOff("Drift zones", "the map has no \"" + std::string(mapnames::kDriftZones) + "\"");
        return;
    }
    for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject& zone = group->child(i);
        if (zone.get<MoeiTriggers>() || !TriggerOf(zone, "Drift zone")) continue;
        zone.add<MoeiTriggers>();
    }
}

// Works as FitDriftZones does: a map without the group is logged once, an unusable camera is
// skipped alone, and one fitted earlier is left as it is.
void FitSpeedCameras(Scene& scene) {
    GameObject* group = scene.findDeep(mapnames::kSpeedCameras);
    if (!group) {
        MissionOff("Speed cameras", "the map has no \"" + std::string(mapnames::kSpeedCameras) + "\"");
        return;
    }
    for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject& cam = group->child(i);
        if (cam.get<SpeedCamera>() || !TriggerOf(cam, "Speed camera")) continue;
        cam.add<SpeedCamera>();
    }
}

// Unlike the drift zones and cameras, the water is a single object, so one failed check ends the
// whole feature.
void FitWater(Scene& scene) {
    GameObject* water = scene.findDeep(mapnames::kWater);
    if (!water) {
        MissionOff("Water recovery", "the map has no \"" + std::string(mapnames::kWater) + "\"");
        return;
    }
    if (water->get<WaterTrigger>() || !TriggerOf(*water, "Water")) return;
    // Checked before the component is added, so a WaterTrigger made here has at least one point to
    // bring a car back to.
    GameObject* points = water->findChild(mapnames::kRecoveryPoints);
    if (!points || points->childCount() == 0) {
        MissionOff("Water recovery", "\"" + std::string(mapnames::kWater) + "\" has no recovery points");
        return;
    }
    auto& w = water->add<WaterTrigger>();
    for (size_t i = 0; i < points->childCount(); ++i) w.SpawnPoints.emplace_back(points->child(i));
}

// Hands the map's delivery places to the manager already in the scene. Without a manager it
// returns silently, as nobody would use the places; a missing group, in contrast, is logged.
void FitDeliveries(Scene& scene) {
    auto all = scene.findAll<CarMoverManager>(true);
    if (all.empty()) return;
    CarMoverManager* cm = all.front();
    GameObject* group = scene.findDeep(mapnames::kDeliveries);
    if (!group) {
        MissionOff("Deliveries", "the map has no \"" + std::string(mapnames::kDeliveries) + "\"");
        return;
    }
    // Emptied first, so that fitting the places again replaces the list and does not append to it.
    cm->shopCarSpawnPoint.clear();
    for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject& place = group->child(i);
        // Only the number of children is tested, not their names. A skipped place leaves no gap,
        // so positions in the list can differ from the child numbers in the map.
        if (place.childCount() < 4) {
            MissionOff("Delivery place \"" + place.name() + "\"", "it needs Place, Car, Start and End");
            continue;
        }
        cm->shopCarSpawnPoint.emplace_back(place);
    }
}

// Finds its manager as FitDeliveries does, but takes each child of the group as it stands: a cargo
// location needs no trigger volume or children of its own.
void FitCargo(Scene& scene) {
    auto all = scene.findAll<BarManager>(true);
    if (all.empty()) return;
    BarManager* bm = all.front();
    GameObject* group = scene.findDeep(mapnames::kCargoPlaces);
    if (!group) {
        MissionOff("Cargo runs", "the map has no \"" + std::string(mapnames::kCargoPlaces) + "\"");
        return;
    }
    bm->Locations.clear();
    for (size_t i = 0; i < group->childCount(); ++i) bm->Locations.emplace_back(group->child(i));
}

// Coins for one, two and three stars of each parking level; a map with more levels than rows
// repeats the last row.
constexpr int kParkingRewards[][3] = {{150, 250, 350}, {200, 300, 400}, {250, 350, 450}, {300, 400, 500}};

// Turns each complete level of the map into an entry of LevelElements and links its triggers to
// the Challanges manager. An incomplete level is logged and skipped, and the ones after it move up
// a number.
void FitParking(Scene& scene) {
    auto all = scene.findAll<Challanges>(true);
    if (all.empty()) return;
    Challanges* ch = all.front();
    GameObject* group = scene.findDeep(mapnames::kParking);
    if (!group) {
        MissionOff("Parking", "the map has no \"" + std::string(mapnames::kParking) + "\"");
        return;
    }
    ch->LevelElements.clear();
    for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject& level = group->child(i);
        GameObject* start = level.findChild("Start");
        GameObject* bay = level.findChild("Bay");
        // Front and Rear are looked for only inside a bay, so a front that is not null also proves
        // there is a bay, which the code below relies on when it dereferences it.
        GameObject* front = bay ? bay->findChild("Front") : nullptr;
        GameObject* rear = bay ? bay->findChild("Rear") : nullptr;
        // The null tests come first because TriggerOf needs an object. A part without a trigger
        // volume is logged there with its own reason, and then the level is logged as a whole.
        if (!start || !front || !rear || !TriggerOf(*start, "Parking start") ||
            !TriggerOf(*front, "Parking bay") || !TriggerOf(*rear, "Parking bay")) {
            MissionOff("Parking level \"" + level.name() + "\"",
                       "it needs a Start and a Bay with Front and Rear");
            continue;
        }
        ParkElements e;
        e.Point = *start;
        e.ParkTrigger = *bay;
        // The row follows the count of levels accepted so far, not the child number. Levels 0 to 3
        // take rows 0 to 3, and level 4 onwards stays on row 3 with 300, 400 and 500. If the map's
        // second level is skipped, its third takes row 1 with 200, 300 and 400.
        size_t row = std::min(ch->LevelElements.size(), std::size(kParkingRewards) - 1);
        e.reward_Star1 = kParkingRewards[row][0];
        e.reward_Star2 = kParkingRewards[row][1];
        e.reward_Star3 = kParkingRewards[row][2];
        // getOrAdd here and below lets the fitting run again on the same map: the components are
        // reused and only their links and numbers are set anew.
        start->getOrAdd<TriggerStartLevel>().Ch = *ch;
        auto& f = front->getOrAdd<ParkingMiniTrigger>();
        // The two ends of the bay share one component type and differ only by this name, so the
        // manager can tell the front of the car from the rear.
        f.TagName = "ParkFront";
        auto& r = rear->getOrAdd<ParkingMiniTrigger>();
        r.TagName = "ParkRear";
        auto& pm = bay->getOrAdd<ParkingManager>();
        // Read before the entry is pushed, so the id is the index this level is about to get.
        // Pushing first would make each id one too high.
        pm.levelId = static_cast<int>(ch->LevelElements.size());
        pm.Front = f;
        pm.Rear = r;
        pm.Ch = *ch;
        ch->LevelElements.push_back(std::move(e));
    }
    // Reached with an empty list when the group has no children or each of its levels was skipped;
    // the single levels have then been logged already.
    if (ch->LevelElements.empty()) MissionOff("Parking", "the map has no usable parking level");
}

// A marker of a mission: a trigger volume with a drawn ring the player drives into.
void MarkerPrefab(const std::string& name, std::function<void(GameObject&)> fit) {
    // The name and the fit function are copied into the builder, since it outlives this call. The
    // mission's component goes on the "Zone" child that holds the collider, not on the root.
    Resources::RegisterPrefab(name, [name, fit](GameObject& root) {
        root.setName(name);
        GameObject& zone = root.add("Zone");
        zone.layer = maplayer::Trigger;
        auto& box = zone.add<BoxCollider>();
        box.isTrigger = true;
        // Half the height of 3, so the box stands on the root's own level and reaches from 0 up to
        // 3 instead of sinking halfway into the road.
        box.center = Vector3{0, 1.5f, 0};
        box.size = Vector3{5, 3, 5};
        fit(zone);
        GameObject& ring = root.add("Ring");
        // The scale repeats the 5 by 5 footprint of the trigger box, so the drawn mark shows where
        // the trigger is. Change the two together.
        ring.transform().setLocalScale({5, 0.05f, 5});
        auto& r = ring.add<MeshRenderer>();
        r.mesh = Resources::Load<Mesh>("CityMeshes/Box");
        if (auto m = Resources::Load<Material>("CityMaterials/Marker")) r.sharedMaterials = {m};
    });
}

// Registers the markers first and the cars after the catalogue check, so a catalogue that did not
// read costs the mission cars but not the markers.
void RegisterMissionContent() {
    MarkerPrefab("StartTriggerCarMove", [](GameObject& z) { z.add<CarShopTrigger>(); });
    MarkerPrefab("EndTriggerCarMove", [](GameObject& z) { z.add<CarShopTrigger>(); });
    MarkerPrefab("BarStartTrigger", [](GameObject& z) { z.add<BarTrigger>(); });
    MarkerPrefab("BarEndTrigger", [](GameObject& z) { z.add<BarTrigger>(); });
    const CatalogueData& cat = Catalogue::Get();
    // The test for an empty car list also protects the remainders below, which divide by the
    // number of cars.
    if (!cat.ok || cat.Cars.empty()) return;
    // One copy of the catalogue is shared by all the car builders below and lives as long as any
    // of them does.
    auto shared = std::make_shared<const CatalogueData>(cat);
    for (int i = 0; i < CarMoverManager::kCustomerCars; ++i) {
        // Wraps around a short catalogue: with 3 cars, customer car 3 uses entry 0 again and car 4
        // uses entry 1.
        int index = i % static_cast<int>(shared->Cars.size());
        Resources::RegisterPrefab("CarShopCars/" + std::to_string(i), [shared, index](GameObject& root) {
            BuildCityCarModel(root, *shared, index, CityCarKind::Parked);
        });
    }
    // The police cars are the first two catalogue entries, or the same entry twice when there is
    // only one. They are built as computer-driven cars, where the customers' cars above are parked
    // ones.
    for (int i = 0; i < 2; ++i) {
        int index = i % static_cast<int>(shared->Cars.size());
        Resources::RegisterPrefab("PoliceCars/" + std::to_string(i), [shared, index](GameObject& root) {
            BuildCityCarModel(root, *shared, index, CityCarKind::Computer);
            root.setTag("Police");
            root.add<policeComponen>();
        });
    }
}

// Returns the button it was given, so a button can be made, bound and kept in a single expression,
// as the challenge rows do.
Button& Bind(Button& b, std::function<void()> fn) {
    b.onClick.AddListener(std::move(fn));
    return b;
}

// The coin beside a running reward, at the panel's right end.
void CoinIcon(GameObject& panel) {
    auto& icon = UiObject(panel, "CoinIcon", {0.74f, 0.15f}, {0.96f, 0.85f}).add<Image>();
    icon.sprite = CoinSprite();
    icon.preserveAspect = true;
    icon.raycastTarget = false;
}

// A result panel's bonus for watching an ad; hidden until the city's ads have one to show.
void AdBonusButton(GameObject& panel, const char* name) {
    MakeButton(panel, name, {0.72f, 0.05f}, {0.95f, 0.28f}, "×۲", 24).object().SetActive(false);
}

void BuildDeliveryPanels(CarMoverManager& cm, GameObject& canvas) {
    GameObject& start = Panel(canvas, "CarShopStartPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(start, "Title", {0.05f, 0.75f}, {0.95f, 0.95f}, "جابجایی خودرو", 30);
    Label(start, "SpeedLimit", {0.05f, 0.52f}, {0.95f, 0.72f}, "", 26);
    Label(start, "Reward", {0.05f, 0.3f}, {0.95f, 0.5f}, "", 26);
    Bind(MakeButton(start, "CarShopStart", {0.3f, 0.05f}, {0.7f, 0.25f}, "شروع", 28),
         [&cm] { cm.StartLevel(); });
    start.SetActive(false);
    GameObject& end = Panel(canvas, "CarShopEndPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(end, "Title", {0.05f, 0.7f}, {0.95f, 0.95f}, "خودرو تحویل شد", 30);
    Label(end, "Received", {0.05f, 0.4f}, {0.95f, 0.65f}, "", 26);
    Bind(MakeButton(end, "CarShopCollect", {0.3f, 0.05f}, {0.7f, 0.3f}, "دریافت", 28),
         [&cm] { cm.FinishLevel(); });
    AdBonusButton(end, "CarShopAdBonus");
    end.SetActive(false);
    GameObject& fail = Panel(canvas, "CarShopFailPanel", {0.3f, 0.35f}, {0.7f, 0.55f}, kWindow);
    Label(fail, "Text", {0.05f, 0.1f}, {0.95f, 0.9f}, "پاداش تمام شد؛ ماموریت شکست خورد", 26);
    fail.SetActive(false);
    GameObject& speed = Panel(canvas, "CarShopSpeedLimit", {0.4f, 0.7f}, {0.6f, 0.8f}, kPanel);
    Label(speed, "Limit", {0, 0}, {1, 1}, "", 28);
    speed.SetActive(false);
    GameObject& reward = Panel(canvas, "CarShopRewardPanel", {0.02f, 0.7f}, {0.18f, 0.8f}, kPanel);
    Text& rewardText = Number(reward, "CarShopReward", {0.04f, 0}, {0.7f, 1}, 28);
    CoinIcon(reward);
    reward.SetActive(false);
    cm.startPanel = start;
    cm.endPanel = end;
    cm.failPanel = fail;
    cm.errorSpeedLimit = speed;
    cm.rewardText = rewardText;
}

void BuildParkingPanels(Challanges& ch, GameObject& canvas) {
    GameObject& end = Panel(canvas, "ParkingEndWindow", {0.3f, 0.25f}, {0.7f, 0.65f}, kWindow);
    Label(end, "Title", {0.05f, 0.78f}, {0.95f, 0.95f}, "پارک کامل شد", 30);
    GameObject* stars[3];
    for (int i = 0; i < 3; ++i) {
        float x = 0.2f + 0.2f * static_cast<float>(i);
        stars[i] =
            &Label(end, "Star" + std::to_string(i + 1), {x, 0.55f}, {x + 0.2f, 0.75f}, "★", 40).object();
    }
    Text& prize = Number(end, "ParkingPrize", {0.3f, 0.35f}, {0.55f, 0.52f}, 30);
    auto& prizeIcon = UiObject(end, "ParkingPrizeIcon", {0.57f, 0.35f}, {0.67f, 0.52f}).add<Image>();
    prizeIcon.sprite = CoinSprite();
    prizeIcon.preserveAspect = true;
    Bind(MakeButton(end, "ParkingCollect", {0.3f, 0.05f}, {0.7f, 0.28f}, "دریافت", 28),
         [&ch] { ch.CompleteLevel(); });
    AdBonusButton(end, "ParkingAdBonus");
    end.SetActive(false);
    GameObject& fail = Panel(canvas, "ParkingFailWindow", {0.3f, 0.3f}, {0.7f, 0.6f}, kWindow);
    Label(fail, "Text", {0.05f, 0.45f}, {0.95f, 0.9f}, "خودرو بیش از حد آسیب دید", 26);
    Bind(MakeButton(fail, "ParkingContinue", {0.3f, 0.05f}, {0.7f, 0.35f}, "ادامه", 28),
         [&ch] { ch.FailLevelContniue(); });
    fail.SetActive(false);
    GameObject& bar = Panel(canvas, "ParkingProgress", {0.35f, 0.78f}, {0.65f, 0.82f}, kPanel);
    auto& fill = UiObject(bar, "ParkingFill", {0, 0}, {1, 1}).add<Image>();
    fill.type = Image::Type::Filled;
    fill.fillOrigin = 1;
    fill.color = kGood;
    fill.setFillAmount(0);
    bar.SetActive(false);
    ch.EndWindow = end;
    ch.Star1 = *stars[0];
    ch.Star2 = *stars[1];
    ch.Star3 = *stars[2];
    ch.reward_Coin = prize;
    ch.coinDiamImage = prizeIcon;
    ch.coin = CoinSprite();
    ch.diamond = DiamondSprite();
    ch.FailWindow = fail;
    ch.filParent = bar;
    ch.fil1 = fill;
}

// The challenge list: what each asks and pays. The twelfth counts the others completed.
struct ChallengeRow {
    // The title and the counts key are plain pointers, so the table has to use text that lives as
    // long as the program, such as literals.
    const char* title;
    // The reward is in coins, and steps is how many times the counted thing must happen.
    int reward, steps;
    // The kind of event that moves the challenge on. Several rows may share a key: "delivery"
    // stands in both the 5-step and the 20-step row.
    const char* counts;
};
// A row's position is its identity: the list's row i, GiveReward(i) and the manager's entry i all
// mean the same challenge. Moving a row here moves all three.
constexpr ChallengeRow kChallenges[] = {
    {"۵ خودرو را جابجا کن", 500, 5, "delivery"},           {"۵ بار را به مقصد برسان", 800, 5, "cargo"},
    {"۵ پارک کامل انجام بده", 500, 5, "parking"},          {"۲۰ بار از دوربین سرعت رد شو", 400, 20, "camera"},
    {"۲۰ دریفت مویی انجام بده", 600, 20, "drift"},         {"۲۰ خودرو را جابجا کن", 2000, 20, "delivery"},
    {"۲۰ بار را به مقصد برسان", 3000, 20, "cargo"},        {"۲۰ پارک کامل انجام بده", 2000, 20, "parking"},
    {"۱۰۰ بار از دوربین سرعت رد شو", 1500, 100, "camera"}, {"۱۰۰ دریفت مویی انجام بده", 2500, 100, "drift"},
    {"۵۰ بار از پلیس فرار کن", 3000, 50, "police"},        {"۱۰ چالش را کامل کن", 5000, 10, ""},
};

void BuildChallengeList(Scene& scene, GameObject& canvas) {
    // Under the city's top row, which stays in sight.
    GameObject& window = Panel(canvas, "Challange_Window", {0.15f, 0.03f}, {0.85f, 0.86f}, kWindow);
    Label(window, "Title", {0.05f, 0.9f}, {0.95f, 0.99f}, "چالش ها", 30);
    GameObject& rows = UiObject(window, "Challange_Content_UI", {0.03f, 0.12f}, {0.97f, 0.89f});
    const int n = static_cast<int>(std::size(kChallenges));
    for (int i = 0; i < n; ++i) {
        float top = 1 - static_cast<float>(i) / static_cast<float>(n),
              bottom = top - 1.0f / static_cast<float>(n);
        GameObject& row = UiObject(rows, "Row" + std::to_string(i), {0, bottom}, {1, top});
        Label(row, "Title", {0.45f, 0}, {0.97f, 1}, "", 20, TextAnchor::MiddleRight);
        // Steps done of all, as digits over a bar.
        GameObject& track = Panel(row, "ProgressBar", {0.25f, 0.12f}, {0.43f, 0.32f}, Color(1, 1, 1, 0.15f));
        auto& fill = UiObject(track, "ProgressFill", {0, 0}, {1, 1}).add<Image>();
        fill.type = Image::Type::Filled;
        fill.fillOrigin = 1;  // from the right, as the screen reads
        fill.color = kGood;
        fill.raycastTarget = false;
        fill.setFillAmount(0);
        Label(row, "Progress", {0.25f, 0.34f}, {0.43f, 1}, "", 18).keepLatinDigits = false;
        Button& give = Bind(MakeButton(row, "GiveCoins", {0, 0.05f}, {0.22f, 0.95f}, "", 20), [i] {
            if (ChallangeManager::instance) ChallangeManager::instance->GiveReward(i);
        });
        // The reward is coins: their icon at the button's right end.
        auto& icon = UiObject(give.object(), "Icon", {0.8f, 0.15f}, {0.96f, 0.85f}).add<Image>();
        icon.sprite = CoinSprite();
        icon.preserveAspect = true;
        icon.raycastTarget = false;
    }
    Bind(MakeButton(window, "ChallangeClose", {0.35f, 0.02f}, {0.65f, 0.1f}, "بستن", 24), [] {
        if (ChallangeManager::instance) ChallangeManager::instance->Active(false);
    });
    window.SetActive(false);
    GameObject* hud = canvas.findChild("Hud");
    // In the top row, after the air suspension's slot (the music player sits in the left column).
    Bind(MakeButton(hud ? *hud : canvas, "ChallangeButton", {0.32f, 0.88f}, {0.4f, 0.98f}, "چالش", 22), [] {
        if (ChallangeManager::instance) ChallangeManager::instance->Active(true);
    });
    // The list outlives the scene; a later city visit keeps the first one.
    if (ChallangeManager::instance) return;
    auto& cm = scene.add("ChallangeManager").add<ChallangeManager>();
    for (const ChallengeRow& r : kChallenges)
        cm.Challange.push_back({r.title, r.reward, false, false, 0, r.steps, r.counts});
}

void BuildCargoPanels(BarManager& bm, PoliceManager& police, GameObject& canvas) {
    GameObject& start = Panel(canvas, "BarStartPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(start, "Title", {0.14f, 0.72f}, {0.86f, 0.95f}, "حمل بار", 30);
    Label(start, "Distance", {0.05f, 0.42f}, {0.95f, 0.68f}, "", 26);
    Bind(MakeButton(start, "BarStart", {0.3f, 0.05f}, {0.7f, 0.3f}, "شروع", 28),
         [&bm] { bm.PlayerSetStart(); });
    // The offer can be turned down: a touch player has no Escape key.
    Button& decline = MakeButton(start, "BarStartClose", {0.02f, 0.78f}, {0.12f, 0.96f}, "✕", 22);
    decline.cancel = true;
    Bind(decline, [&bm] { bm.HideStartMenu(); });
    start.SetActive(false);
    GameObject& end = Panel(canvas, "BarEndPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(end, "Title", {0.05f, 0.7f}, {0.95f, 0.95f}, "بار رسید", 30);
    Label(end, "Received", {0.05f, 0.4f}, {0.95f, 0.65f}, "", 26);
    Bind(MakeButton(end, "BarCollect", {0.3f, 0.05f}, {0.7f, 0.3f}, "دریافت", 28),
         [&bm] { bm.HideEndMenu(); });
    AdBonusButton(end, "BarAdBonus");
    end.SetActive(false);
    GameObject& timer = Panel(canvas, "BarTimerWindow", {0.02f, 0.58f}, {0.18f, 0.68f}, kPanel);
    Number(timer, "BarReward", {0.04f, 0}, {0.7f, 1}, 28);
    CoinIcon(timer);
    timer.SetActive(false);
    // Empty, and so unseen, until the police give chase.
    GameObject& meter = UiObject(canvas, "WantedMeter", {0.42f, 0.85f}, {0.64f, 0.89f});
    auto& fillImage = UiObject(meter, "WantedFill", {0, 0}, {1, 1}).add<Image>();
    fillImage.type = Image::Type::Filled;
    fillImage.fillOrigin = 1;
    fillImage.color = kDanger;
    fillImage.setFillAmount(0);
    GameObject& wanted = Panel(canvas, "WantedText", {0.3f, 0.45f}, {0.7f, 0.55f}, kPanel);
    Label(wanted, "Text", {0, 0}, {1, 1}, "پلیس شما را گرفت", 30);
    wanted.SetActive(false);
    bm.StartPanel = start;
    bm.EndPanel = end;
    bm.TimerWindow = timer;
    bm.StartBarTrigger = Resources::Load<Prefab>("BarStartTrigger");
    bm.EndBarTrigger = Resources::Load<Prefab>("BarEndTrigger");
    for (int i = 0; i < 2; ++i)
        if (auto p = Resources::Load<Prefab>("PoliceCars/" + std::to_string(i))) bm.CarPolice.push_back(p);
    police.PoliceFillers.emplace_back(fillImage);
    police.WantedText = wanted;
    police.bar = bm;
}

}  // namespace

// The last three steps look up their managers in the scene and do nothing when they are absent;
// the first three need only the map's objects.
void FitMissionPlaces(Scene& scene) {
    FitDriftZones(scene);
    FitSpeedCameras(scene);
    FitWater(scene);
    FitDeliveries(scene);
    FitCargo(scene);
    FitParking(scene);
}

// The order matters. The prefabs come first because the cargo panels load them, the managers are
// added next, and the mission places are fitted last because that step searches the scene for
// those managers.
void BuildCityMissions(Scene& scene, GameObject& controller, GameObject& canvas) {
    RegisterMissionContent();
    RegisterMissionCommand();
    BuildDeliveryPanels(controller.add<CarMoverManager>(), canvas);
    // C++ does not fix which of the two arguments is evaluated first, so neither manager may count
    // on the other being on the controller when it is added. They are linked inside the call, once
    // both exist.
    BuildCargoPanels(controller.add<BarManager>(), controller.add<PoliceManager>(), canvas);
    BuildParkingPanels(controller.add<Challanges>(), canvas);
    BuildChallengeList(scene, canvas);
    FitMissionPlaces(scene);
}

}  // namespace kavrel
