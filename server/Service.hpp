#pragma once

#include "server/Config.hpp"
#include "server/Router.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {

// What the handlers share; it outlives the router.
struct ServiceContext {
    const ServerConfig& config;
    SaveStore& saves;
};

// The route table of the studio service.
void AddRoutes(Router& router, ServiceContext& context);

}  // namespace kavrel::server
