#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "server/ConnectionPool.hpp"
#include "server/CopyCache.hpp"
#include "server/GroupCommit.hpp"
#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/SaveStore.hpp"
#include "server/VersionRule.hpp"

namespace kavrel::server {
namespace {

using Clock = std::chrono::steady_clock;

// The file holds every player's device id; nobody else on the machine may read it, whatever
// the umask of whoever starts us. SQLite gives the -wal and -shm files the mode of this one.
void CreatePrivately(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // sqlite3_open_v2 reports the reason
    ::close(fd);
}

class SqliteConn {
  public:
    enum class Role { Reader, Writer };

    SqliteConn(const std::string& path, Role role, unsigned timeoutMs) : timeout_(timeoutMs) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open SQLite database " + path + ": " + msg);
        }
        // Lock waits and statements alike end at the deadline, answered with 503.
        sqlite3_busy_handler(
            db_,
            [](void* self, int tries) {
                auto left = static_cast<SqliteConn*>(self)->deadline_ - Clock::now();
                if (left <= Clock::duration::zero()) return 0;
                // Short naps at first, as SQLite's own busy timeout takes them.
                auto nap = std::chrono::milliseconds(std::min(1 << std::min(tries, 5), 25));
                std::this_thread::sleep_for(std::min<Clock::duration>(nap, left));
                return 1;
            },
            this);
        sqlite3_progress_handler(
            db_, 1000,
            [](void* self) { return Clock::now() > static_cast<SqliteConn*>(self)->deadline_ ? 1 : 0; },
            this);
        Exec("PRAGMA journal_mode=WAL");
        // An acknowledged store must survive a power cut: the writer syncs the log at every
        // commit. Readers never write.
        Exec(role == Role::Writer ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    }
    ~SqliteConn() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    // Every call on the connection starts its own time-out, never past the cap.
    void Arm() { deadline_ = std::min(Clock::now() + timeout_, cap_); }
    // A transaction's stores have their own deadline; its calls end by it.
    void Cap(Clock::time_point cap) { cap_ = cap; }

    void Exec(const char* sql) {
        Arm();
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw StoreError("SQLite: " + msg);
        }
    }

    // Prepared once per connection; reset and unbound on each use.
    sqlite3_stmt* Prepare(const char* sql) {
        Arm();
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
        int code = sqlite3_errcode(db_);
        std::string msg = code == SQLITE_INTERRUPT ? "statement time-out" : sqlite3_errmsg(db_);
        throw StoreError(std::string("SQLite ") + what + ": " + msg);
    }

    sqlite3* db() { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::chrono::milliseconds timeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point cap_ = Clock::time_point::max();
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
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

constexpr const char* kFetch =
    "SELECT version, document FROM cloud_saves WHERE user_id = ?1 AND file_name = ?2";

constexpr const char* kCurrentVersion =
    "SELECT version FROM cloud_saves WHERE user_id = ?1 AND file_name = ?2";

// Judged beforehand by IsNewerVersion; only the one writer runs it, inside its transaction.
constexpr const char* kUpsert =
    "INSERT INTO cloud_saves (user_id, file_name, version, document, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
    " ON CONFLICT (user_id, file_name) DO UPDATE SET"
    "  version = excluded.version, document = excluded.document, updated_at = excluded.updated_at";

// Copies the log into the database file beside the writer, so a commit only appends to the log
// and syncs it; copying pages and syncing the database file happen here, off the stores' path.
class Checkpointer {
  public:
    Checkpointer(const std::string& path, unsigned timeoutMs)
        : conn_(path, SqliteConn::Role::Writer, timeoutMs), thread_([this] { Loop(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Held through each round. SQLite runs one checkpoint at a time and refuses a second at once,
    // without waiting, so the writer takes this before it empties the log.
    std::timed_mutex& Round() { return round_; }

    // Something was committed.
    void Nudge() {
        {
            std::lock_guard lock(mutex_);
            due_ = true;
        }
        wake_.notify_one();
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_ || due_; });
            if (stop_) break;
            due_ = false;
            lock.unlock();
            {
                std::lock_guard round(round_);
                conn_.Arm();
                int logFrames = 0, done = 0;
                // Busy only means another connection is checkpointing; the next round goes on.
                int rc = sqlite3_wal_checkpoint_v2(conn_.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                                   &done);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY) failedLog_.Note(sqlite3_errmsg(conn_.db()));
            }
            lock.lock();
        }
    }

    SqliteConn conn_;
    ThrottledLog failedLog_{"checkpoint_failed", std::chrono::seconds(10)};
    std::mutex mutex_;
    std::timed_mutex round_;
    std::condition_variable wake_;
    bool due_ = false, stop_ = false;
    std::thread thread_;
};

class SqliteWriter final : public StoreBatchBackend {
  public:
    SqliteWriter(const std::string& path, const StoreOptions& options, Checkpointer& checkpointer)
        : conn_(path, SqliteConn::Role::Writer, options.timeoutMs),
          checkpointer_(checkpointer),
          walPath_(path + "-wal"),
          walLimit_(options.walLimitBytes),
          timeout_(options.timeoutMs) {
        conn_.Exec(kSchema);
        // The checkpointer does this work, not the commit that happens to cross a threshold.
        conn_.Exec("PRAGMA wal_autocheckpoint=0");
        // The log file is cut back to this size whenever it is reset.
        std::string limit = "PRAGMA journal_size_limit=" + std::to_string(walLimit_ / 2);
        conn_.Exec(limit.c_str());
    }

