#include <sqlite3.h>

#include <utility>

#include "server/ConnectionPool.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {
namespace {

class SqliteConn {
  public:
    explicit SqliteConn(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open SQLite database " + path + ": " + msg);
        }
        // Writers wait for each other instead of failing; WAL lets readers run beside a writer.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
    }
    ~SqliteConn() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw StoreError("SQLite: " + msg);
        }
    }

    // Prepared once per connection; reset and unbound on each use.
    sqlite3_stmt* Prepare(const char* sql) {
        for (auto& [s, stmt] : statements_)
            if (s == sql) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                return stmt;
            }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail("prepare");
        statements_.emplace_back(sql, stmt);
        return stmt;
    }

    [[noreturn]] void Fail(const char* what) {
        throw StoreError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db() { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};

// Rolls back unless committed, so a failure half-way leaves the stored copy as it was.
class Transaction {
  public:
    explicit Transaction(SqliteConn& c) : c_(c) { c_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        c_.Exec("COMMIT");
        done_ = true;
    }

  private:
    SqliteConn& c_;
    bool done_ = false;
};

void BindText(SqliteConn& c, sqlite3_stmt* stmt, int index, const std::string& value) {
    if (sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        c.Fail("bind");
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cloud_saves ("
    " user_id TEXT NOT NULL,"
    " file_name TEXT NOT NULL,"
    " version INTEGER NOT NULL,"
    " document BLOB NOT NULL,"
    " updated_at TEXT NOT NULL,"
    " PRIMARY KEY (user_id, file_name))";

constexpr const char* kFetchNewer =
    "SELECT version, document FROM cloud_saves WHERE user_id = ?1 AND file_name = ?2 AND version > ?3";

// Only a strictly newer version replaces the stored row; an equal or older one changes nothing.
constexpr const char* kStoreIfNewer =
    "INSERT INTO cloud_saves (user_id, file_name, version, document, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
    " ON CONFLICT (user_id, file_name) DO UPDATE SET"
    "  version = excluded.version, document = excluded.document, updated_at = excluded.updated_at"
    " WHERE excluded.version > cloud_saves.version";

constexpr const char* kCurrentVersion =
    "SELECT version FROM cloud_saves WHERE user_id = ?1 AND file_name = ?2";

class SqliteSaveStore final : public SaveStore {
  public:
    SqliteSaveStore(const std::string& path, unsigned connections) {
        auto first = std::make_unique<SqliteConn>(path);
        first->Exec(kSchema);
        pool_.Add(std::move(first));
        for (unsigned i = 1; i < connections; ++i) pool_.Add(std::make_unique<SqliteConn>(path));
    }

    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        auto c = pool_.Borrow();
        sqlite3_stmt* stmt = c->Prepare(kFetchNewer);
        BindText(*c, stmt, 1, user);
        BindText(*c, stmt, 2, file);
        sqlite3_bind_int64(stmt, 3, version);
        int rc = sqlite3_step(stmt);
        std::optional<Saved> out;
        if (rc == SQLITE_ROW) {
            out.emplace();
            out->version = sqlite3_column_int64(stmt, 0);
            const void* blob = sqlite3_column_blob(stmt, 1);
            int size = sqlite3_column_bytes(stmt, 1);
            if (blob) out->document.assign(static_cast<const char*>(blob), static_cast<std::size_t>(size));
        } else if (rc != SQLITE_DONE) {
            c->Fail("fetch");
        }
        sqlite3_reset(stmt);
        return out;
    }

    StoreResult StoreIfNewer(const std::string& user, const std::string& file, std::int64_t version,
                             const std::string& document) override {
        auto c = pool_.Borrow();
        Transaction tx(*c);
        sqlite3_stmt* stmt = c->Prepare(kStoreIfNewer);
        BindText(*c, stmt, 1, user);
        BindText(*c, stmt, 2, file);
        sqlite3_bind_int64(stmt, 3, version);
        if (sqlite3_bind_blob(stmt, 4, document.data(), static_cast<int>(document.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            c->Fail("bind");
        if (sqlite3_step(stmt) != SQLITE_DONE) c->Fail("store");
        sqlite3_reset(stmt);
        StoreResult result;
        result.stored = sqlite3_changes(c->db()) > 0;
        if (result.stored) {
            result.currentVersion = version;
        } else {
            sqlite3_stmt* q = c->Prepare(kCurrentVersion);
            BindText(*c, q, 1, user);
            BindText(*c, q, 2, file);
            if (sqlite3_step(q) != SQLITE_ROW) c->Fail("read version");
            result.currentVersion = sqlite3_column_int64(q, 0);
            sqlite3_reset(q);
        }
        tx.Commit();
        return result;
    }

    bool Ping() override {
        try {
            auto c = pool_.Borrow();
            sqlite3_stmt* stmt = c->Prepare("SELECT 1");
            bool ok = sqlite3_step(stmt) == SQLITE_ROW;
            sqlite3_reset(stmt);
            return ok;
        } catch (const StoreError&) {
            return false;
        }
    }

    const char* Kind() const override { return "sqlite"; }

  private:
    ConnectionPool<SqliteConn> pool_;
};

}  // namespace

std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& path, unsigned connections) {
    return std::make_unique<SqliteSaveStore>(path, connections == 0 ? 1 : connections);
}

std::unique_ptr<SaveStore> OpenSaveStore(const ServerConfig& config, unsigned connections) {
    if (!config.databaseUrl.empty()) return OpenPostgresSaveStore(config.databaseUrl, connections);
    return OpenSqliteSaveStore(config.sqlitePath, connections);
}

}  // namespace kavrel::server
