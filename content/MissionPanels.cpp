// The missions of the city: drift zones on the drift lot, speed cameras across the roads, the
// water's recovery points along the shore.
#include "content/MissionPanels.hpp"

#include <string>

#include "city/CityMap.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiTriggers.hpp"
#include "city/PoliceManager.hpp"
#include "content/Widgets.hpp"
#include "platform/Physics.hpp"
#include "platform/Scene.hpp"

namespace kavrel {

namespace {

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

}  // namespace

void FitMissionPlaces(Scene& scene) {
    FitDriftZones(scene);
    FitSpeedCameras(scene);
    FitWater(scene);
}

void BuildCityMissions(Scene& scene, GameObject& controller, GameObject& canvas) {
    (void)controller;
    (void)canvas;
    FitMissionPlaces(scene);
}

}  // namespace kavrel
