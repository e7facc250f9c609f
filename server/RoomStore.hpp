#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/Config.hpp"

namespace kavrel::server {

// One published room, as hosts register it and the lobby lists it.
struct RoomEntry {
    std::string id;
    std::string name, address, version;
    int port = 0, players = 0, places = 0;
    std::int64_t seenMs = 0;  // unix milliseconds of its last registration or refresh
};

// The rooms hosts keep listed. Only the holder of an entry's token (kept here as its hash) may
// refresh or remove it; an entry not refreshed within the time to live is gone. In memory for
// one server; in PostgreSQL, so every replica behind a balancer serves one list. Calls may wait
// on the database and throw StoreError when it fails.
class RoomStore {
  public:
    enum class Outcome { Ok, Unknown, WrongToken, Full };
    virtual ~RoomStore() = default;

    // `room.id` is new; Full when the list, or the address's share of it, is used up.
    virtual Outcome Register(const RoomEntry& room, const std::string& tokenHash, std::int64_t nowMs) = 0;
    virtual Outcome Refresh(const std::string& id, const std::string& tokenHash, int players, int places,
                            std::int64_t nowMs) = 0;
    virtual Outcome Remove(const std::string& id, const std::string& tokenHash, std::int64_t nowMs) = 0;
    // The live entries, the freshest first, at most `most`.
    virtual std::vector<RoomEntry> List(std::int64_t nowMs, std::size_t most) = 0;
};

struct RoomLimits {
    std::int64_t ttlMs = 15000;
    std::size_t maxRooms = 1000, perAddress = 4;
};

std::unique_ptr<RoomStore> OpenMemoryRoomStore(const RoomLimits& limits);
std::unique_ptr<RoomStore> OpenPostgresRoomStore(const std::string& url, unsigned timeoutMs,
                                                 const std::string& replicaName, const RoomLimits& limits);
// PostgreSQL when a database URL is set (the list is then shared), else in memory.
std::unique_ptr<RoomStore> OpenRoomStore(const ServerConfig& config);

}  // namespace kavrel::server
