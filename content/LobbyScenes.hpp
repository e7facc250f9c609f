#pragma once
// The multiplayer scenes: "Lobby" (create, find or join a room), "RoomScene" (the player list
// and the start button) and the shared city "MultiPlayer" on map0's map, with the room's prefabs:
// "KavrelRoomPlayer" (a slot row), "RoomField" (a found room), "RoomPlayer" (the networked room player) and
// "NetworkCars/<catalogue index>".
namespace kavrel {

class Engine;

void RegisterLobbyScenes();

// `kavrel --host`: a room host with no player of its own (multiplayer/DedicatedHost.hpp).
bool StartDedicatedHost(Engine& engine);
void StopDedicatedHost();
bool DedicatedHostFinishing();  // its published room is still being taken off the list

}  // namespace kavrel
