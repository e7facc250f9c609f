#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <vector>

#include "server/ConnectionPool.hpp"
#include "server/GiftRules.hpp"
#include "server/GiftStore.hpp"
#include "server/Log.hpp"
#include "server/PgConn.hpp"

namespace kavrel::server {
namespace {

class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    ExecStatusType Status() const { return PQresultStatus(r_); }
    int Rows() const { return PQntuples(r_); }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::int64_t Int(int row, int col) const {
        std::int64_t v = 0;
        const char* p = PQgetvalue(r_, row, col);
        std::from_chars(p, p + PQgetlength(r_, row, col), v);
        return v;
    }

  private:
    PGresult* r_;
};

// Text-format statements with every value a parameter; the database ends one past the time-out.
class GiftPgConn {
  public:
    GiftPgConn(const std::string& url, unsigned timeoutMs) : conn_(url, timeoutMs, "gifts") {}

    void EnsureOpen() { conn_.EnsureOpen(); }

    Result Run(const char* sql, std::initializer_list<std::string> params = {}) {
        return Result(conn_.Statement(sql, std::vector<std::string>(params)).release());
    }

    // Several statements without parameters (a migration).
    void RunScript(const char* sql) {
        Result r(PQexec(conn_.raw(), sql));
        if (r.Status() != PGRES_COMMAND_OK && r.Status() != PGRES_TUPLES_OK)
            throw StoreError(std::string("PostgreSQL gifts: ") + PQerrorMessage(conn_.raw()));
    }

  private:
    // Bounded waits, the time-outs and the notice log come with the shared connection.
    PgConn conn_;
};

class Transaction {
  public:
    explicit Transaction(GiftPgConn& c) : c_(c) { c_.Run("BEGIN"); }
    ~Transaction() {
        if (done_) return;
        try {
            c_.Run("ROLLBACK");
        } catch (const StoreError&) {
            // A broken connection is opened afresh before its next use.
        }
    }
    void Commit() {
        c_.Run("COMMIT");
        done_ = true;
    }

