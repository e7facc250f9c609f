#include "multiplayer/LobbyBtns.hpp"

#include <cctype>
#include <charconv>

#include "multiplayer/NetworkRoomManagerExt.hpp"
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
}  // namespace

void LobbyBtns::Awake() {
    if (auto* b = getComponent<Button>())
        b->onClick.AddListener([self = Ref<LobbyBtns>(this)] {
            if (self) self->Action();
        });
}

void LobbyBtns::Action() {
    auto* room = Room();
    switch (buttonType) {
        case 0:
            ClearRoomList();
            if (room && room->discovery) room->discovery->ClearFound();
            if (room) room->CreateRoom();
            break;
        case 1:
            ClearRoomList();
            if (room && room->discovery) {
                room->discovery->ClearFound();
                room->discovery->OnServerFound = &LobbyBtns::ServerFound;
                room->discovery->StartDiscovery();
            }
            ShowRoomPanel(true);
            break;
        case 2:
            ShowRoomPanel(false);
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
    port = -1;
    size_t colon = t.rfind(':');
    if (colon != std::string::npos) {
        int p = 0;
        auto [end, ec] = std::from_chars(t.data() + colon + 1, t.data() + t.size(), p);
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
    if (room->discovery) room->discovery->StopDiscovery();
    room->networkAddress = address;
    room->port = port;
    room->StartClient();
}

void LobbyBtns::ClearRoomList() {
    if (GameObject* list = Find("Canvas/Rooms/Back_Rooms"))
        for (size_t i = 0; i < list->childCount(); ++i) Destroy(list->child(i));
}

void LobbyBtns::ShowRoomPanel(bool on) {
    if (GameObject* p = Find("Canvas/Rooms"))
        if (auto* g = p->get<CanvasGroup>()) {
            g->alpha = on ? 1.0f : 0.0f;
            g->interactable = on;
            g->blocksRaycasts = on;
        }
}

void LobbyBtns::ServerFound(const DiscoveredRoom& room) {
    Log::Info("Servers Found");
    Log::Info(room.address);
    ClearRoomList();
    GameObject* list = Find("Canvas/Rooms/Back_Rooms");
    auto prefab = Resources::Load<Prefab>("RoomField");
    if (!list || !prefab) return;
    GameObject& row = Resources::Instantiate(*prefab, list);
    if (row.childCount() > 0)
        if (auto* t = row.childAt(0)->getInChildren<Text>(true)) t->text = room.address;
    if (auto* b = row.getInChildren<Button>(true)) {
        std::string address = room.address;
        int port = room.port;
        b->onClick.AddListener([address, port] { JoinRoom(address, port); });
    }
}

}  // namespace kavrel
