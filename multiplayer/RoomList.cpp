#include "multiplayer/RoomList.hpp"

#include <algorithm>
#include <cmath>

#include "multiplayer/LobbyBtns.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"

namespace kavrel {

namespace {

constexpr double kServiceEvery = 3;  // seconds between the service's lists while open
constexpr size_t kMostRows = 64;

std::string PersianNumber(long n) {
    static constexpr const char* kDigits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string digits = std::to_string(std::max(0L, n)), out;
    for (char c : digits) out += kDigits[c - '0'];
    return out;
}

void SetText(GameObject& row, const char* name, const std::string& text) {
    if (GameObject* o = row.findDeep(name))
        if (auto* t = o->get<Text>()) t->text = text;
}

}  // namespace

std::string RoomList::AgeText(double seconds) {
    long s = std::lround(std::max(0.0, seconds));
    if (s < 1) return "همین حالا";
    if (s < 60) return PersianNumber(s) + " ثانیه پیش";
    return PersianNumber(s / 60) + " دقیقه پیش";
}

void RoomList::Open() {
    rooms_.clear();
    service_.Clear();
    if (list)
        for (size_t i = 0; i < list->childCount(); ++i) {
            // Renamed first: the new rows take these names before the old ones are gone.
            list->child(i).setName("Gone");
            Destroy(list->child(i));
        }
    if (discovery) {
        discovery->ClearFound();
        discovery->OnServerFound = nullptr;
        discovery->StartDiscovery();
    }
    open_ = true;
    nextServiceAsk_ = 0;
    nextDraw_ = 0;
}

void RoomList::Close() {
    open_ = false;
    if (discovery) discovery->StopDiscovery();
}

void RoomList::Refresh() {
    if (!open_) return Open();
    Log::Info("Refreshing the room list");
    Open();
}

void RoomList::Update() {
    if (!open_) return;
    double now = NetworkDiscovery::RealNow();
    if (now >= nextServiceAsk_) {
        service_.Ask();
        nextServiceAsk_ = now + kServiceEvery;
    }
    if (service_.Poll() && discovery) {
        // Asked directly, the public hosts answer too, which measures their round trip.
        std::vector<std::string> hosts;
        for (auto& r : service_.rooms()) hosts.push_back(r.address);
        discovery->SetDirectTargets(std::move(hosts));
        discovery->AskNow();
    }
    size_t known = rooms_.size();
    Merge();
    // A newly heard room gets its row at once; the ages tick on twice a second.
    if (now >= nextDraw_ || rooms_.size() != known) {
        Draw();
        nextDraw_ = now + 0.5;
    }
}

void RoomList::Merge() {
    auto find = [&](const std::string& address, int port) {
        return std::find_if(rooms_.begin(), rooms_.end(),
                            [&](const ListedRoom& r) { return r.address == address && r.port == port; });
    };
    for (const PublicRoom& p : service_.rooms()) {
        auto it = find(p.address, p.port);
        if (it == rooms_.end()) {
            if (rooms_.size() >= kMostRows) continue;
            rooms_.push_back({});
            it = rooms_.end() - 1;
            it->address = p.address;
            it->port = p.port;
        }
        it->publicRoom = true;
        it->name = p.name;
        it->players = p.players;
        it->places = p.places;
        it->heardAt = std::max(it->heardAt, service_.heardAt() - p.answeredAgo);
    }
    if (!discovery) return;
    for (const DiscoveredRoom& d : discovery->discoveredServers) {
        auto it = find(d.address, d.port);
        if (it == rooms_.end()) {
            if (rooms_.size() >= kMostRows) continue;
            Log::Info("Servers Found");
            Log::Info(d.address);
            rooms_.push_back({});
            it = rooms_.end() - 1;
            it->address = d.address;
            it->port = d.port;
        }
        // A public room's own answer is fresher than the service's word about it.
        it->name = d.roomName;
        it->players = d.players;
        it->places = d.places;
        it->heardAt = std::max(it->heardAt, d.heardAt);
        it->roundTripMs = d.roundTripMs;
    }
}

void RoomList::Draw() {
    if (searchingLabel)
        searchingLabel->text = rooms_.empty() ? "در حال جستجوی اتاق ها در شبکه ..."
                                              : PersianNumber(static_cast<long>(rooms_.size())) +
                                                    " اتاق پیدا شد؛ جستجو ادامه دارد ...";
    if (!list) return;
    auto prefab = Resources::Load<Prefab>("RoomField");
    if (!prefab) return;
    double now = NetworkDiscovery::RealNow();
    for (size_t i = 0; i < rooms_.size(); ++i) {
        const ListedRoom& room = rooms_[i];
        std::string rowName = "Room" + std::to_string(i);
        GameObject* row = list->findChild(rowName);
        if (!row) {
            row = &Resources::Instantiate(*prefab, list.get());
            row->setName(rowName);
            if (auto* b = row->getInChildren<Button>(true)) {
                std::string address = room.address;
                int port = room.port;
                b->onClick.AddListener([address, port] { LobbyBtns::JoinRoom(address, port); });
            }
        }
        SetText(*row, "RoomName", room.name.empty() ? std::string("Kavrel") : room.name);
        SetText(*row, "Address", room.address + ":" + std::to_string(room.port));
        bool full = room.places > 0 && room.players >= room.places;
        SetText(*row, "Players",
                std::to_string(room.players) + "/" + std::to_string(room.places) +
                    (full ? std::string(" ") + kFull : ""));
        SetText(*row, "Kind", room.publicRoom ? kPublic : kLan);
        std::string heard = AgeText(now - room.heardAt);
        if (room.roundTripMs >= 0) heard += "، " + std::to_string(room.roundTripMs) + " ms";
        SetText(*row, "Heard", heard);
    }
}

}  // namespace kavrel
