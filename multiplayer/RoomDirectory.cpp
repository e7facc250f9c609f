#include "multiplayer/RoomDirectory.hpp"

#include <algorithm>
#include <cmath>

#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/NetworkDiscovery.hpp"

namespace kavrel {

namespace {

constexpr const char* kPath = "/kavrel/rooms.php";
constexpr float kTimeout = 5;
constexpr size_t kMaxRooms = 200;
constexpr size_t kMaxListBytes = 256 * 1024;

double Now() {
    return NetworkDiscovery::RealNow();
}

HttpRequest Ask(const std::string& url, HttpFields fields) {
    HttpRequest req = HttpRequest::PostForm(url, std::move(fields))
                          .SetConnectTimeout(kTimeout)
                          .SetTimeout(kTimeout)
                          .SetFollowRedirects(false)
                          .SetMaxBodyBytes(kMaxListBytes);
    req.Send();
    return req;
}

// The answer's failure for the log, or empty for a success.
std::string Failure(const HttpRequest& req) {
    if (!req.error().empty()) return req.error();
    if (req.status() >= 300)
        return "the service answered " + std::to_string(req.status()) + " " + Log::OneLine(req.body());
    return {};
}

int Counted(const Json& j, const char* key, int most) {
    if (!j.contains(key) || !j[key].is_number_integer()) return -1;
    auto v = j[key].get<long long>();
    return v < 0 || v > most ? -1 : static_cast<int>(v);
}

std::string Str(const Json& j, const char* key, size_t most) {
    if (!j.contains(key) || !j[key].is_string()) return {};
    std::string s = j[key].get<std::string>();
    return s.size() > most ? std::string() : s;
}

}  // namespace

std::string RoomServiceUrl(std::string& why) {
    std::string base = Config::Get("room_service_url", Config::Get("service_url"));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        why = "no room service is configured (room_service_url or service_url)";
        return {};
    }
    if (!base.starts_with("https://")) {
        why = "the room service must be an https address";
        return {};
    }
    return base + kPath;
}

bool ParsePublicRooms(const std::string& body, std::vector<PublicRoom>& out) {
    out.clear();
    Json doc = Json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("rooms") || !doc["rooms"].is_array())
        return false;
    for (const Json& r : doc["rooms"]) {
        if (!r.is_object() || out.size() >= kMaxRooms) continue;
        PublicRoom room;
        room.id = Str(r, "id", 64);
        room.name = Str(r, "name", 64);
        room.address = Str(r, "address", 64);
        room.version = Str(r, "version", 32);
        room.port = Counted(r, "port", 65535);
        room.players = Counted(r, "players", 1024);
        room.places = Counted(r, "places", 1024);
        if (r.contains("age") && r["age"].is_number())
            room.answeredAgo = std::max(0.0, r["age"].get<double>());
        if (room.id.empty() || room.address.empty() || room.port <= 0 || room.players < 0 || room.places < 0)
            continue;
        out.push_back(std::move(room));
    }
    return true;
}

// ---------- the host's entry ----------

// Removals on their way: they outlive the publisher, which goes with its room's object.
std::vector<HttpRequest>& Leaving() {
    static std::vector<HttpRequest> requests;
    std::erase_if(requests, [](const HttpRequest& r) { return r.isDone(); });
    return requests;
}

bool RoomPublisher::Withdraw() {
    hosting_ = false;
    if (id_.empty()) return withdrawing();
    std::string why, url = RoomServiceUrl(why);
    if (url.empty()) return false;
    Leaving().push_back(Ask(
        url, {{"apiKey", Config::Secret("api_key")}, {"action", "remove"}, {"id", id_}, {"token", token_}}));
    if (asking_ != Asking::Nothing) request_.Abort();
    asking_ = Asking::Nothing;
    Log::Info("Room " + id_ + " taken off the room service");
    id_.clear();
    token_.clear();
    return true;
}

bool RoomPublisher::withdrawing() {
    return !Leaving().empty();
}

