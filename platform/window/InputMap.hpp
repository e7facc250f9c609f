#pragma once
// Named actions (a car game's "Throttle", "Horn", "Pause" ...) bound to keys, gamepad buttons and
// input axes: what the game reads instead of raw keys, so the player can rebind an action and
// one device reaches what another does. The game defines its actions; the engine knows none.
//
// A binding is a list of sources joined by ", ":
//   a key as Input names it: "h", "left shift", "space"; gamepad buttons are keys as well
//     ("gamepad a", "gamepad dpup", "gamepad leftshoulder"; see detail/SdlInput.hpp);
//   "axis:NAME", an input axis as it stands (signed), or "axis:+NAME" / "axis:-NAME", its
//     positive or negative half read as 0..1 ("axis:gamepad righttrigger", "axis:-gamepad leftx").
// An action starts from the default it was defined with; the setting "input_<action>" (lower
// case: "input_horn") replaces that, and Bind (the player's choice) replaces both.
// Main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

class InputMap {
  public:
    // Declares an action with its default binding; defining it again changes the default and
    // keeps a binding the player chose.
    static void Define(std::string_view action, std::string_view defaultBinding);
    static bool Defined(std::string_view action);
    static const std::vector<std::string>& Actions();  // in the order defined

    // The source pushed furthest from rest: keys and buttons give 1, half axes 0..1, whole axes
    // -1..1. 0 for an action nobody defined.
    static float Value(std::string_view action);
    static bool Held(std::string_view action);     // |Value| at least 0.5
    static bool Pressed(std::string_view action);  // one of its keys or buttons went down this frame

    static std::string Binding(std::string_view action);
    // False, changing nothing, for an action nobody defined or a binding with an empty source.
    static bool Bind(std::string_view action, std::string_view binding);
    // The player pressed `key` for `action`: it replaces the action's sources of its kind
    // (keyboard keys, or gamepad buttons) and keeps the others and the axes.
    static bool Rebind(std::string_view action, std::string_view key);
    // The binding as a settings row shows it: its keys and buttons, " / " between them.
    static std::string KeysText(std::string_view action);

    // Every action back to its default and settings (the player's choices forgotten).
    static void ResetBindings();
};

}  // namespace kavrel