  private:
    GiftPgConn& c_;
    bool done_ = false;
};

constexpr const char* kGiftTables =
    "CREATE TABLE gift_codes ("
    " code TEXT PRIMARY KEY,"
    " gift_name TEXT NOT NULL,"
    " coins BIGINT NOT NULL,"
    " diamonds BIGINT NOT NULL,"
    " car_ids TEXT NOT NULL,"
    " unlimited SMALLINT NOT NULL,"
    " max_uses BIGINT NOT NULL DEFAULT 0,"
    " expires_at BIGINT NOT NULL DEFAULT 0,"
    " revoked SMALLINT NOT NULL DEFAULT 0,"
    " uses BIGINT NOT NULL DEFAULT 0,"
    " created_at BIGINT NOT NULL);"
    "CREATE TABLE gift_uses ("
    " id BIGSERIAL PRIMARY KEY,"
    " code TEXT NOT NULL REFERENCES gift_codes(code),"
    " claimed_at BIGINT NOT NULL,"
    " marked_at BIGINT NOT NULL DEFAULT 0,"
    " device TEXT);"
    "CREATE INDEX gift_uses_by_code ON gift_uses(code)";

constexpr const char* kFind =
    "SELECT code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at, revoked, uses, "
    "created_at FROM gift_codes WHERE code = $1";
constexpr const char* kList =
    "SELECT code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at, revoked, uses, "
    "created_at FROM gift_codes ORDER BY created_at, code";
// The row lock orders concurrent claims, and each re-checks the condition on the row the one
// before it left: exactly one reader of a single-use code changes it. Several servers on one
// database are covered the same way.
constexpr const char* kClaim =
    "WITH claimed AS (UPDATE gift_codes SET uses = uses + 1 WHERE code = $1 AND revoked = 0"
    " AND (expires_at = 0 OR expires_at > $2::bigint)"
    " AND ((unlimited = 0 AND uses = 0) OR (unlimited = 1 AND (max_uses = 0 OR uses < max_uses)))"
    " RETURNING code, unlimited),"
    " recorded AS (INSERT INTO gift_uses (code, claimed_at)"
    "  SELECT code, $2::bigint FROM claimed WHERE unlimited = 0)"
    " SELECT count(*) FROM claimed";
constexpr const char* kLockCode =
    "SELECT unlimited, uses, revoked, expires_at FROM gift_codes WHERE code = $1 FOR UPDATE";
constexpr const char* kMarkUse =
    "UPDATE gift_uses SET device = $2, marked_at = $3::bigint"
    " WHERE id = (SELECT min(id) FROM gift_uses WHERE code = $1 AND device IS NULL) RETURNING id";
constexpr const char* kDeviceUse = "SELECT 1 FROM gift_uses WHERE code = $1 AND device = $2";
constexpr const char* kClaimForMark =
    "UPDATE gift_codes SET uses = 1 WHERE code = $1 AND unlimited = 0 AND uses = 0 RETURNING code";
constexpr const char* kRecordMarkedUse =
    "INSERT INTO gift_uses (code, claimed_at, marked_at, device) VALUES ($1, $2::bigint, $2::bigint, $3)";
constexpr const char* kInsert =
    "INSERT INTO gift_codes (code, gift_name, coins, diamonds, car_ids, unlimited, max_uses, expires_at,"
    " revoked, uses, created_at) VALUES ($1, $2, $3::bigint, $4::bigint, $5, $6::smallint, $7::bigint,"
    " $8::bigint, 0, 0, $9::bigint) ON CONFLICT (code) DO NOTHING RETURNING code";
constexpr const char* kUses =
    "SELECT claimed_at, marked_at, coalesce(device, '') FROM gift_uses WHERE code = $1 ORDER BY id";
constexpr const char* kAddUses = "UPDATE gift_codes SET uses = uses + $2::bigint WHERE code = $1";
constexpr const char* kRevoke = "UPDATE gift_codes SET revoked = 1 WHERE code = $1 RETURNING code";
constexpr const char* kCount =
    "SELECT (SELECT count(*) FROM gift_codes WHERE revoked = 0 AND (expires_at = 0 OR expires_at > "
    "$1::bigint)"
    " AND (uses = 0 OR (unlimited = 1 AND (max_uses = 0 OR uses < max_uses)))),"
    " (SELECT coalesce(sum(uses), 0) FROM gift_codes)";

GiftCode ReadCode(const Result& r, int row) {
    GiftCode c;
    c.code = r.Text(row, 0);
    c.giftName = r.Text(row, 1);
    c.coins = r.Int(row, 2);
    c.diamonds = r.Int(row, 3);
    c.carIds = r.Text(row, 4);
    c.unlimited = r.Int(row, 5) != 0;
    c.maxUses = r.Int(row, 6);
    c.expiresAt = r.Int(row, 7);
    c.revoked = r.Int(row, 8) != 0;
    c.uses = r.Int(row, 9);
    c.createdAt = r.Int(row, 10);
    return c;
}

std::string Num(std::int64_t v) {
    return std::to_string(v);
}

class PostgresGiftStore final : public GiftStore {
  public:
    PostgresGiftStore(const std::string& url, const StoreOptions& options) {
        auto first = std::make_unique<GiftPgConn>(url, options.timeoutMs);
        Migrate(*first);
        pool_.Add(std::move(first));
        unsigned n = std::clamp(options.readers, 1u, 16u);
        for (unsigned i = 1; i < n; ++i) pool_.Add(std::make_unique<GiftPgConn>(url, options.timeoutMs));
        tally_ = std::make_unique<UseTally>([this](const std::map<std::string, std::int64_t>& uses) {
            auto c = pool_.Borrow();
            c->EnsureOpen();
            Transaction tx(*c);
            for (const auto& [code, count] : uses) c->Run(kAddUses, {code, Num(count)});
            tx.Commit();
        });
    }
    ~PostgresGiftStore() override { tally_.reset(); }

