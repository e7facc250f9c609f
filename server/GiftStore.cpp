#include "server/GiftStore.hpp"

#include "server/GiftRules.hpp"

namespace kavrel::server {

bool GiftIsLive(const GiftCode& code, std::int64_t now) {
    return !code.revoked && (code.expiresAt == 0 || code.expiresAt > now);
}

bool GiftCanPay(const GiftCode& code, std::int64_t now) {
    if (!GiftIsLive(code, now)) return false;
    if (!code.unlimited) return code.uses == 0;
    return code.maxUses == 0 || code.uses < code.maxUses;
}

std::unique_ptr<GiftStore> OpenGiftStore(const ServerConfig& config, const StoreOptions& options) {
    if (!config.databaseUrl.empty()) return OpenPostgresGiftStore(config.databaseUrl, options);
    return OpenSqliteGiftStore(config.sqlitePath, options);
}

}  // namespace kavrel::server
