#include "playerdata/InputBindings.hpp"

#include <string>

#include "kits/vehicle/PlayerDriver.hpp"
#include "platform/core/Log.hpp"
#include "platform/store/Store.hpp"
#include "platform/window/InputMap.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

void ApplyStoredBindings() {
    DefinePlayerActions();
    // The store is the player's whole choice: what it does not hold is the default.
    InputMap::ResetBindings();
    for (const std::string& action : PlayerActions()) {
        const std::string key = Keys::InputBinding(action);
        if (!PlayerStore::HasKey(key)) continue;
        if (!InputMap::Bind(action, PlayerStore::GetString(key, "")))
            Log::Warning("Stored " + key + " is not a binding; keeping the default");
    }
}

void StoreBinding(std::string_view action) {
    PlayerStore::SetString(Keys::InputBinding(action), InputMap::Binding(action));
}

}  // namespace kavrel
