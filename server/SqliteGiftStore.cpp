#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "server/ConnectionPool.hpp"
#include "server/GiftRules.hpp"
#include "server/GiftStore.hpp"

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

// One connection; every statement is bounded by the time-out, lock waits included.
class GiftConn {
  public:
    GiftConn(const std::string& path, unsigned timeoutMs) : timeout_(timeoutMs) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open SQLite database " + path + ": " + msg);
        }
        sqlite3_busy_timeout(db_, static_cast<int>(timeoutMs));
        sqlite3_progress_handler(
            db_, 1000,
            [](void* self) { return Clock::now() > static_cast<GiftConn*>(self)->deadline_ ? 1 : 0; }, this);
        Exec("PRAGMA journal_mode=WAL");
        // A claim is on disk before the answer that pays it leaves.
        Exec("PRAGMA synchronous=FULL");
    }
    ~GiftConn() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    GiftConn(const GiftConn&) = delete;
    GiftConn& operator=(const GiftConn&) = delete;

    void Arm() { deadline_ = Clock::now() + timeout_; }

    void Exec(const char* sql) {
        Arm();
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw StoreError("SQLite: " + msg);
        }
    }

    // A prepared statement, reset and unbound, with its parameters bound in order.
    struct Stmt {
        GiftConn& conn;
        sqlite3_stmt* stmt;
        ~Stmt() { sqlite3_reset(stmt); }
        Stmt& Text(int i, const std::string& v) {
            if (sqlite3_bind_text(stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
                SQLITE_OK)
                conn.Fail("bind");
            return *this;
        }
        Stmt& Int(int i, std::int64_t v) {
            sqlite3_bind_int64(stmt, i, v);
            return *this;
        }
        // True for a row, false at the end.
        bool Step() {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) return true;
            if (rc != SQLITE_DONE) conn.Fail("step");
            return false;
        }
        std::int64_t ColInt(int i) { return sqlite3_column_int64(stmt, i); }
        std::string ColText(int i) {
            const auto* p = sqlite3_column_text(stmt, i);
            return p ? std::string(reinterpret_cast<const char*>(p),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                     : std::string();
        }
    };

    Stmt Prepare(const char* sql) {
        Arm();
        for (auto& [s, stmt] : statements_)
            if (s == sql) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                return Stmt{*this, stmt};
            }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail("prepare");
        statements_.emplace_back(sql, stmt);
        return Stmt{*this, stmt};
    }

    int Changes() { return sqlite3_changes(db_); }

    void Rollback() noexcept { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    [[noreturn]] void Fail(const char* what) {
        int code = sqlite3_errcode(db_);
        std::string msg = code == SQLITE_INTERRUPT ? "statement time-out" : sqlite3_errmsg(db_);
        throw StoreError(std::string("SQLite gifts ") + what + ": " + msg);
    }

  private:
    sqlite3* db_ = nullptr;
    std::chrono::milliseconds timeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};

// Rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(GiftConn& c) : c_(c) { c_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) c_.Rollback();
    }
    void Commit() {
        c_.Exec("COMMIT");
        done_ = true;
    }

  private:
    GiftConn& c_;
    bool done_ = false;
};

constexpr const char* kMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_at INTEGER NOT NULL)";

constexpr const char* kGiftTables =
    "CREATE TABLE gift_codes ("
    " code TEXT PRIMARY KEY,"
    " gift_name TEXT NOT NULL,"
    " coins INTEGER NOT NULL,"
    " diamonds INTEGER NOT NULL,"
    " car_ids TEXT NOT NULL,"
    " unlimited INTEGER NOT NULL,"
    " max_uses INTEGER NOT NULL DEFAULT 0,"
    " expires_at INTEGER NOT NULL DEFAULT 0,"
    " revoked INTEGER NOT NULL DEFAULT 0,"
    " uses INTEGER NOT NULL DEFAULT 0,"
    " created_at INTEGER NOT NULL);"
    "CREATE TABLE gift_uses ("
    " id INTEGER PRIMARY KEY,"
    " code TEXT NOT NULL REFERENCES gift_codes(code),"
    " claimed_at INTEGER NOT NULL,"
    " marked_at INTEGER NOT NULL DEFAULT 0,"
    " device TEXT);"
    "CREATE INDEX gift_uses_by_code ON gift_uses(code)";

constexpr const char* kFind =
    "SELECT code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at, revoked, uses, "
    "created_at FROM gift_codes WHERE code = ?1";
constexpr const char* kList =
    "SELECT code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at, revoked, uses, "
    "created_at FROM gift_codes ORDER BY created_at, code";
