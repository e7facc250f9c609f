#include "customize/CustomizeScreens.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "car/CarEvents.hpp"
#include "car/CarGarage.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "customize/CustomizeManager.hpp"
#include "customize/UpgradeManager.hpp"
#include "garage/GarageEvents.hpp"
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
    // Checked before std::stoul runs, because that throws when it finds no number and otherwise
    // stops quietly at the first character that is not a digit.
    if (name.empty() || hex.size() != 8 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return "error: pick NAME RRGGBBAA";
    GameObject* o = Automation::Find(name);
    auto* picker = o ? o->get<ColorPicker>() : nullptr;
    if (!picker) return "error: no colour picker " + name;
    unsigned long v = std::stoul(hex, nullptr, 16);
    // Red is the top byte and alpha the lowest; each cast keeps the low eight bits of its shift.
    // FF8000C0 gives 255, 128, 0, 192.
    Color32 c{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
              static_cast<uint8_t>(v)};
    UiResult r = picker->Pick(c.ToColor());
    return r.ok() ? "ok " + hex : "error: " + std::string(r.reason());
}

}  // namespace

void RegisterCustomizeScreens() {
    // What the screens do when the hub shows a car; registered once however often the game's
    // content is registered.
    static int listener = 0;
    GarageEvents::carShown.RemoveListener(listener);
    listener = GarageEvents::carShown.AddListener([](const CarShown& e) {
        CustomizeManager* cm = Customize(e.garage);
        UpgradeManager* um = Upgrade(e.garage);
        switch (e.moment) {
            case CarShown::Moment::Dressed:
                if (cm) {
                    cm->myCar = e.model ? Ref<CarGarage>(*e.model) : Ref<CarGarage>();
                    if (e.policeBars) {
                        cm->allPoliceLights.clear();
                        for (GameObject* b : *e.policeBars) cm->allPoliceLights.emplace_back(*b);
                    }
                }
                if (um) um->SyncCarInfos();
                if (auto* kit = e.garage.get<CustomizeCustomCars>()) kit->StartCode();
                break;
            case CarShown::Moment::PickedUp:
                if (cm && e.model) cm->myCar = *e.model;
                break;
            case CarShown::Moment::Details:
                if (um) um->SyncCarInfos();
                break;
            case CarShown::Moment::BackToHub:
                if (um) um->HideUpgradeWindow();
                if (cm) cm->EnterMainMenu();
                break;
        }
    });

    static int hotSpots = 0;
    CarEvents::hotSpotPressed.RemoveListener(hotSpots);
    hotSpots = CarEvents::hotSpotPressed.AddListener([](const HotSpotPressed& e) {
        if (auto* cm = Customize(e.garage)) cm->HotSpot(e.spot);
    });
    if (!Automation::HasCommand("pick")) Automation::AddCommand("pick", Pick);
}

}  // namespace kavrel
