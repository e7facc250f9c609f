#pragma once
namespace kavrel {
// Adds the console commands of the race (`goto NAME`).
void RegisterRaceCommands();
}  // namespace kavrel
