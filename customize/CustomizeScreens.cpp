#include "customize/CustomizeScreens.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "car/CarGarage.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "customize/CustomizeManager.hpp"
#include "customize/UpgradeManager.hpp"
#include "garage/GarageHooks.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

CustomizeManager* Customize(GameObject& garage) {
    return garage.get<CustomizeManager>();
}

UpgradeManager* Upgrade(GameObject& garage) {
    return garage.get<UpgradeManager>();
}

// `pick NAME RRGGBBAA`: a player's pick on a colour picker, as a drag on it would end.
std::string Pick(Engine&, std::string_view rest) {
    auto [name, hex] = Automation::SplitLine(rest);
    if (name.empty() || hex.size() != 8 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return "error: pick NAME RRGGBBAA";
    GameObject* o = Automation::Find(name);
    auto* picker = o ? o->get<ColorPicker>() : nullptr;
    if (!picker) return "error: no colour picker " + name;
    unsigned long v = std::stoul(hex, nullptr, 16);
    Color32 c{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
              static_cast<uint8_t>(v)};
    UiResult r = picker->Pick(c.ToColor());
    return r.ok() ? "ok " + hex : "error: " + std::string(r.reason());
}

}  // namespace

void RegisterCustomizeScreens() {
    CustomizeScreens screens;
    screens.SyncMyCar = [](GameObject& g) {
        CustomizeManager* cm = Customize(g);
        if (cm) cm->SyncMyCar();
        return cm != nullptr;
    };
    screens.EnterMainMenu = [](GameObject& g) {
        if (auto* cm = Customize(g)) cm->EnterMainMenu();
    };
    screens.EnterCustomize = [](GameObject& g) {
        if (auto* cm = Customize(g)) cm->EnterCustomize();
    };
    screens.SetCurrentCar = [](GameObject& g, CarGarage* car) {
        if (auto* cm = Customize(g)) cm->myCar = car ? Ref<CarGarage>(*car) : Ref<CarGarage>();
    };
    screens.SetPoliceLights = [](GameObject& g, const std::vector<GameObject*>& bars) {
        if (auto* cm = Customize(g)) {
            cm->allPoliceLights.clear();
            for (GameObject* b : bars) cm->allPoliceLights.emplace_back(*b);
        }
    };
    screens.SyncCarInfos = [](GameObject& g) {
        if (auto* um = Upgrade(g)) um->SyncCarInfos();
    };
    screens.EnterUpgrade = [](GameObject& g) {
        if (auto* um = Upgrade(g)) um->EnterUpgrade();
    };
    screens.HideUpgradeWindow = [](GameObject& g) {
        if (auto* um = Upgrade(g)) um->HideUpgradeWindow();
    };
    screens.StartBodyKitScreen = [](GameObject& g) {
        if (auto* kit = g.get<CustomizeCustomCars>()) kit->StartCode();
    };
    GarageHooks::Install(std::move(screens));

    CarGarage::hotSpotPressed = [](GameObject& g, std::string_view spot) {
        if (auto* cm = Customize(g)) cm->HotSpot(spot);
    };
    if (!Automation::HasCommand("pick")) Automation::AddCommand("pick", Pick);
}

}  // namespace kavrel
