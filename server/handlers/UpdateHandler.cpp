#include "server/handlers/UpdateHandler.hpp"

#include <nlohmann/json.hpp>

namespace kavrel::server {

Handler MakeUpdateHandler(ServiceContext& context) {
    std::string body;
    if (!context.config.updateVersion.empty()) {
        nlohmann::ordered_json j;
        j["gameVersion"] = context.config.updateVersion;
        j["forceUpdate"] = context.config.updateForce ? 1 : 0;
        j["changeLogs"] = context.config.updateNotes;
        body = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return [body](const Request&) {
        Response r = Response::Text(200, body);
        if (!body.empty()) r.contentType = "application/json";
        return r;
    };
}

}  // namespace kavrel::server
