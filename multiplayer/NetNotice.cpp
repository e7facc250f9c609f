#include "multiplayer/NetNotice.hpp"

#include "multiplayer/LobbyBtns.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

namespace {
struct Pending {
    std::string text;
    NetNotice::WayOn way = NetNotice::WayOn::Close;
    std::string scene;
};
Pending& Waiting() {
    static Pending p;
    return p;
}
}  // namespace

void NetNotice::Post(std::string text, WayOn way, std::string scene) {
    Log::Info("Notice: " + text);
    Waiting() = {std::move(text), way, std::move(scene)};
}

const std::string& NetNotice::pending() {
    return Waiting().text;
}

void NetNotice::Start() {
    if (button)
        button->onClick.AddListener([self = Ref<NetNotice>(this)] {
            if (self) self->Press();
        });
}

void NetNotice::Update() {
    Pending& p = Waiting();
    if (p.text.empty() || !panel) return;
    if (!p.scene.empty() && (!object().scene() || object().scene()->name() != p.scene)) return;
    if (message) message->text = p.text;
    way_ = p.way;
    if (button)
        if (GameObject* l = button->object().findChild("Label"))
            if (auto* t = l->get<Text>()) t->text = way_ == WayOn::FindRooms ? kFindRooms : kOk;
    panel->SetActive(true);
    p = {};
}

void NetNotice::Press() {
    if (panel) panel->SetActive(false);
    if (way_ != WayOn::FindRooms) return;
    if (Scene* s = SceneManager::GetActiveScene())
        if (GameObject* find = s->findDeep("FindRoomsButton"))
            if (auto* b = find->get<LobbyBtns>()) b->Action();
}

}  // namespace kavrel
