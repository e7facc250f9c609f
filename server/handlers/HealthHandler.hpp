#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// GET /health: "ok" (200) while the database answers and stores succeed; "degraded" (200) when
// it answers but the last store failed within a minute (a full disk, a lock held elsewhere);
// "unavailable" (503) when it does not answer.
Handler MakeHealthHandler(ServiceContext& context);

}  // namespace kavrel::server
