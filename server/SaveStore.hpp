#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/Config.hpp"

namespace kavrel::server {

// The cloud copies of save snapshots, one per device and file name, each with its version.
class SaveStore {
  public:
    struct Saved {
        std::int64_t version = 0;
        std::string document;
    };
    struct StoreResult {
        bool stored = false;
        std::int64_t currentVersion = 0;  // the version held after the call
    };

    virtual ~SaveStore() = default;

    // The stored copy when its version is strictly newer than `version`, else nothing.
    virtual std::optional<Saved> FetchNewer(const std::string& user, const std::string& file,
                                            std::int64_t version) = 0;
    // Keeps `document` only when `version` is strictly newer than the stored one (or nothing is
    // stored). Atomic: of two devices storing at once, the higher version survives.
    virtual StoreResult StoreIfNewer(const std::string& user, const std::string& file, std::int64_t version,
                                     const std::string& document) = 0;
    // A cheap round trip to the database.
    virtual bool Ping() = 0;
    virtual const char* Kind() const = 0;
};

// Raised for a database that fails; the message carries no parameters or documents.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::unique_ptr<SaveStore> OpenSqliteSaveStore(const std::string& path, unsigned connections);
std::unique_ptr<SaveStore> OpenPostgresSaveStore(const std::string& url, unsigned connections);
// PostgreSQL when a database URL is set, else SQLite. Throws StoreError when it cannot open.
std::unique_ptr<SaveStore> OpenSaveStore(const ServerConfig& config, unsigned connections);

}  // namespace kavrel::server
