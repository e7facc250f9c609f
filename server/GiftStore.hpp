#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Config.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {

// A gift code as operators make it: what it pays, and how often it may be redeemed.
struct GiftCode {
    std::string code;      // what the player types
    std::string giftName;  // what the device remembers; defaults to the code
    std::int64_t coins = 0;
    std::int64_t diamonds = 0;
    std::string carIds;          // "3,7": catalogue numbers, empty for none
    bool unlimited = false;      // once per device, any number of devices
    std::int64_t maxUses = 0;    // for an unlimited code, the uses at most; 0: no limit
    std::int64_t expiresAt = 0;  // unix seconds; 0: never
    bool revoked = false;
    std::int64_t uses = 0;  // reads that paid
    std::int64_t createdAt = 0;
};

struct GiftUse {
    std::int64_t claimedAt = 0;
    std::int64_t markedAt = 0;  // 0: the device never confirmed
    std::string device;
};

// The gift codes, in the same database as the cloud saves. Every call may wait on the database,
// so the handler runs them on the database workers. Each throws StoreError when the database fails.
class GiftStore {
  public:
    enum class ReadOutcome { Unknown, Paid, Used };
    struct ReadResult {
        ReadOutcome outcome = ReadOutcome::Unknown;
        GiftCode code;
    };
    // Marked also for a repeated mark by the same device, and for an unlimited code (nothing to
    // record); TakenByOther when another device holds the single use.
    enum class MarkOutcome { Marked, Unknown, TakenByOther };

    virtual ~GiftStore() = default;

    // The read that will pay: a single-use code is claimed here, in one statement, so of any
    // number of readers exactly one gets Paid. Unknown for a missing, revoked or expired code.
    virtual ReadResult ClaimForRead(const std::string& code, std::int64_t now) = 0;
    // The device's confirmation of an earlier paid read: recorded on that read's use.
    virtual MarkOutcome Mark(const std::string& code, const std::string& device, std::int64_t now) = 0;

    // Operators' calls. Add returns false when the code exists already.
    virtual bool Add(const GiftCode& code, std::int64_t now) = 0;
    virtual std::vector<GiftCode> List() = 0;
    virtual std::optional<GiftCode> Find(const std::string& code) = 0;
    virtual std::vector<GiftUse> Uses(const std::string& code) = 0;
    virtual bool Revoke(const std::string& code) = 0;
    // For /metrics: codes that can still pay, and all uses so far.
    struct Counts {
        std::int64_t activeCodes = 0;
        std::int64_t uses = 0;
    };
    virtual Counts Count(std::int64_t now) = 0;
};

std::unique_ptr<GiftStore> OpenSqliteGiftStore(const std::string& path, const StoreOptions& options);
std::unique_ptr<GiftStore> OpenPostgresGiftStore(const std::string& url, const StoreOptions& options);
// PostgreSQL when a database URL is set, else SQLite; the schema is migrated on opening.
std::unique_ptr<GiftStore> OpenGiftStore(const ServerConfig& config, const StoreOptions& options);

}  // namespace kavrel::server