void RoomPublisher::Update() {
    bool hosting = room && room->isServer() && Config::GetBool("net_public", false);
    if (!hosting) {
        if (hosting_ || registered()) Withdraw();
        return;
    }
    hosting_ = true;
    if (asking_ != Asking::Nothing) {
        if (!request_.isDone()) return;
        Answered();
    }
    if (Now() < nextAt_) return;
    if (registered())
        Refresh();
    else
        Register();
}

void RoomPublisher::Register() {
    std::string why, url = RoomServiceUrl(why);
    std::string key = Config::Secret("api_key");
    if (url.empty() || key.empty()) {
        Log::Warning("Room not published: " +
                     (url.empty() ? why : std::string("no API key (api_key or api_key_file)")));
        nextAt_ = Now() + 60;
        return;
    }
    HttpFields f = {{"apiKey", key},
                    {"action", "register"},
                    {"name", room->roomName},
                    {"port", std::to_string(room->boundPort())},
                    {"version", Application::version()},
                    {"players", std::to_string(room->connectionCount())},
                    {"places", std::to_string(room->maxConnections)}};
    std::string declared = Config::Get("net_public_address");
    if (!declared.empty()) f.emplace_back("address", declared);
    request_ = Ask(url, std::move(f));
    asking_ = Asking::Register;
}

void RoomPublisher::Refresh() {
    std::string why, url = RoomServiceUrl(why);
    request_ = Ask(url, {{"apiKey", Config::Secret("api_key")},
                         {"action", "refresh"},
                         {"id", id_},
                         {"token", token_},
                         {"players", std::to_string(room->connectionCount())},
                         {"places", std::to_string(room->maxConnections)}});
    asking_ = Asking::Refresh;
}

void RoomPublisher::Answered() {
    Asking was = asking_;
    asking_ = Asking::Nothing;
    std::string failure = Failure(request_);
    if (was == Asking::Refresh && request_.status() == 404) {
        // The service forgot the room (it restarted, or missed refreshes): listed again at once.
        Log::Warning("The room service forgot room " + id_ + ": registering again");
        id_.clear();
        nextAt_ = 0;
        return;
    }
    if (!failure.empty()) {
        Log::Warning("Room service: " + failure);
        nextAt_ = Now() + backoff_;
        backoff_ = std::min(60.0, backoff_ * 2);
        return;
    }
    backoff_ = 1;
    if (was == Asking::Register) {
        Json doc = Json::parse(request_.body(), nullptr, false);
        std::string id = doc.is_object() ? Str(doc, "id", 64) : "";
        std::string token = doc.is_object() ? Str(doc, "token", 128) : "";
        if (id.empty() || token.empty()) {
            Log::Warning("Room service: a registration answer without an id and token");
            nextAt_ = Now() + 30;
            return;
        }
        id_ = id;
        token_ = token;
        address_ = Str(doc, "address", 64);
        if (doc.contains("refresh") && doc["refresh"].is_number())
            refreshEvery_ = std::clamp(doc["refresh"].get<double>(), 1.0, 60.0);
        Log::Info("Room published on the room service as " + id_ + " at " + address_ + ":" +
                  std::to_string(room->boundPort()));
    }
    nextAt_ = Now() + refreshEvery_;
}

// ---------- the lobby's list ----------

void PublicRoomList::Ask() {
    if (asking_) return;
    std::string why, url = RoomServiceUrl(why);
    std::string key = Config::Secret("api_key");
    if (url.empty() || key.empty()) return;
    request_ = kavrel::Ask(url, {{"apiKey", key}, {"action", "list"}});
    asking_ = true;
}

bool PublicRoomList::Poll() {
    if (!asking_ || !request_.isDone()) return false;
    asking_ = false;
    std::string failure = Failure(request_);
    if (!failure.empty()) {
        Log::Warning("Room service list: " + failure);
        return false;
    }
    std::vector<PublicRoom> rooms;
    if (!ParsePublicRooms(request_.body(), rooms)) {
        Log::Warning("Room service list: not a room list");
        return false;
    }
    rooms_ = std::move(rooms);
    heardAt_ = Now();
    return true;
}

}  // namespace kavrel
