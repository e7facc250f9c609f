// The missions of the city: drift zones on the drift lot.
#include "content/MissionPanels.hpp"

#include <string>

#include "city/CityMap.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiTriggers.hpp"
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

}  // namespace

void FitMissionPlaces(Scene& scene) {
    FitDriftZones(scene);
}

void BuildCityMissions(Scene& scene, GameObject& controller, GameObject& canvas) {
    (void)controller;
    (void)canvas;
    FitMissionPlaces(scene);
}

}  // namespace kavrel
