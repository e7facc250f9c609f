#include "multiplayer/LobbyManag.hpp"

#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

void LobbyManag::Update() {
    if (SceneManager::ActiveSceneName() != "RoomScene") return;
    if (!startButton)
        if (Scene* s = SceneManager::GetActiveScene())
            if (GameObject* b = s->find("Canvas/StartButton")) startButton = b->get<Button>();
    if (!startButton) return;
    auto* room = NetworkRoomManagerExt::Get();
    if (!wired_) {
        wired_ = true;
        startButton->onClick.AddListener([] {
            auto* r = NetworkRoomManagerExt::Get();
            if (!r || !r->showStartButton || !r->allPlayersReady) return;
            r->showStartButton = false;
            r->ServerChangeScene(r->gameplayScene);
        });
    }
    bool ready = room && room->allPlayersReady;
    // A press clears showStartButton while everyone is still ready, which is what selects
    // kEntering instead of kWaiting.
    bool canStart = ready && room->showStartButton;
    startButton->interactable = canStart;
    if (GameObject* l = startButton->object().findChild("Label"))
        if (auto* t = l->get<Text>()) t->text = canStart ? kEnter : (ready ? kEntering : kWaiting);
}

}  // namespace kavrel