// The one statement that decides who is paid: the condition is GiftCanPay's, held under the
// database's write lock.
constexpr const char* kClaim =
    "UPDATE gift_codes SET uses = uses + 1 WHERE code = ?1 AND revoked = 0"
    " AND (expires_at = 0 OR expires_at > ?2)"
    " AND ((unlimited = 0 AND uses = 0) OR (unlimited = 1 AND (max_uses = 0 OR uses < max_uses)))";
constexpr const char* kRecordUse = "INSERT INTO gift_uses (code, claimed_at) VALUES (?1, ?2)";
constexpr const char* kMarkUse =
    "UPDATE gift_uses SET device = ?2, marked_at = ?3"
    " WHERE id = (SELECT min(id) FROM gift_uses WHERE code = ?1 AND device IS NULL)";
constexpr const char* kDeviceUse = "SELECT 1 FROM gift_uses WHERE code = ?1 AND device = ?2";
constexpr const char* kClaimForMark =
    "UPDATE gift_codes SET uses = 1 WHERE code = ?1 AND unlimited = 0 AND uses = 0";
constexpr const char* kRecordMarkedUse =
    "INSERT INTO gift_uses (code, claimed_at, marked_at, device) VALUES (?1, ?2, ?2, ?3)";
constexpr const char* kInsert =
    "INSERT INTO gift_codes (code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at,"
    " revoked, uses, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, ?9)"
    " ON CONFLICT (code) DO NOTHING";
constexpr const char* kUses =
    "SELECT claimed_at, marked_at, coalesce(device, '') FROM gift_uses WHERE code = ?1 ORDER BY id";
constexpr const char* kAddUses = "UPDATE gift_codes SET uses = uses + ?2 WHERE code = ?1";
constexpr const char* kRevoke = "UPDATE gift_codes SET revoked = 1 WHERE code = ?1";
constexpr const char* kCount =
    "SELECT (SELECT count(*) FROM gift_codes WHERE revoked = 0 AND (expires_at = 0 OR expires_at > ?1)"
    " AND (uses = 0 OR (unlimited = 1 AND (max_uses = 0 OR uses < max_uses)))),"
    " (SELECT coalesce(sum(uses), 0) FROM gift_codes)";

GiftCode ReadCode(GiftConn::Stmt& s) {
    GiftCode c;
    c.code = s.ColText(0);
    c.giftName = s.ColText(1);
    c.coins = s.ColInt(2);
    c.diamonds = s.ColInt(3);
    c.carIds = s.ColText(4);
    c.unlimited = s.ColInt(5) != 0;
    c.maxUses = s.ColInt(6);
    c.expiresAt = s.ColInt(7);
    c.revoked = s.ColInt(8) != 0;
    c.uses = s.ColInt(9);
    c.createdAt = s.ColInt(10);
    return c;
}

class SqliteGiftStore final : public GiftStore {
  public:
    SqliteGiftStore(const std::string& path, const StoreOptions& options) {
        // The file may be made here first (the operators' command); it holds device ids, so it is
        // private. Only a file that does not exist yet: closing a descriptor of a file this process
        // has open in SQLite would drop all of its locks on it.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        auto first = std::make_unique<GiftConn>(path, options.timeoutMs);
        Migrate(*first);
        pool_.Add(std::move(first));
        // Claims queue on SQLite's one write lock anyway; a few connections keep reads going.
        unsigned n = std::clamp(options.readers, 1u, 8u);
        for (unsigned i = 1; i < n; ++i) pool_.Add(std::make_unique<GiftConn>(path, options.timeoutMs));
        tally_ = std::make_unique<UseTally>([this](const std::map<std::string, std::int64_t>& uses) {
            auto c = pool_.Borrow();
            Transaction tx(*c);
            for (const auto& [code, count] : uses) c->Prepare(kAddUses).Text(1, code).Int(2, count).Step();
            tx.Commit();
        });
    }
    ~SqliteGiftStore() override { tally_.reset(); }

    ReadResult ClaimForRead(const std::string& code, std::int64_t now) override {
        auto c = pool_.Borrow();
        ReadResult out;
        auto held = FindOn(*c, code);
        if (!held || !GiftIsLive(*held, now)) return out;
        out.code = *held;
        if (!GiftCanPay(*held, now)) {
            out.outcome = ReadOutcome::Used;
            return out;
        }
        if (held->unlimited && held->maxUses == 0) {
            tally_->Add(code);
            out.outcome = ReadOutcome::Paid;
            return out;
        }
        Transaction tx(*c);
        c->Prepare(kClaim).Text(1, code).Int(2, now).Step();
        if (c->Changes() != 1) {
            out.outcome = ReadOutcome::Used;
            return out;
        }
        // Unlimited codes are counted only; single-use ones keep their use for the device's mark.
        if (!held->unlimited) c->Prepare(kRecordUse).Text(1, code).Int(2, now).Step();
        tx.Commit();
        out.outcome = ReadOutcome::Paid;
        out.code.uses += 1;
        return out;
    }

