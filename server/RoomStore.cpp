#include "server/RoomStore.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include "server/ConnectionPool.hpp"
#include "server/PgConn.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {
namespace {

class MemoryRoomStore final : public RoomStore {
  public:
    explicit MemoryRoomStore(const RoomLimits& limits) : limits_(limits) {}

    Outcome Register(const RoomEntry& room, const std::string& tokenHash, std::int64_t nowMs) override {
        std::lock_guard lock(mutex_);
        Expire(nowMs);
        std::size_t fromAddress = 0;
        for (const auto& [id, r] : rooms_) fromAddress += r.room.address == room.address ? 1 : 0;
        if (rooms_.size() >= limits_.maxRooms || fromAddress >= limits_.perAddress) return Outcome::Full;
        Held& h = rooms_[room.id];
        h.room = room;
        h.room.seenMs = nowMs;
        h.tokenHash = tokenHash;
        return Outcome::Ok;
    }

    Outcome Refresh(const std::string& id, const std::string& tokenHash, int players, int places,
                    std::int64_t nowMs) override {
        std::lock_guard lock(mutex_);
        Expire(nowMs);
        auto it = rooms_.find(id);
        if (it == rooms_.end()) return Outcome::Unknown;
        if (it->second.tokenHash != tokenHash) return Outcome::WrongToken;
        it->second.room.players = players;
        it->second.room.places = places;
        it->second.room.seenMs = nowMs;
        return Outcome::Ok;
    }

    Outcome Remove(const std::string& id, const std::string& tokenHash, std::int64_t nowMs) override {
        std::lock_guard lock(mutex_);
        Expire(nowMs);
        auto it = rooms_.find(id);
        if (it == rooms_.end()) return Outcome::Unknown;
        if (it->second.tokenHash != tokenHash) return Outcome::WrongToken;
        rooms_.erase(it);
        return Outcome::Ok;
    }

    std::vector<RoomEntry> List(std::int64_t nowMs, std::size_t most) override {
        std::lock_guard lock(mutex_);
        Expire(nowMs);
        std::vector<RoomEntry> out;
        for (const auto& [id, r] : rooms_) out.push_back(r.room);
        std::sort(out.begin(), out.end(),
                  [](const RoomEntry& a, const RoomEntry& b) { return a.seenMs > b.seenMs; });
        if (out.size() > most) out.resize(most);
        return out;
    }

