/*
 * Builds the key check once, when the route is made, and shares it with the handler, which answers
 * with a 401 or the rendered counters.
 */
#include "server/handlers/MetricsHandler.hpp"

#include "server/ApiKey.hpp"

namespace kavrel::server {

Handler MakeMetricsHandler(ServiceContext& context) {
    auto key = std::make_shared<ApiKeyCheck>(context.config.metricsKey.empty() ? context.config.apiKey
                                                                               : context.config.metricsKey);
    return [key, &metrics = context.metrics](const Request& request) {
        const std::string* auth = request.Header("authorization");
        constexpr std::string_view kBearer = "Bearer ";
        // compare stops at the header's end, so a short value simply differs; substr runs only
        // once the prefix has matched, and a bare "Bearer " passes on an empty key.
        if (!auth || auth->compare(0, kBearer.size(), kBearer) != 0 ||
            !key->Matches(std::string_view(*auth).substr(kBearer.size()))) {
            Response r = Response::Text(401, "metrics need the key\n");
            r.headers["WWW-Authenticate"] = "Bearer";
            return r;
        }
        Response r;
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        r.body = metrics.Render();
        return r;
    };
}

}  // namespace kavrel::server
