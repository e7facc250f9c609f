#pragma once

#include <cstdint>

namespace kavrel::server {

// The one rule that judges two versions of a device's copy. A fetch answers the held copy when
// it is newer than the version the device sent; a store replaces the held copy only when the
// sent version is newer than the held one. Both stores (SQLite and PostgreSQL) ask only this.
inline bool IsNewerVersion(std::int64_t candidate, std::int64_t held) {
    return candidate > held;
}

}  // namespace kavrel::server
