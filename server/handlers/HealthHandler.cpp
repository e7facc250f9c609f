#include "server/handlers/HealthHandler.hpp"

#include <nlohmann/json.hpp>

namespace kavrel::server {

Handler MakeHealthHandler(ServiceContext& context) {
    return [&context](const Request&) {
        bool ok = context.saves.Ping();
        Response r;
        r.status = ok ? 200 : 503;
        r.contentType = "application/json";
        r.body =
            nlohmann::json{{"status", ok ? "ok" : "unavailable"}, {"storage", context.saves.Kind()}}.dump() +
            "\n";
        return r;
    };
}

}  // namespace kavrel::server
