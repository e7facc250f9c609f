#include "multiplayer/DedicatedHost.hpp"

#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/RoomDirectory.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

bool StartRoomHost(Engine& engine) {
    // The lobby scene carries the room manager with every room setting.
    SceneManager::LoadScene("Lobby");
    engine.Step();
    auto* room = FindObjectOfType<NetworkRoomManagerExt>(true);
    if (!room) {
        Log::Error("Dedicated host: the lobby has no room manager");
        return false;
    }
    room->headlessServer = true;
    room->offlineScene.clear();  // a dedicated host has nowhere else to go
    if (!room->StartServer()) return false;
    if (room->discovery) room->discovery->AdvertiseServer(room->roomName, room->boundPort());
    Log::Info("Dedicated host: room " + Log::OneLine(room->roomName) + " on port " +
              std::to_string(room->boundPort()));
    return true;
}

void StopRoomHost() {
    if (auto* room = NetworkRoomManagerExt::Get()) {
        Log::Info("Dedicated host: stopping");
        if (auto* publisher = room->getComponent<RoomPublisher>()) publisher->Withdraw();
        room->Leave();
    }
}

bool RoomHostFinishing() {
    return RoomPublisher::withdrawing();
}

}  // namespace kavrel
