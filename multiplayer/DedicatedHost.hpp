#pragma once
// A room host without a player of its own: it serves the lobby's room from the start,
// advertises it, changes to the gameplay scene as soon as every player is ready, and keeps
// serving game after game.
namespace kavrel {

class Engine;

bool StartRoomHost(Engine& engine);
void StopRoomHost();
// After StopRoomHost: the room's entry on the studio's service is still being taken off.
bool RoomHostFinishing();

}  // namespace kavrel
