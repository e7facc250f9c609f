#pragma once
// Registers every scene builder and resource of the game. Safe to call more than once.
namespace kavrel {
void RegisterGameContent();
}
