#pragma once

#include "server/Config.hpp"
#include "server/DatabaseWorkers.hpp"
#include "server/GiftStore.hpp"
#include "server/Limits.hpp"
#include "server/Metrics.hpp"
#include "server/Router.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {

// What the handlers share; it outlives the router.
struct ServiceContext {
    const ServerConfig& config;
    SaveStore& saves;
    Metrics& metrics;
    HealthState& health;
    DatabaseWorkers& workers;
    TokenBucket* newCopies = nullptr;  // per API key; none when uncapped
    GiftStore* gifts = nullptr;        // the gift codes' route is served only with a store
};

// The route table of the studio service.
void AddRoutes(Router& router, ServiceContext& context);
// The paths AddRoutes registers, for the metrics' endpoint label.
std::vector<std::string> RoutePaths();

}  // namespace kavrel::server