    void Begin(Clock::time_point deadline) override {
        conn_.Cap(deadline);
        conn_.Exec("BEGIN IMMEDIATE");
    }

    SaveStore::StoreResult Apply(const PendingStore& s) override {
        SaveStore::StoreResult result;
        sqlite3_stmt* q = conn_.Prepare(kCurrentVersion);
        BindText(conn_, q, 1, s.user);
        BindText(conn_, q, 2, s.file);
        int rc = sqlite3_step(q);
        bool held = rc == SQLITE_ROW;
        if (!held && rc != SQLITE_DONE) conn_.Fail("read version");
        std::int64_t heldVersion = held ? sqlite3_column_int64(q, 0) : 0;
        sqlite3_reset(q);
        if (held && !IsNewerVersion(s.version, heldVersion)) {
            result.currentVersion = heldVersion;
            return result;
        }
        if (!held && s.newCopies && !s.newCopies->Take()) {
            result.newCopyRefused = true;
            return result;
        }
        sqlite3_stmt* stmt = conn_.Prepare(kUpsert);
        BindText(conn_, stmt, 1, s.user);
        BindText(conn_, stmt, 2, s.file);
        sqlite3_bind_int64(stmt, 3, s.version);
        if (sqlite3_bind_blob(stmt, 4, s.document->data(), static_cast<int>(s.document->size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            conn_.Fail("bind");
        if (sqlite3_step(stmt) != SQLITE_DONE) conn_.Fail("store");
        sqlite3_reset(stmt);
        result.stored = true;
        result.currentVersion = s.version;
        return result;
    }

    void Commit() override {
        conn_.Exec("COMMIT");
        conn_.Cap(Clock::time_point::max());
    }

    // Never cut short by the stores' deadline: the writer must be out of the transaction.
    void Rollback() noexcept override {
        conn_.Cap(Clock::time_point::max());
        conn_.Arm();
        sqlite3_exec(conn_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // Readers that never pause keep a passive checkpoint from ever reaching the log's start, and
    // the log then grows without end; past the limit the writer waits for them (within its
    // time-out) and empties it. A round of the checkpointer's in progress is waited for too: on a
    // slow disk it is nearly always in one, and SQLite would refuse this checkpoint outright.
    void AfterCommit() override {
        checkpointer_.Nudge();
        struct stat st {};
        if (::stat(walPath_.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) <= walLimit_) return;
        std::unique_lock round(checkpointer_.Round(), std::defer_lock);
        if (!round.try_lock_for(timeout_)) {
            checkpointLog_.Note("the checkpointer's round outlasted the time-out");
            return;
        }
        conn_.Arm();
        int logFrames = 0, done = 0;
        int rc =
            sqlite3_wal_checkpoint_v2(conn_.db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done);
        if (rc != SQLITE_OK) checkpointLog_.Note(sqlite3_errmsg(conn_.db()));
    }

  private:
    SqliteConn conn_;
    Checkpointer& checkpointer_;
    std::string walPath_;
    std::size_t walLimit_;
    std::chrono::milliseconds timeout_;
    ThrottledLog checkpointLog_{"checkpoint_incomplete", std::chrono::seconds(10)};
};

class SqliteSaveStore final : public SaveStore {
  public:
    SqliteSaveStore(const std::string& path, const StoreOptions& options) {
        CreatePrivately(path);
        // The writer makes the schema before any reader looks.
        checkpointer_ = std::make_unique<Checkpointer>(path, options.timeoutMs);
        auto writer = std::make_unique<SqliteWriter>(path, options, *checkpointer_);
        for (unsigned i = 0; i < options.readers; ++i)
            readers_.Add(std::make_unique<SqliteConn>(path, SqliteConn::Role::Reader, options.timeoutMs));
        probe_ = std::make_unique<SqliteConn>(path, SqliteConn::Role::Reader, options.timeoutMs);
        // SQLite has one write lock: a second writer would only wait for it.
        std::vector<std::unique_ptr<StoreBatchBackend>> writers;
        writers.push_back(std::move(writer));
        GroupCommit::Committed committed;
        if (options.cacheBytes > 0) {
            cache_ = std::make_unique<CopyCache>(options.cacheBytes, options.cacheFiles);
            committed = [cache = cache_.get()](const PendingStore& s) {
                cache->Offer(s.user, s.file, s.version, s.document);
            };
        }
        writes_ =
            std::make_unique<GroupCommit>(std::move(writers), options.writeQueueLimit,
                                          std::chrono::milliseconds(options.timeoutMs), std::move(committed));
    }

    std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                    std::int64_t version) override {
        auto c = readers_.Borrow();
        sqlite3_stmt* stmt = c->Prepare(kFetch);
        BindText(*c, stmt, 1, user);
        BindText(*c, stmt, 2, file);
        int rc = sqlite3_step(stmt);
        std::optional<Saved> out;
        if (rc == SQLITE_ROW) {
            std::int64_t held = sqlite3_column_int64(stmt, 0);
            // A held copy goes to the cache whether or not this device needs it; the next fetch
            // of it is answered from memory.
            if (cache_ || IsNewerVersion(held, version)) {
                const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
                auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1));
                auto document =
                    std::make_shared<const std::string>(blob ? std::string(blob, size) : std::string());
                if (cache_) cache_->Offer(user, file, held, document);
                if (IsNewerVersion(held, version)) out = Saved{held, std::move(document)};
            }
        } else if (rc != SQLITE_DONE) {
            c->Fail("fetch");
        }
        sqlite3_reset(stmt);
        return out;
    }

    bool FetchNewerFromMemory(const std::string& user, const std::string& file, std::int64_t version,
                              std::optional<Saved>& out) override {
        if (!cache_) return false;
        auto copy = cache_->Find(user, file);
        if (!copy) return false;
        out.reset();
        if (IsNewerVersion(copy->version, version))
            out = Saved{copy->version, copy->document, copy->file, copy->file ? copy->file->fd : -1};
        return true;
    }

    void StoreIfNewerAsync(const std::string& user, const std::string& file, std::int64_t version,
                           std::string document, TokenBucket* newCopies, StoreDone done) override {
        writes_->Store(user, file, version, std::move(document), newCopies, std::move(done));
    }

    bool Ping() override {
        std::lock_guard lock(probeMutex_);
        try {
            sqlite3_stmt* stmt = probe_->Prepare("SELECT count(*) FROM sqlite_schema");
            bool ok = sqlite3_step(stmt) == SQLITE_ROW;
            sqlite3_reset(stmt);
            return ok;
        } catch (const StoreError&) {
            return false;
        }
    }

    const char* Kind() const override { return "sqlite"; }

  private:
    ConnectionPool<SqliteConn> readers_;
    std::mutex probeMutex_;
    std::unique_ptr<SqliteConn> probe_;
    std::unique_ptr<Checkpointer> checkpointer_;  // before the writer, which nudges it
    std::unique_ptr<CopyCache> cache_;            // before the writer, which offers to it
    std::unique_ptr<GroupCommit> writes_;
};

}  // namespace

SaveStore::StoreResult SaveStore::StoreIfNewer(const std::string& user, const std::string& file,
                                               std::int64_t version, const std::string& document,
                                               TokenBucket* newCopies) {
    std::promise<StoreResult> promise;
    auto future = promise.get_future();
    StoreIfNewerAsync(user, file, version, document, newCopies,
                      [&promise](StoreResult r, std::exception_ptr e) {
                          if (e) {
                              promise.set_exception(e);
                          } else {
                              promise.set_value(r);
                          }
                      });
    return future.get();
}

std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& path, const StoreOptions& options) {
    return std::make_unique<SqliteSaveStore>(path, options);
}

std::unique_ptr<SaveStore> OpenSaveStore(const ServerConfig& config, const StoreOptions& options) {
    if (!config.databaseUrl.empty()) return OpenPostgresSaveStore(config.databaseUrl, options);
    return OpenSqliteSaveStore(config.sqlitePath, options);
}

}  // namespace kavrel::server
