#pragma once
namespace kavrel {
// Makes the shell's components available to scene files (a map can carry its own loading
// screen, scene hand-off and additive levels).
void RegisterShellComponentTypes();
}  // namespace kavrel