    MarkOutcome Mark(const std::string& code, const std::string& device, std::int64_t now) override {
        auto c = pool_.Borrow();
        Transaction tx(*c);
        auto held = FindOn(*c, code);
        if (!held) return MarkOutcome::Unknown;
        if (held->unlimited) return MarkOutcome::Marked;
        c->Prepare(kMarkUse).Text(1, code).Text(2, device).Int(3, now).Step();
        if (c->Changes() == 1) {
            tx.Commit();
            return MarkOutcome::Marked;
        }
        auto mine = c->Prepare(kDeviceUse);
        if (mine.Text(1, code).Text(2, device).Step()) return MarkOutcome::Marked;
        // Marked before it was read: the code is spent all the same, so no one reads it later.
        c->Prepare(kClaimForMark).Text(1, code).Step();
        if (c->Changes() == 1 && GiftIsLive(*held, now)) {
            c->Prepare(kRecordMarkedUse).Text(1, code).Int(2, now).Text(3, device).Step();
            tx.Commit();
            return MarkOutcome::Marked;
        }
        return MarkOutcome::TakenByOther;
    }

    bool Add(const GiftCode& code, std::int64_t now) override {
        auto c = pool_.Borrow();
        c->Prepare(kInsert)
            .Text(1, code.code)
            .Text(2, code.giftName.empty() ? code.code : code.giftName)
            .Int(3, code.coins)
            .Int(4, code.diamonds)
            .Text(5, code.carIds)
            .Int(6, code.unlimited ? 1 : 0)
            .Int(7, code.maxUses)
            .Int(8, code.expiresAt)
            .Int(9, now)
            .Step();
        return c->Changes() == 1;
    }

    std::vector<GiftCode> List() override {
        auto c = pool_.Borrow();
        std::vector<GiftCode> out;
        auto s = c->Prepare(kList);
        while (s.Step()) out.push_back(ReadCode(s));
        return out;
    }

    std::optional<GiftCode> Find(const std::string& code) override {
        auto c = pool_.Borrow();
        return FindOn(*c, code);
    }

    std::vector<GiftUse> Uses(const std::string& code) override {
        auto c = pool_.Borrow();
        std::vector<GiftUse> out;
        auto s = c->Prepare(kUses);
        s.Text(1, code);
        while (s.Step()) out.push_back({s.ColInt(0), s.ColInt(1), s.ColText(2)});
        return out;
    }

    bool Revoke(const std::string& code) override {
        auto c = pool_.Borrow();
        c->Prepare(kRevoke).Text(1, code).Step();
        return c->Changes() == 1;
    }

    Counts Count(std::int64_t now) override {
        auto c = pool_.Borrow();
        auto s = c->Prepare(kCount);
        s.Int(1, now);
        Counts out;
        if (s.Step()) {
            out.activeCodes = s.ColInt(0);
            out.uses = s.ColInt(1) + tally_->Pending();
        }
        return out;
    }

  private:
    static std::optional<GiftCode> FindOn(GiftConn& c, const std::string& code) {
        auto s = c.Prepare(kFind);
        s.Text(1, code);
        if (!s.Step()) return std::nullopt;
        return ReadCode(s);
    }

    // Each migration runs once, in its own transaction, whoever opens the file first.
    static void Migrate(GiftConn& c) {
        c.Exec(kMigrations);
        Transaction tx(c);
        auto applied = c.Prepare("SELECT 1 FROM schema_migrations WHERE name = ?1");
        if (applied.Text(1, kGiftMigration).Step()) return;
        c.Exec(kGiftTables);
        auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        c.Prepare("INSERT INTO schema_migrations (name, applied_at) VALUES (?1, ?2)")
            .Text(1, kGiftMigration)
            .Int(2, now)
            .Step();
        tx.Commit();
    }

    ConnectionPool<GiftConn> pool_;
    std::unique_ptr<UseTally> tally_;  // flushes through the pool, so it goes first
};

}  // namespace

std::unique_ptr<GiftStore> OpenSqliteGiftStore(const std::string& path, const StoreOptions& options) {
    return std::make_unique<SqliteGiftStore>(path, options);
}

}  // namespace kavrel::server
