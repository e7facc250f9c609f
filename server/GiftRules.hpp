#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "server/GiftStore.hpp"

namespace kavrel::server {

// Neither revoked nor past its expiry.
bool GiftIsLive(const GiftCode& code, std::int64_t now);
// A read now would pay: live, and a single-use code not yet claimed, an unlimited one under its
// use limit. Both stores claim with the same condition in SQL, so this only spares them a write.
bool GiftCanPay(const GiftCode& code, std::int64_t now);

// Uses of unlimited codes without a use limit: nothing is decided by them, so they are counted
// in memory and written once a second in one transaction instead of one write per read (a popular
// code is read by every device). Lost on a crash: at most a second of a counter.
class UseTally {
  public:
    using Flush = std::function<void(const std::map<std::string, std::int64_t>&)>;
    explicit UseTally(Flush flush);
    ~UseTally();  // writes what is left
    UseTally(const UseTally&) = delete;
    UseTally& operator=(const UseTally&) = delete;

    void Add(const std::string& code);
    std::int64_t Pending() const;

  private:
    void FlushNow();

    Flush flush_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::int64_t> pending_;
    bool stop_ = false;
    std::thread thread_;
};

// The migration that makes the gift tables; recorded by name in schema_migrations.
inline constexpr const char* kGiftMigration = "gifts-1";

}  // namespace kavrel::server
