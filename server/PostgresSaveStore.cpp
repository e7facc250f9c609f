#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "server/ConnectionPool.hpp"
#include "server/GroupCommit.hpp"
#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/SaveStore.hpp"
#include "server/VersionRule.hpp"

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

class PgResult {
  public:
    explicit PgResult(PGresult* r) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(PgResult&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

class PgConn {
  public:
    PgConn(const std::string& url, unsigned timeoutMs) : url_(url), timeout_(timeoutMs) { Connect(); }
    ~PgConn() { PQfinish(conn_); }
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // A connection the database dropped, or one we gave up waiting on, is opened afresh before
    // it is used again.
    void EnsureOpen() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK && !broken_) return;
        PQfinish(conn_);
        conn_ = nullptr;
        broken_ = false;
        Connect();
    }

    // A transaction's statements end by its stores' deadline.
    void Cap(Clock::time_point cap) { cap_ = cap; }

    void Exec(const char* sql) {
        PgResult r = Run(sql, {}, 0, false);
        Check(r, PGRES_COMMAND_OK, "exec");
    }

    // Every value is a parameter; `binaryMask` marks parameters sent as raw bytes. Results are binary.
    PgResult Query(const char* sql, std::initializer_list<const std::string*> params,
                   unsigned binaryMask = 0) {
        PgResult r = Run(sql, params, binaryMask, true);
        Check(r, PGRES_TUPLES_OK, "query");
        return r;
    }

  private:
    void Connect() {
        // The URL's own connect_timeout wins over ours.
        std::string seconds = std::to_string(std::max<long long>(2, (timeout_.count() + 999) / 1000));
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {seconds.c_str(), url_.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError("cannot connect to PostgreSQL: " + msg);
        }
        // libpq prints notices to stderr by default; our stderr is the JSON log.
        PQsetNoticeProcessor(
            conn_,
            [](void*, const char* message) {
                LogLine({{"event", "postgresql_notice"}, {"message", message}});
            },
            nullptr);
        // The database ends a statement or a lock wait past the time-out; a database that does
        // not answer at all is caught by our own deadline in Run().
        std::string ms = std::to_string(timeout_.count());
        Exec("SET client_min_messages = warning");
        Exec(("SET statement_timeout = " + ms).c_str());
        Exec(("SET lock_timeout = " + ms).c_str());
        Exec(("SET idle_in_transaction_session_timeout = " + std::to_string(4 * timeout_.count())).c_str());
    }

    PgResult Run(const char* sql, std::initializer_list<const std::string*> params, unsigned binaryMask,
                 bool binaryResult) {
        if (!conn_) throw StoreError("PostgreSQL: not connected");
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        unsigned bit = 1;
        for (const std::string* p : params) {
            values.push_back(p->data());
            lengths.push_back(static_cast<int>(p->size()));
            formats.push_back((binaryMask & bit) ? 1 : 0);
            bit <<= 1;
        }
        if (!PQsendQueryParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), binaryResult ? 1 : 0))
            Broken("send");
        // Half a second over the database's own time-out, so its clear error usually comes first.
        auto deadline = std::min(Clock::now() + timeout_, cap_) + std::chrono::milliseconds(500);
        int flushed;
        while ((flushed = PQflush(conn_)) == 1) Wait(POLLOUT | POLLIN, deadline);
        if (flushed < 0) Broken("send");
        while (PQisBusy(conn_)) {
            Wait(POLLIN, deadline);
            if (!PQconsumeInput(conn_)) Broken("read");
        }
        PGresult* first = PQgetResult(conn_);
        // One statement, one result; the rest are drained so the connection is ready again.
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        return PgResult(first);
    }

    void Wait(short events, Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{PQsocket(conn_), events, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
            // Ask the server to stop, but do not wait on an answer that may never come.
            broken_ = true;
            throw StoreError("PostgreSQL: no answer within the time-out");
        }
    }

    [[noreturn]] void Broken(const char* what) {
        broken_ = true;
        throw StoreError(std::string("PostgreSQL ") + what + ": " + PQerrorMessage(conn_));
    }

    void Check(const PgResult& r, ExecStatusType want, const char* what) {
        if (PQresultStatus(r.get()) != want) {
            if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
            throw StoreError(std::string("PostgreSQL ") + what + ": " + PQerrorMessage(conn_));
        }
    }

    std::string url_;
    std::chrono::milliseconds timeout_;
    Clock::time_point cap_ = Clock::time_point::max();
    PGconn* conn_ = nullptr;
    bool broken_ = false;
};

std::int64_t ReadInt8(const PgResult& r, int row, int col) {
    if (PQgetlength(r.get(), row, col) != 8) throw StoreError("PostgreSQL: unexpected integer width");
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, col));
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cloud_saves ("
    " user_id TEXT NOT NULL,"
    " file_name TEXT NOT NULL,"
    " version BIGINT NOT NULL,"
    " document BYTEA NOT NULL,"
    " updated_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " PRIMARY KEY (user_id, file_name))";

constexpr const char* kFetch =
    "SELECT version, document FROM cloud_saves WHERE user_id = $1 AND file_name = $2";

// The row lock makes stores of one copy by several servers queue; each judges the version the
// one before it left.
constexpr const char* kLockVersion =
    "SELECT version FROM cloud_saves WHERE user_id = $1 AND file_name = $2 FOR UPDATE";
constexpr const char* kInsert =
    "INSERT INTO cloud_saves (user_id, file_name, version, document) VALUES ($1, $2, $3::bigint, $4)"
    " ON CONFLICT (user_id, file_name) DO NOTHING RETURNING version";
