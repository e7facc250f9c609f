#include <libpq-fe.h>

#include <utility>
#include <vector>

#include "server/ConnectionPool.hpp"
#include "server/Log.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {
namespace {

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
    explicit PgConn(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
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
        Exec("SET client_min_messages = warning");
    }
    ~PgConn() { PQfinish(conn_); }
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    // A connection the database dropped is reopened before it is used again.
    void EnsureOpen() {
        if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
    }

    void Exec(const char* sql) {
        PgResult r(PQexec(conn_, sql));
        Check(r, PGRES_COMMAND_OK, "exec");
    }

    // Every value is a parameter; `binaryMask` marks parameters sent as raw bytes. Results are binary.
    PgResult Query(const char* sql, std::initializer_list<const std::string*> params,
                   unsigned binaryMask = 0) {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        unsigned bit = 1;
        for (const std::string* p : params) {
            values.push_back(p->data());
            lengths.push_back(static_cast<int>(p->size()));
            formats.push_back((binaryMask & bit) ? 1 : 0);
            bit <<= 1;
        }
        PgResult r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                lengths.data(), formats.data(), 1));
        Check(r, PGRES_TUPLES_OK, "query");
        return r;
    }

  private:
    void Check(const PgResult& r, ExecStatusType want, const char* what) {
        if (PQresultStatus(r.get()) != want)
            throw StoreError(std::string("PostgreSQL ") + what + ": " + PQerrorMessage(conn_));
    }

    PGconn* conn_;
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

constexpr const char* kFetchNewer =
    "SELECT version, document FROM cloud_saves WHERE user_id = $1 AND file_name = $2 AND version > "
    "$3::bigint";

// The row lock taken by ON CONFLICT makes two concurrent stores queue; the WHERE is checked
// against the row as the first one left it, so only a strictly newer version replaces it.
constexpr const char* kStoreIfNewer =
    "INSERT INTO cloud_saves (user_id, file_name, version, document) VALUES ($1, $2, $3::bigint, $4)"
    " ON CONFLICT (user_id, file_name) DO UPDATE SET"
    "  version = EXCLUDED.version, document = EXCLUDED.document, updated_at = now()"
    " WHERE cloud_saves.version < EXCLUDED.version"
    " RETURNING version";

constexpr const char* kCurrentVersion =
    "SELECT version FROM cloud_saves WHERE user_id = $1 AND file_name = $2";

class PostgresSaveStore final : public SaveStore {
  public:
    PostgresSaveStore(const std::string& url, unsigned connections) {
        auto first = std::make_unique<PgConn>(url);
        // Several servers may start on one database at once; the lock keeps their CREATEs apart.
        first->Exec("BEGIN");
        first->Query("SELECT pg_advisory_xact_lock(7302117)", {});
        first->Exec(kSchema);
        first->Exec("COMMIT");
        pool_.Add(std::move(first));
        for (unsigned i = 1; i < connections; ++i) pool_.Add(std::make_unique<PgConn>(url));
    }

    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        std::string v = std::to_string(version);
        PgResult r = c->Query(kFetchNewer, {&user, &file, &v});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        Saved out;
        out.version = ReadInt8(r, 0, 0);
        out.document.assign(PQgetvalue(r.get(), 0, 1), static_cast<std::size_t>(PQgetlength(r.get(), 0, 1)));
        return out;
    }

    StoreResult StoreIfNewer(const std::string& user, const std::string& file, std::int64_t version,
                             const std::string& document) override {
        auto c = pool_.Borrow();
        c->EnsureOpen();
        std::string v = std::to_string(version);
        PgResult r = c->Query(kStoreIfNewer, {&user, &file, &v, &document}, 1u << 3);
        StoreResult result;
        if (PQntuples(r.get()) == 1) {
            result.stored = true;
            result.currentVersion = ReadInt8(r, 0, 0);
            return result;
        }
        PgResult q = c->Query(kCurrentVersion, {&user, &file});
        if (PQntuples(q.get()) != 1) throw StoreError("PostgreSQL: stored row vanished");
        result.currentVersion = ReadInt8(q, 0, 0);
        return result;
    }

    bool Ping() override {
        try {
            auto c = pool_.Borrow();
            c->EnsureOpen();
            c->Query("SELECT 1", {});
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    const char* Kind() const override { return "postgresql"; }

  private:
    ConnectionPool<PgConn> pool_;
};

}  // namespace

std::unique_ptr<SaveStore> OpenPostgresSaveStore(const std::string& url, unsigned connections) {
    return std::make_unique<PostgresSaveStore>(url, connections == 0 ? 1 : connections);
}

}  // namespace kavrel::server
