#include "multiplayer/LobbyBtns.hpp"

#include <cctype>
#include <charconv>

#include "multiplayer/NetNotice.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/RoomList.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"
#include "shell/SceneLoad.hpp"

namespace kavrel {

namespace {
NetworkRoomManagerExt* Room() {
    if (auto* r = NetworkRoomManagerExt::Get()) return r;
    return FindObjectOfType<NetworkRoomManagerExt>(true);
}
GameObject* Find(std::string_view path) {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->find(path) : nullptr;
}
RoomList* Rooms() {
    GameObject* panel = Find("Canvas/Rooms");
    return panel ? panel->get<RoomList>() : nullptr;
}
}  // namespace

void LobbyBtns::Start() {
    if (buttonType == 6) ShowPublic();
}

void LobbyBtns::Awake() {
    if (auto* b = getComponent<Button>())
        b->onClick.AddListener([self = Ref<LobbyBtns>(this)] {
            // The listener outlives no one: it holds a Ref and tests it, so a press after this
            // component is gone does nothing.
            if (self) self->Action();
        });
}

void LobbyBtns::Action() {
    auto* room = Room();
    switch (buttonType) {
        case 0:
            if (auto* list = Rooms()) list->Close();
            if (room && room->discovery) room->discovery->ClearFound();
            if (room) room->CreateRoom();
            break;
        case 1:
            if (auto* list = Rooms()) list->Open();
            ShowRoomPanel(true);
            break;
        case 2:
            if (auto* list = Rooms()) list->Close();
            ShowRoomPanel(false);
            break;
        case 5:
            if (auto* list = Rooms()) list->Refresh();
            break;
        case 6:
            Config::Set("net_public", Config::GetBool("net_public", false) ? "false" : "true");
            ShowPublic();
            break;
        case 3:
            SceneLoad::LoadScene("LoadGarage");
            break;
        case 4: {
            auto* field = Find("Canvas/AddressInput");
            auto* input = field ? field->get<InputField>() : nullptr;
            std::string host;
            int port = 0;
            if (!input || !ParseAddress(input->text(), host, port)) {
                Log::Warning("Not an address to join: " + Log::OneLine(input ? input->text() : ""));
                break;
            }
            JoinRoom(host, port);
            break;
        }
        default:
            break;
    }
}

bool LobbyBtns::ParseAddress(const std::string& typed, std::string& host, int& port) {
    std::string t = typed;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    // -1 means no port was typed, and Action hands it on to JoinRoom as it is. On failure port may
    // have changed, but host is written only on success.
    port = -1;
    // Splits at the last colon: "::1" gives port 1 and leaves ":", which the character check below
    // refuses.
    size_t colon = t.rfind(':');
    if (colon != std::string::npos) {
        int p = 0;
        auto [end, ec] = std::from_chars(t.data() + colon + 1, t.data() + t.size(), p);
        // The whole tail must be a number from 1 to 65535, so "host:", "host:80x" and "host:65536"
        // all fail.
        if (ec != std::errc() || end != t.data() + t.size() || p <= 0 || p > 65535) return false;
        port = p;
        t.resize(colon);
    }
    if (t.empty() || t.size() > 253) return false;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    host = t;
    return true;
}

void LobbyBtns::JoinRoom(const std::string& address, int port) {
    auto* room = Room();
    if (!room) return;
    if (auto* list = Rooms()) list->Close();
    if (room->discovery) room->discovery->StopDiscovery();
    room->networkAddress = address;
    room->port = port;
    if (!room->StartClient())
        NetNotice::Post(std::string(NetNotice::kUnreachable) + address + "\n" + NetNotice::kCheckAddress,
                        NetNotice::WayOn::FindRooms);
}

void LobbyBtns::ShowPublic() {
    if (GameObject* l = object().findChild("Label"))
        if (auto* t = l->get<Text>()) t->text = Config::GetBool("net_public", false) ? kPublicOn : kPublicOff;
}

void LobbyBtns::ShowRoomPanel(bool on) {
    if (GameObject* p = Find("Canvas/Rooms"))
        if (auto* g = p->get<CanvasGroup>()) {
            g->alpha = on ? 1.0f : 0.0f;
            g->interactable = on;
            g->blocksRaycasts = on;
        }
}

}  // namespace kavrel
