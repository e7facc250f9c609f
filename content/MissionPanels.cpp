// The missions of the city: drift zones on the drift lot, speed cameras across the roads, the
// water's recovery points along the shore, car deliveries between the delivery places, cargo
// runs between the far places with their police chase.
#include "content/MissionPanels.hpp"

#include <functional>
#include <memory>
#include <string>

#include "city/BarManager.hpp"
#include "city/CarMoverManager.hpp"
#include "city/CityMap.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiTriggers.hpp"
#include "city/PoliceManager.hpp"
#include "content/CityCarModels.hpp"
#include "content/Widgets.hpp"
#include "garage/Catalogue.hpp"
#include "platform/Physics.hpp"
#include "platform/Render.hpp"
#include "platform/Resources.hpp"
#include "platform/Scene.hpp"

namespace kavrel {

namespace {

using namespace widgets;

// The trigger volume of a mission place, or null after logging why the place is skipped.
Collider* TriggerOf(GameObject& place, std::string_view mission) {
    auto* c = place.get<Collider>();
    if (c && c->isTrigger) return c;
    MissionOff(std::string(mission) + " place \"" + place.name() + "\"", "it has no trigger volume");
    return nullptr;
}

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

void FitWater(Scene& scene) {
    GameObject* water = scene.findDeep(mapnames::kWater);
    if (!water) {
        MissionOff("Water recovery", "the map has no \"" + std::string(mapnames::kWater) + "\"");
        return;
    }
    if (water->get<WaterTrigger>() || !TriggerOf(*water, "Water")) return;
    GameObject* points = water->findChild(mapnames::kRecoveryPoints);
    if (!points || points->childCount() == 0) {
        MissionOff("Water recovery", "\"" + std::string(mapnames::kWater) + "\" has no recovery points");
        return;
    }
    auto& w = water->add<WaterTrigger>();
    for (size_t i = 0; i < points->childCount(); ++i) w.SpawnPoints.emplace_back(points->child(i));
}

void FitDeliveries(Scene& scene) {
    auto all = scene.findAll<CarMoverManager>(true);
    if (all.empty()) return;
    CarMoverManager* cm = all.front();
    GameObject* group = scene.findDeep(mapnames::kDeliveries);
    if (!group) {
        MissionOff("Deliveries", "the map has no \"" + std::string(mapnames::kDeliveries) + "\"");
        return;
    }
    cm->shopCarSpawnPoint.clear();
    for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject& place = group->child(i);
        if (place.childCount() < 4) {
            MissionOff("Delivery place \"" + place.name() + "\"", "it needs Place, Car, Start and End");
            continue;
        }
        cm->shopCarSpawnPoint.emplace_back(place);
    }
}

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

// A marker of a mission: a trigger volume with a drawn ring the player drives into.
void MarkerPrefab(const std::string& name, std::function<void(GameObject&)> fit) {
    Resources::RegisterPrefab(name, [name, fit](GameObject& root) {
        root.setName(name);
        GameObject& zone = root.add("Zone");
        zone.layer = maplayer::Trigger;
        auto& box = zone.add<BoxCollider>();
        box.isTrigger = true;
        box.center = Vector3{0, 1.5f, 0};
        box.size = Vector3{5, 3, 5};
        fit(zone);
        GameObject& ring = root.add("Ring");
        ring.transform().setLocalScale({5, 0.05f, 5});
        auto& r = ring.add<MeshRenderer>();
        r.mesh = Resources::Load<Mesh>("CityMeshes/Box");
        if (auto m = Resources::Load<Material>("CityMaterials/Marker")) r.sharedMaterials = {m};
    });
}

void RegisterMissionContent() {
    MarkerPrefab("StartTriggerCarMove", [](GameObject& z) { z.add<CarShopTrigger>(); });
    MarkerPrefab("EndTriggerCarMove", [](GameObject& z) { z.add<CarShopTrigger>(); });
    MarkerPrefab("BarStartTrigger", [](GameObject& z) { z.add<BarTrigger>(); });
    MarkerPrefab("BarEndTrigger", [](GameObject& z) { z.add<BarTrigger>(); });
    const CatalogueData& cat = Catalogue::Get();
    if (!cat.ok || cat.Cars.empty()) return;
    auto shared = std::make_shared<const CatalogueData>(cat);
    for (int i = 0; i < CarMoverManager::kCustomerCars; ++i) {
        int index = i % static_cast<int>(shared->Cars.size());
        Resources::RegisterPrefab("CarShopCars/" + std::to_string(i), [shared, index](GameObject& root) {
            BuildCityCarModel(root, *shared, index, CityCarKind::Parked);
        });
    }
    for (int i = 0; i < 2; ++i) {
        int index = i % static_cast<int>(shared->Cars.size());
        Resources::RegisterPrefab("PoliceCars/" + std::to_string(i), [shared, index](GameObject& root) {
            BuildCityCarModel(root, *shared, index, CityCarKind::Computer);
            root.setTag("Police");
            root.add<policeComponen>();
        });
    }
}

Button& Bind(Button& b, std::function<void()> fn) {
    b.onClick.AddListener(std::move(fn));
    return b;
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
    end.SetActive(false);
    GameObject& fail = Panel(canvas, "CarShopFailPanel", {0.3f, 0.35f}, {0.7f, 0.55f}, kWindow);
    Label(fail, "Text", {0.05f, 0.1f}, {0.95f, 0.9f}, "پاداش تمام شد؛ ماموریت شکست خورد", 26);
    fail.SetActive(false);
    GameObject& speed = Panel(canvas, "CarShopSpeedLimit", {0.4f, 0.7f}, {0.6f, 0.8f}, kPanel);
    Label(speed, "Limit", {0, 0}, {1, 1}, "", 28);
    speed.SetActive(false);
    GameObject& reward = Panel(canvas, "CarShopRewardPanel", {0.02f, 0.7f}, {0.18f, 0.8f}, kPanel);
    Text& rewardText = Number(reward, "CarShopReward", {0, 0}, {1, 1}, 28);
    reward.SetActive(false);
    cm.startPanel = start;
    cm.endPanel = end;
    cm.failPanel = fail;
    cm.errorSpeedLimit = speed;
    cm.rewardText = rewardText;
}

void BuildCargoPanels(BarManager& bm, PoliceManager& police, GameObject& canvas) {
    GameObject& start = Panel(canvas, "BarStartPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(start, "Title", {0.05f, 0.72f}, {0.95f, 0.95f}, "حمل بار", 30);
    Label(start, "Distance", {0.05f, 0.42f}, {0.95f, 0.68f}, "", 26);
    Bind(MakeButton(start, "BarStart", {0.3f, 0.05f}, {0.7f, 0.3f}, "شروع", 28),
         [&bm] { bm.PlayerSetStart(); });
    start.SetActive(false);
    GameObject& end = Panel(canvas, "BarEndPanel", {0.3f, 0.25f}, {0.7f, 0.6f}, kWindow);
    Label(end, "Title", {0.05f, 0.7f}, {0.95f, 0.95f}, "بار رسید", 30);
    Label(end, "Received", {0.05f, 0.4f}, {0.95f, 0.65f}, "", 26);
    Bind(MakeButton(end, "BarCollect", {0.3f, 0.05f}, {0.7f, 0.3f}, "دریافت", 28),
         [&bm] { bm.HideEndMenu(); });
    end.SetActive(false);
    GameObject& timer = Panel(canvas, "BarTimerWindow", {0.02f, 0.58f}, {0.18f, 0.68f}, kPanel);
    Number(timer, "BarReward", {0, 0}, {1, 1}, 28);
    timer.SetActive(false);
    GameObject& meter = UiObject(canvas, "WantedMeter", {0.4f, 0.86f}, {0.6f, 0.9f});
    auto& fillImage = UiObject(meter, "WantedFill", {0, 0}, {1, 1}).add<Image>();
    fillImage.type = Image::Type::Filled;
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

void FitMissionPlaces(Scene& scene) {
    FitDriftZones(scene);
    FitSpeedCameras(scene);
    FitWater(scene);
    FitDeliveries(scene);
    FitCargo(scene);
}

void BuildCityMissions(Scene& scene, GameObject& controller, GameObject& canvas) {
    RegisterMissionContent();
    BuildDeliveryPanels(controller.add<CarMoverManager>(), canvas);
    BuildCargoPanels(controller.add<BarManager>(), controller.add<PoliceManager>(), canvas);
    FitMissionPlaces(scene);
}

}  // namespace kavrel
