#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// GET /health: 200 when the database answers, 503 when it does not.
Handler MakeHealthHandler(ServiceContext& context);

}  // namespace kavrel::server
