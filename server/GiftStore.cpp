#include "server/GiftStore.hpp"

#include <chrono>

#include "server/GiftRules.hpp"
#include "server/Log.hpp"

namespace kavrel::server {

bool GiftIsLive(const GiftCode& code, std::int64_t now) {
    return !code.revoked && (code.expiresAt == 0 || code.expiresAt > now);
}

bool GiftCanPay(const GiftCode& code, std::int64_t now) {
    if (!GiftIsLive(code, now)) return false;
    if (!code.unlimited) return code.uses == 0;
    return code.maxUses == 0 || code.uses < code.maxUses;
}

UseTally::UseTally(Flush flush)
    : flush_(std::move(flush)), thread_([this] {
          std::unique_lock lock(mutex_);
          while (!stop_) {
              wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; });
              lock.unlock();
              FlushNow();
              lock.lock();
          }
      }) {}

UseTally::~UseTally() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    FlushNow();
}

void UseTally::Add(const std::string& code) {
    std::lock_guard lock(mutex_);
    pending_[code]++;
}

std::int64_t UseTally::Pending() const {
    std::lock_guard lock(mutex_);
    std::int64_t n = 0;
    for (const auto& [code, uses] : pending_) n += uses;
    return n;
}

void UseTally::FlushNow() {
    std::map<std::string, std::int64_t> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    if (batch.empty()) return;
    try {
        flush_(batch);
    } catch (const StoreError& e) {
        // Kept for the next round rather than lost.
        LogLine({{"event", "gift_uses_not_written"}, {"error", e.what()}});
        std::lock_guard lock(mutex_);
        for (const auto& [code, uses] : batch) pending_[code] += uses;
    }
}

std::unique_ptr<GiftStore> OpenGiftStore(const ServerConfig& config, const StoreOptions& options) {
    if (!config.databaseUrl.empty()) return OpenPostgresGiftStore(config.databaseUrl, options);
    return OpenSqliteGiftStore(config.sqlitePath, options);
}

}  // namespace kavrel::server
