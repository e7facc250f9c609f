#include "garage/InputBindingRows.hpp"

#include "kits/vehicle/PlayerDriver.hpp"
#include "platform/core/Time.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "playerdata/InputBindings.hpp"

namespace kavrel {

namespace {
constexpr const char* kWaiting = "کلید را بزنید ...";  // press a key
}

const std::vector<std::pair<std::string, std::string>>& InputBindingRows::Titles() {
    // Tilt is the device's lean, not a key: it has no row.
    static const std::vector<std::pair<std::string, std::string>> titles = {
        {"Throttle", "گاز"},
        {"Brake", "ترمز"},
        {"SteerLeft", "فرمان به چپ"},
        {"SteerRight", "فرمان به راست"},
        {"Handbrake", "ترمز دستی"},
        {"Nitro", "نیترو"},
        {"Smoker", "دودزا"},
        {"Horn", "بوق"},
        {"Neon", "نئون"},
        {"LowBeam", "نور پایین"},
        {"HighBeam", "نور بالا"},
        {"LightChain", "چراغ‌ها"},
        {"FogLights", "مه‌شکن"},
        {"IndicatorLeft", "راهنمای چپ"},
        {"IndicatorRight", "راهنمای راست"},
        {"Hazard", "فلاشر"},
        {"EngineSwitch", "روشن و خاموش"},
        {"GearUp", "دنده بالا"},
        {"GearDown", "دنده پایین"},
        {"Pause", "توقف"},
    };
    return titles;
}

void InputBindingRows::Awake() {
    ApplyStoredBindings();
}

void InputBindingRows::OnEnable() {
    listening_.clear();
    Refresh();
}

void InputBindingRows::OnDisable() {
    listening_.clear();
}

void InputBindingRows::Refresh() {
    DefinePlayerActions();
    for (Row& r : rows) {
        if (!r.keys) continue;
        if (r.action == listening_) {
            r.keys->text = kWaiting;
            continue;
        }
        std::string keys = InputMap::KeysText(r.action);
        r.keys->text = keys.empty() ? "-" : keys;
    }
}

void InputBindingRows::Listen(const std::string& action) {
    listening_ = listening_ == action ? std::string() : action;
    listenFrame_ = Time::frameCount();
    Refresh();
}

void InputBindingRows::Update() {
    if (listening_.empty() || Time::frameCount() == listenFrame_) return;
    for (const std::string& key : Input::keysDown()) {
        // Escape backs out of the row, unless it is the pause's own key being chosen.
        if (key == "escape" && listening_ != "Pause") {
            listening_.clear();
            Refresh();
            return;
        }
        if (!InputMap::Rebind(listening_, key)) continue;
        StoreBinding(listening_);
        listening_.clear();
        Refresh();
        return;
    }
}

}  // namespace kavrel
