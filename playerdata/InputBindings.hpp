#pragma once
// The player's own key and button choices for their actions, kept in the player store.
#include <string_view>

namespace kavrel {

// The InputMap as the store says: each stored choice, and the default for every other action
// (an unreadable choice is logged and left at the default).
void ApplyStoredBindings();
// Stores the action's binding as the InputMap holds it now.
void StoreBinding(std::string_view action);

}  // namespace kavrel