    ReadResult ClaimForRead(const std::string& code, std::int64_t now) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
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
        Result claimed = c->Run(kClaim, {code, Num(now)});
        if (claimed.Int(0, 0) != 1) {
            out.outcome = ReadOutcome::Used;
            return out;
        }
        out.outcome = ReadOutcome::Paid;
        out.code.uses += 1;
        return out;
    }

    MarkOutcome Mark(const std::string& code, const std::string& device, std::int64_t now) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        Transaction tx(*c);
        Result held = c->Run(kLockCode, {code});
        if (held.Rows() == 0) return MarkOutcome::Unknown;
        if (held.Int(0, 0) != 0) return MarkOutcome::Marked;
        if (c->Run(kMarkUse, {code, device, Num(now)}).Rows() == 1) {
            tx.Commit();
            return MarkOutcome::Marked;
        }
        if (c->Run(kDeviceUse, {code, device}).Rows() == 1) return MarkOutcome::Marked;
        bool live = held.Int(0, 2) == 0 && (held.Int(0, 3) == 0 || held.Int(0, 3) > now);
        // Marked before it was read: the code is spent all the same, so no one reads it later.
        if (live && c->Run(kClaimForMark, {code}).Rows() == 1) {
            c->Run(kRecordMarkedUse, {code, Num(now), device});
            tx.Commit();
            return MarkOutcome::Marked;
        }
        return MarkOutcome::TakenByOther;
    }

    bool Add(const GiftCode& code, std::int64_t now) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        return c->Run(kInsert, {code.code, code.giftName.empty() ? code.code : code.giftName, Num(code.coins),
                                Num(code.diamonds), code.carIds, Num(code.unlimited ? 1 : 0),
                                Num(code.maxUses), Num(code.expiresAt), Num(now)})
                   .Rows() == 1;
    }

    std::vector<GiftCode> List() override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        Result r = c->Run(kList);
        std::vector<GiftCode> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadCode(r, i));
        return out;
    }

    std::optional<GiftCode> Find(const std::string& code) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        return FindOn(*c, code);
    }

    std::vector<GiftUse> Uses(const std::string& code) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        Result r = c->Run(kUses, {code});
        std::vector<GiftUse> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back({r.Int(i, 0), r.Int(i, 1), r.Text(i, 2)});
        return out;
    }

    bool Revoke(const std::string& code) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        return c->Run(kRevoke, {code}).Rows() == 1;
    }

    Counts Count(std::int64_t now) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        Result r = c->Run(kCount, {Num(now)});
        return {r.Int(0, 0), r.Int(0, 1) + tally_->Pending()};
    }

  private:
    static std::optional<GiftCode> FindOn(GiftPgConn& c, const std::string& code) {
        Result r = c.Run(kFind, {code});
        if (r.Rows() == 0) return std::nullopt;
        return ReadCode(r, 0);
    }

    // Several servers may start on one database at once; the advisory lock runs each migration
    // exactly once.
    static void Migrate(GiftPgConn& c) {
        Transaction tx(c);
        c.Run("SELECT pg_advisory_xact_lock(7302118)");
        c.Run(
            "CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_at BIGINT NOT "
            "NULL)");
        if (c.Run("SELECT 1 FROM schema_migrations WHERE name = $1", {kGiftMigration}).Rows() == 0) {
            c.RunScript(kGiftTables);
            auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
            c.Run("INSERT INTO schema_migrations (name, applied_at) VALUES ($1, $2::bigint)",
                  {kGiftMigration, Num(now)});
        }
        tx.Commit();
    }

    ConnectionPool<GiftPgConn> pool_;
    std::unique_ptr<UseTally> tally_;  // flushes through the pool, so it goes first
};

}  // namespace

std::unique_ptr<GiftStore> OpenPostgresGiftStore(const std::string& url, const StoreOptions& options) {
    return std::make_unique<PostgresGiftStore>(url, options);
}

}  // namespace kavrel::server
