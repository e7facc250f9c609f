#pragma once

#include <cstdint>

#include "server/GiftStore.hpp"

namespace kavrel::server {

// Neither revoked nor past its expiry.
bool GiftIsLive(const GiftCode& code, std::int64_t now);
// A read now would pay: live, and a single-use code not yet claimed, an unlimited one under its
// use limit. Both stores claim with the same condition in SQL, so this only spares them a write.
bool GiftCanPay(const GiftCode& code, std::int64_t now);

// The migration that makes the gift tables; recorded by name in schema_migrations.
inline constexpr const char* kGiftMigration = "gifts-1";

}  // namespace kavrel::server
