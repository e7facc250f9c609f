#include "server/handlers/HealthHandler.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

namespace kavrel::server {

Handler MakeHealthHandler(ServiceContext& context) {
    return [&context](const Request&) {
        // Judged from what the prober and the stores last saw, so a stalled database never
        // stalls the answer. A probe that hangs past twice the statement time-out counts as down.
        auto timeout = std::chrono::milliseconds(context.config.dbTimeoutMs);
        auto status = context.health.Judge(2 * timeout + std::chrono::seconds(1), std::chrono::seconds(60));
        const char* text = status == HealthState::Status::Ok         ? "ok"
                           : status == HealthState::Status::Degraded ? "degraded"
                                                                     : "unavailable";
        Response r;
        r.status = status == HealthState::Status::Unavailable ? 503 : 200;
        r.contentType = "application/json";
        r.body =
            nlohmann::json{
                {"status", text}, {"storage", context.saves.Kind()}, {"replica", context.config.replicaName}}
                .dump() +
            "\n";
        return r;
    };
}

}  // namespace kavrel::server
