#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// GET /metrics: the counters in the Prometheus text format, for "Authorization: Bearer KEY" with
// the metrics key when one is set, else the API key.
Handler MakeMetricsHandler(ServiceContext& context);

}  // namespace kavrel::server
