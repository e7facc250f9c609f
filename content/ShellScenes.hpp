#pragma once
namespace kavrel {
// The start-up and loading scenes, and stand-ins for the scenes later work fills.
void RegisterShellScenes();
}  // namespace kavrel
