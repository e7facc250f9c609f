// The console's `mission`: the missions' state in one line, and `mission goto PLACE` to set the
// car the player drives down at a mission's marker, at rest, so scripts reach the markers
// without driving across the city.
#include <string>

#include "city/BarManager.hpp"
#include "city/CarMoverManager.hpp"
#include "city/Challanges.hpp"
#include "city/MissionCommon.hpp"
#include "city/PoliceManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

namespace {

// Each manager that has an instance adds its own part, so an empty string means none of the four
// was found, and that becomes the error line. The running state is tested before the spawned
// marker: a delivery that is under way reads "driving" even while its offer still exists.
std::string Status() {
    std::string s;
    if (CarMoverManager* cm = CarMoverManager::instance.get())
        s += "delivery " +
             std::string(cm->inLevel          ? "driving"
                         : cm->carShopSpawned ? "offer"
                                              : "none") +
             " reward=" + std::to_string(cm->rewardCoins) + " limit=" + std::to_string(cm->maxSpeedLimited);
    if (BarManager* bm = BarManager::instance.get())
        s += "; cargo " +
             std::string(bm->inLevel               ? "running"
                         : bm->startTriggerSpawned ? "offer"
                                                   : "none") +
             " reward=" + std::to_string(bm->CoinWin);
    if (PoliceManager* pm = PoliceManager::instance.get())
        s += "; police " + std::string(pm->inLevel ? "chasing" : "off") +
             " wanted=" + std::to_string(pm->timeFiller);
    if (Challanges* ch = Challanges::instance.get())
        s += "; parking level=" + std::to_string(ch->Level) + (ch->inLevel ? " parking" : " waiting") +
             " damage=" + std::to_string(ch->DamageCount);
    return s.empty() ? "error: no city missions here" : s;
}

// Looks the marker up afresh on each call, since markers come and go with the missions. An unknown
// name, an absent manager and an unset marker all end as null, which Mission reports with one
// message.
GameObject* Place(std::string_view name) {
    CarMoverManager* cm = CarMoverManager::instance.get();
    BarManager* bm = BarManager::instance.get();
    Challanges* ch = Challanges::instance.get();
    if (name == "delivery" && cm) return cm->triggerStartLevel.get();
    if (name == "delivery-end" && cm) return cm->triggerEndLevel.get();
    if (name == "cargo" && bm) return bm->startTriggerSpawned.get();
    if (name == "cargo-end" && bm) return bm->endTriggerSpawned.get();
    // The cast also covers a negative Level: it becomes a huge unsigned number and fails the
    // bound, so the index below stays inside LevelElements.
    if (ch && !ch->LevelElements.empty() && static_cast<size_t>(ch->Level) < ch->LevelElements.size()) {
        const ParkElements& e = ch->LevelElements[static_cast<size_t>(ch->Level)];
        if (name == "parking") return e.Point.get();
        if (name == "parking-bay") return e.ParkTrigger.get();
    }
    return nullptr;
}

// Nothing after the command word means a status request. Otherwise the first word must be "goto"
// and the remainder is the place, so "goto cargo-end" asks Place for "cargo-end".
std::string Mission(Engine&, std::string_view rest) {
    if (rest.empty()) return Status();
    auto [verb, what] = Automation::SplitLine(rest);
    if (verb != "goto")
        return "error: mission [goto delivery|delivery-end|cargo|cargo-end|parking|parking-bay]";
    GameObject* at = Place(what);
    if (!at) return "error: no " + std::string(what) + " marker now";
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return "error: no player car";
    Vector3 p = at->transform().position();
    // The car is set down 0.6 above the marker's own height, so a marker at y 10 gives 10.6; it
    // takes the marker's rotation as it is.
    p.y += 0.6f;
    SetCarDown(car->object(), p, at->transform().rotation());
    return "ok " + std::string(what);
}

}  // namespace

void RegisterMissionCommand() {
    Automation::AddCommand("mission", Mission);
}

}  // namespace kavrel