constexpr const char* kUpdate =
    "UPDATE cloud_saves SET version = $3::bigint, document = $4, updated_at = now()"
    " WHERE user_id = $1 AND file_name = $2 RETURNING version";

class PgWriter final : public StoreBatchBackend {
  public:
    PgWriter(const std::string& url, unsigned timeoutMs) : conn_(url, timeoutMs) {}

    void Begin(Clock::time_point deadline) override {
        conn_.EnsureOpen();
        conn_.Cap(deadline);
        conn_.Exec("BEGIN");
        // The database ends the transaction's lock waits and statements by the stores' deadline,
        // with its own clear error; our cap catches a database that does not answer at all.
        if (deadline != Clock::time_point::max()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            std::string ms = std::to_string(std::max<long long>(1, left));
            conn_.Exec(("SET LOCAL statement_timeout = " + ms).c_str());
            conn_.Exec(("SET LOCAL lock_timeout = " + ms).c_str());
        }
    }

    SaveStore::StoreResult Apply(const PendingStore& s) override {
        SaveStore::StoreResult result;
        std::string v = std::to_string(s.version);
        for (int attempt = 0; attempt < 2; ++attempt) {
            PgResult held = conn_.Query(kLockVersion, {&s.user, &s.file});
            if (PQntuples(held.get()) == 1) {
                std::int64_t heldVersion = ReadInt8(held, 0, 0);
                if (!IsNewerVersion(s.version, heldVersion)) {
                    result.currentVersion = heldVersion;
                    return result;
                }
                conn_.Query(kUpdate, {&s.user, &s.file, &v, s.document.get()}, 1u << 3);
                result.stored = true;
                result.currentVersion = s.version;
                return result;
            }
            if (s.newCopies && !s.newCopies->Take()) {
                result.newCopyRefused = true;
                return result;
            }
            PgResult inserted = conn_.Query(kInsert, {&s.user, &s.file, &v, s.document.get()}, 1u << 3);
            if (PQntuples(inserted.get()) == 1) {
                result.stored = true;
                result.currentVersion = s.version;
                return result;
            }
            // Another server made the row meanwhile: judge against it.
        }
        throw StoreError("PostgreSQL: stored row vanished");
    }

    // synchronous_commit as the database sets it; with its default (on) COMMIT returns once the
    // log is flushed.
    void Commit() override {
        conn_.Exec("COMMIT");
        conn_.Cap(Clock::time_point::max());
    }

    void Rollback() noexcept override {
        conn_.Cap(Clock::time_point::max());
        try {
            conn_.Exec("ROLLBACK");
        } catch (const StoreError&) {
            // A broken connection is reopened at the next Begin.
        }
    }

  private:
    PgConn conn_;
};

constexpr unsigned kWriters = 8;

class PostgresSaveStore final : public SaveStore {
  public:
    PostgresSaveStore(const std::string& url, const StoreOptions& options) {
        auto first = std::make_unique<PgConn>(url, options.timeoutMs);
        // Several servers may start on one database at once; the lock keeps their CREATEs apart.
        first->Exec("BEGIN");
        first->Query("SELECT pg_advisory_xact_lock(7302117)", {});
        first->Exec(kSchema);
        first->Exec("COMMIT");
        readers_.Add(std::move(first));
        for (unsigned i = 1; i < options.readers; ++i)
            readers_.Add(std::make_unique<PgConn>(url, options.timeoutMs));
        probe_ = std::make_unique<PgConn>(url, options.timeoutMs);
        // A store's statements are round trips with the database's work in between; a few writers
        // overlap them, and each batch still commits with one log flush.
        std::vector<std::unique_ptr<StoreBatchBackend>> writers;
        for (unsigned i = 0; i < kWriters; ++i)
            writers.push_back(std::make_unique<PgWriter>(url, options.timeoutMs));
        writes_ = std::make_unique<GroupCommit>(std::move(writers), options.writeQueueLimit,
                                                std::chrono::milliseconds(options.timeoutMs));
    }

    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        auto c = readers_.Borrow();
        c->EnsureOpen();
        PgResult r = c->Query(kFetch, {&user, &file});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        std::int64_t held = ReadInt8(r, 0, 0);
        if (!IsNewerVersion(held, version)) return std::nullopt;
        return Saved{
            held, std::make_shared<const std::string>(PQgetvalue(r.get(), 0, 1),
                                                      static_cast<std::size_t>(PQgetlength(r.get(), 0, 1)))};
    }

    void StoreIfNewerAsync(const std::string& user, const std::string& file, std::int64_t version,
                           std::string document, TokenBucket* newCopies, StoreDone done) override {
        writes_->Store(user, file, version, std::move(document), newCopies, std::move(done));
    }

    bool Ping() override {
        std::lock_guard lock(probeMutex_);
        try {
            probe_->EnsureOpen();
            probe_->Query("SELECT 1", {});
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    const char* Kind() const override { return "postgresql"; }

  private:
    ConnectionPool<PgConn> readers_;
    std::mutex probeMutex_;
    std::unique_ptr<PgConn> probe_;
    std::unique_ptr<GroupCommit> writes_;
};

}  // namespace

std::unique_ptr<SaveStore> OpenPostgresSaveStore(const std::string& url, const StoreOptions& options) {
    StoreOptions o = options;
    if (o.readers == 0) o.readers = 1;
    return std::make_unique<PostgresSaveStore>(url, o);
}

}  // namespace kavrel::server
