#include "server/Service.hpp"

#include "server/handlers/CloudSaveHandler.hpp"
#include "server/handlers/HealthHandler.hpp"
#include "server/handlers/MapHandler.hpp"
#include "server/handlers/MetricsHandler.hpp"

namespace kavrel::server {

// Gift codes ("/kavrel/gifts.php"), the update check ("/kavrel/gameupdate.php"), the mail relay
// ("/Emailer.php"), map downloads (prefix "/kavrel/maps/") and ads each get a handler file in
// handlers/ and one line here.
// Health and metrics answer from counters and are never rate-limited.
void AddRoutes(Router& router, ServiceContext& context) {
    router.Add("/health", {"GET"}, MakeHealthHandler(context), Router::Limits::None);
    router.Add("/metrics", {"GET"}, MakeMetricsHandler(context), Router::Limits::None);
    router.Add("/kavrel/ES3Cloud.php", {"POST"}, MakeCloudSaveHandler(context));
    router.AddPrefix("/kavrel/maps/", {"GET", "HEAD"}, MakeMapHandler(context));
}

std::vector<std::string> RoutePaths() {
    return {"/health", "/metrics", "/kavrel/ES3Cloud.php", "/kavrel/maps/"};
}

}  // namespace kavrel::server