  private:
    struct Held {
        RoomEntry room;
        std::string tokenHash;
    };
    void Expire(std::int64_t nowMs) {
        for (auto it = rooms_.begin(); it != rooms_.end();)
            it = it->second.room.seenMs < nowMs - limits_.ttlMs ? rooms_.erase(it) : std::next(it);
    }
    RoomLimits limits_;
    std::mutex mutex_;
    std::map<std::string, Held> rooms_;
};

std::string Text(PGresult* r, int row, int col) {
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}
std::int64_t Number(PGresult* r, int row, int col) {
    std::int64_t v = 0;
    const char* p = PQgetvalue(r, row, col);
    std::from_chars(p, p + PQgetlength(r, row, col), v);
    return v;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kavrel_rooms ("
    " id TEXT PRIMARY KEY,"
    " token_hash TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " port INTEGER NOT NULL,"
    " version TEXT NOT NULL,"
    " players INTEGER NOT NULL,"
    " places INTEGER NOT NULL,"
    " seen_ms BIGINT NOT NULL)";
// Expired entries go as new ones come; the caps count only live ones. Two replicas registering
// at one instant may pass a cap by one each, which a cap against flooding can afford.
constexpr const char* kRegister =
    "WITH gone AS (DELETE FROM kavrel_rooms WHERE seen_ms < $9::bigint) "
    "INSERT INTO kavrel_rooms (id, token_hash, name, address, port, version, players, places, seen_ms) "
    "SELECT $1, $2, $3, $4, $5::int, $6, $7::int, $8::int, $10::bigint "
    "WHERE (SELECT count(*) FROM kavrel_rooms WHERE seen_ms >= $9::bigint) < $11::bigint "
    "AND (SELECT count(*) FROM kavrel_rooms WHERE address = $4 AND seen_ms >= $9::bigint) < $12::bigint "
    "RETURNING id";
constexpr const char* kRefresh =
    "UPDATE kavrel_rooms SET players = $3::int, places = $4::int, seen_ms = $5::bigint "
    "WHERE id = $1 AND token_hash = $2 AND seen_ms >= $6::bigint RETURNING id";
constexpr const char* kRemove =
    "DELETE FROM kavrel_rooms WHERE id = $1 AND token_hash = $2 AND seen_ms >= $3::bigint RETURNING id";
constexpr const char* kExists = "SELECT 1 FROM kavrel_rooms WHERE id = $1 AND seen_ms >= $2::bigint";
constexpr const char* kList =
    "SELECT id, name, address, port, version, players, places, seen_ms FROM kavrel_rooms "
    "WHERE seen_ms >= $1::bigint ORDER BY seen_ms DESC LIMIT $2::bigint";

class PostgresRoomStore final : public RoomStore {
  public:
    PostgresRoomStore(const std::string& url, unsigned timeoutMs, const std::string& replica,
                      const RoomLimits& limits)
        : limits_(limits) {
        const std::string role =
            "kavrel-server" + (replica.empty() ? std::string() : " " + replica) + " rooms";
        for (int i = 0; i < 2; ++i) {
            auto conn = std::make_unique<PgConn>(url, timeoutMs, role);
            if (i == 0) {
                // Several servers may start on one database at once; the lock keeps their CREATEs apart.
                conn->Exec("BEGIN");
                conn->Query("SELECT pg_advisory_xact_lock(7302118)", {});
                conn->Exec(kSchema);
                conn->Exec("COMMIT");
            }
            pool_.Add(std::move(conn));
        }
    }

    Outcome Register(const RoomEntry& room, const std::string& tokenHash, std::int64_t nowMs) override {
        auto r = Run(kRegister, {room.id, tokenHash, room.name, room.address, std::to_string(room.port),
                                 room.version, std::to_string(room.players), std::to_string(room.places),
                                 Since(nowMs), std::to_string(nowMs), std::to_string(limits_.maxRooms),
                                 std::to_string(limits_.perAddress)});
        return PQntuples(r.get()) == 1 ? Outcome::Ok : Outcome::Full;
    }

    Outcome Refresh(const std::string& id, const std::string& tokenHash, int players, int places,
                    std::int64_t nowMs) override {
        auto r = Run(kRefresh, {id, tokenHash, std::to_string(players), std::to_string(places),
                                std::to_string(nowMs), Since(nowMs)});
        return PQntuples(r.get()) == 1 ? Outcome::Ok : Missing(id, nowMs);
    }

    Outcome Remove(const std::string& id, const std::string& tokenHash, std::int64_t nowMs) override {
        auto r = Run(kRemove, {id, tokenHash, Since(nowMs)});
        return PQntuples(r.get()) == 1 ? Outcome::Ok : Missing(id, nowMs);
    }

    std::vector<RoomEntry> List(std::int64_t nowMs, std::size_t most) override {
        auto r = Run(kList, {Since(nowMs), std::to_string(most)});
        std::vector<RoomEntry> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            RoomEntry e;
            e.id = Text(r.get(), i, 0);
            e.name = Text(r.get(), i, 1);
            e.address = Text(r.get(), i, 2);
            e.port = static_cast<int>(Number(r.get(), i, 3));
            e.version = Text(r.get(), i, 4);
            e.players = static_cast<int>(Number(r.get(), i, 5));
            e.places = static_cast<int>(Number(r.get(), i, 6));
            e.seenMs = Number(r.get(), i, 7);
            out.push_back(std::move(e));
        }
        return out;
    }

  private:
    std::string Since(std::int64_t nowMs) const { return std::to_string(nowMs - limits_.ttlMs); }
    Outcome Missing(const std::string& id, std::int64_t nowMs) {
        auto r = Run(kExists, {id, Since(nowMs)});
        return PQntuples(r.get()) > 0 ? Outcome::WrongToken : Outcome::Unknown;
    }
    PgResult Run(const char* sql, const std::vector<std::string>& params) {
        auto conn = pool_.Borrow();
        conn->EnsureOpen();
        return conn->Statement(sql, params);
    }

    RoomLimits limits_;
    ConnectionPool<PgConn> pool_;
};

}  // namespace

std::unique_ptr<RoomStore> OpenMemoryRoomStore(const RoomLimits& limits) {
    return std::make_unique<MemoryRoomStore>(limits);
}

std::unique_ptr<RoomStore> OpenPostgresRoomStore(const std::string& url, unsigned timeoutMs,
                                                 const std::string& replicaName, const RoomLimits& limits) {
    return std::make_unique<PostgresRoomStore>(url, timeoutMs, replicaName, limits);
}

std::unique_ptr<RoomStore> OpenRoomStore(const ServerConfig& config) {
    RoomLimits limits;
    limits.ttlMs = static_cast<std::int64_t>(config.roomsTtlSeconds) * 1000;
    limits.maxRooms = config.roomsMax;
    limits.perAddress = config.roomsPerAddress;
    if (!config.databaseUrl.empty())
        return OpenPostgresRoomStore(config.databaseUrl, config.dbTimeoutMs, config.replicaName, limits);
    return OpenMemoryRoomStore(limits);
}

}  // namespace kavrel::server
