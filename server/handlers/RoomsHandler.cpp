#include "server/handlers/RoomsHandler.hpp"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "server/ApiKey.hpp"
#include "server/Limits.hpp"
#include "server/RoomStore.hpp"
#include "server/SaveStore.hpp"
#include "server/UrlForm.hpp"

namespace kavrel::server {
namespace {

constexpr std::size_t kMostListed = 500;
constexpr int kMostPlaces = 64;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// Random hex from the system's generator; empty when it fails.
std::string RandomHex(std::size_t bytes) {
    unsigned char buf[32];
    if (bytes > sizeof buf || RAND_bytes(buf, static_cast<int>(bytes)) != 1) return {};
    return Hex(buf, bytes);
}

std::string TokenHash(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr)) return {};
    return Hex(digest, size);
}

// Printable text of 1 to `most` bytes, no control characters (a name may be Persian).
bool IsText(const std::string* s, std::size_t most) {
    if (!s || s->empty() || s->size() > most) return false;
    for (unsigned char c : *s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool Number(const std::string* s, int lo, int hi, int& out) {
    if (!s) return false;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    return ec == std::errc() && end == s->data() + s->size() && out >= lo && out <= hi;
}

bool IsHexId(const std::string* s, std::size_t length) {
    if (!s || s->size() != length) return false;
    for (char c : *s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// An IP address literal: a declared address names a machine, never a name to resolve.
bool IsAddress(const std::string* s) {
    if (!s || s->empty() || s->size() > 45) return false;
    unsigned char buf[16];
    return inet_pton(AF_INET, s->c_str(), buf) == 1 || inet_pton(AF_INET6, s->c_str(), buf) == 1;
}

Response Text(int status, std::string body) {
    return Response::Text(status, std::move(body));
}

Response Json(const nlohmann::json& j) {
    Response r = Text(200, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    r.contentType = "application/json";
    return r;
}

Response Refused(RoomStore::Outcome o) {
    switch (o) {
        case RoomStore::Outcome::Unknown:
            return Text(404, "no such room\n");
        case RoomStore::Outcome::WrongToken:
            return Text(403, "not this room's token\n");
        case RoomStore::Outcome::Full: {
            Response r = Text(429, "the room list is full\n");
            r.headers["Retry-After"] = "30";
            return r;
        }
        default:
            return Text(200, "OK");
    }
}

}  // namespace

AsyncHandler MakeRoomsHandler(ServiceContext& context) {
    auto key = std::make_shared<ApiKeyCheck>(context.config.apiKey);
    std::shared_ptr<RoomStore> store = OpenRoomStore(context.config);
    auto failedLog = std::make_shared<ThrottledLog>("rooms_storage_error", std::chrono::seconds(1));
    const ServerConfig& config = context.config;

    return [&context, &config, key, store, failedLog](const Request& request, Reply reply) {
        std::string error;
        auto form = RequestForm(request, error);
        if (!form) return reply(Text(400, error + "\n"));
        const std::string* apiKey = form->Find("apiKey");
        if (!apiKey || !key->Matches(*apiKey)) return reply(Text(401, "invalid API key\n"));
        const std::string* action = form->Find("action");
        if (!action) return reply(Text(400, "missing field action\n"));

        // What runs on a database worker, answering through `reply`.
        std::function<Response()> job;
        if (*action == "register") {
            RoomEntry room;
            const std::string* declared = form->Find("address");
            if (declared && config.roomsAcceptDeclaredAddress) {
                if (!IsAddress(declared)) return reply(Text(400, "bad address\n"));
                room.address = *declared;
            } else {
                room.address = request.client;
            }
            if (!IsText(form->Find("name"), 64)) return reply(Text(400, "bad name\n"));
            if (!IsText(form->Find("version"), 32)) return reply(Text(400, "bad version\n"));
            if (!Number(form->Find("port"), 1, 65535, room.port)) return reply(Text(400, "bad port\n"));
            if (!Number(form->Find("places"), 1, kMostPlaces, room.places))
                return reply(Text(400, "bad places\n"));
            if (!Number(form->Find("players"), 0, room.places, room.players))
                return reply(Text(400, "bad players\n"));
            room.name = *form->Find("name");
            room.version = *form->Find("version");
            room.id = RandomHex(8);
            std::string token = RandomHex(24);
            if (room.id.empty() || token.empty()) return reply(Text(503, "no randomness, try again\n"));
            int refresh = static_cast<int>(config.roomsRefreshSeconds);
            job = [store, room, token, refresh] {
                auto outcome = store->Register(room, TokenHash(token), NowMs());
                if (outcome != RoomStore::Outcome::Ok) return Refused(outcome);
                return Json(
                    {{"id", room.id}, {"token", token}, {"address", room.address}, {"refresh", refresh}});
            };
        } else if (*action == "refresh" || *action == "remove") {
            const std::string* id = form->Find("id");
            const std::string* token = form->Find("token");
            if (!IsHexId(id, 16) || !IsHexId(token, 48)) return reply(Text(400, "bad id or token\n"));
            std::string hash = TokenHash(*token);
            if (*action == "remove") {
                job = [store, id = *id, hash] { return Refused(store->Remove(id, hash, NowMs())); };
            } else {
                int players = 0, places = 0;
                if (!Number(form->Find("places"), 1, kMostPlaces, places) ||
                    !Number(form->Find("players"), 0, places, players))
                    return reply(Text(400, "bad players or places\n"));
                job = [store, id = *id, hash, players, places] {
                    return Refused(store->Refresh(id, hash, players, places, NowMs()));
                };
            }
        } else if (*action == "list") {
            job = [store] {
                std::int64_t now = NowMs();
                nlohmann::json rooms = nlohmann::json::array();
                for (const RoomEntry& e : store->List(now, kMostListed))
                    rooms.push_back(
                        {{"id", e.id},
                         {"name", e.name},
                         {"address", e.address},
                         {"port", e.port},
                         {"version", e.version},
                         {"players", e.players},
                         {"places", e.places},
                         {"age", static_cast<double>(std::max<std::int64_t>(0, now - e.seenMs)) / 1000.0}});
                return Json({{"rooms", rooms}});
            };
        } else {
            return reply(Text(400, "unknown action\n"));
        }

        bool queued = context.workers.Post([&context, failedLog, reply, job] {
            try {
                reply(job());
            } catch (const StoreError& e) {
                context.metrics.CountDatabaseError();
                failedLog->Note(e.what());
                Response r = Text(503, "storage unavailable\n");
                r.headers["Retry-After"] = "5";
                reply(std::move(r));
            }
        });
        if (!queued) {
            Response r = Text(503, "busy, try again\n");
            r.headers["Retry-After"] = "1";
            reply(std::move(r));
        }
    };
}

}  // namespace kavrel::server
