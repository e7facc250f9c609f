#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/Config.hpp"

namespace kavrel::server {

class TokenBucket;
class ClientRateLimiter;

// The cloud copies of save snapshots, one per device and file name, each with its version.
class SaveStore {
  public:
    struct Saved {
        std::int64_t version = 0;
        std::shared_ptr<const std::string> document;  // shared with the cache, never copied per answer
        std::shared_ptr<const void> file;             // the cache's in-memory file of it, when it has one
        int fileFd = -1;
    };
    struct StoreResult {
        bool stored = false;
        bool newCopyRefused = false;      // a first copy for this device and file, over the cap
        std::int64_t currentVersion = 0;  // the version held after the call
    };

    virtual ~SaveStore() = default;

    // The stored copy when its version is strictly newer than `version`, else nothing.
    virtual std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                            std::int64_t version) = 0;
    // The same answered from memory without waiting, when the store holds the copy there: true
    // and `out` set (empty when not newer); false when only the database can tell.
    virtual bool FetchNewerFromMemory(const std::string& user, const std::string& file, std::int64_t version,
                                      std::optional<Saved>& out) {
        return false;
    }
    // Keeps `document` only when `version` is strictly newer than the stored one (or nothing is
    // stored). Atomic: of two devices storing at once, the higher version survives. Returns once
    // the copy is on stable storage. A first copy takes a token from `newCopies` when given (a
    // store shared by several servers counts first copies in the database instead).
    virtual StoreResult StoreIfNewer(const std::string& user, const std::string& file, std::int64_t version,
                                     const std::string& document, TokenBucket* newCopies = nullptr);
    // The same without waiting: `done` is called once, on the writer's thread, with the result or
    // the StoreError.
    using StoreDone = std::function<void(StoreResult, std::exception_ptr)>;
    virtual void StoreIfNewerAsync(const std::string& user, const std::string& file, std::int64_t version,
                                   std::string document, TokenBucket* newCopies, StoreDone done) = 0;
    // Servers sharing the database keep one rate limit per client between them.
    virtual void ShareRateLimits(ClientRateLimiter& limiter) {}
    // A cheap round trip to the database on a connection of its own.
    virtual bool Ping() = 0;
    virtual const char* Kind() const = 0;
};

// Raised for a database that fails; the message carries no parameters or documents.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every statement is bounded by `timeoutMs` (lock waits included) and fails with StoreError past
// it. Reads use `readers` connections; all writes go through one writer that commits them in
// batches. `walLimitBytes` bounds SQLite's write-ahead log.
struct StoreOptions {
    unsigned readers = 1;
    unsigned timeoutMs = 5000;
    std::size_t writeQueueLimit = 4096;
    std::size_t walLimitBytes = 64 * 1024 * 1024;
    std::size_t cacheBytes = 64 * 1024 * 1024;  // latest copies in memory; 0: none
    std::size_t cacheFiles = 0;                 // descriptors the cache may hold for sendfile
    unsigned newCopiesPerHour = 0;              // PostgreSQL: the first-copy cap, shared; 0: none
    std::string newCopiesScope;                 // whose cap: the API key's fingerprint
    std::string replicaName;                    // names our connections in the database
};
std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& path, const StoreOptions& options);
std::unique_ptr<SaveStore> OpenPostgresSaveStore(const std::string& url, const StoreOptions& options);
// PostgreSQL when a database URL is set, else SQLite. Throws StoreError when it cannot open.
std::unique_ptr<SaveStore> OpenSaveStore(const ServerConfig& config, const StoreOptions& options);

}  // namespace kavrel::server
