#include "server/Service.hpp"

#include "server/handlers/CloudSaveHandler.hpp"
#include "server/handlers/HealthHandler.hpp"
#include "server/handlers/MetricsHandler.hpp"

namespace kavrel::server {

// Gift codes ("/kavrel/gifts.php"), the update check ("/kavrel/gameupdate.php"), the mail relay
// ("/Emailer.php"), map downloads (prefix "/kavrel/maps/") and ads each get a handler file in
// handlers/ and one line here.
// Health and metrics answer on the network threads from counters; everything that touches the
// database runs on the database workers.
void AddRoutes(Router& router, ServiceContext& context) {
    router.Add("/health", {"GET"}, MakeHealthHandler(context), Router::Runs::Inline);
    router.Add("/metrics", {"GET"}, MakeMetricsHandler(context), Router::Runs::Inline);
    router.Add("/kavrel/ES3Cloud.php", {"POST"}, MakeCloudSaveHandler(context));
}

std::vector<std::string> RoutePaths() {
    return {"/health", "/metrics", "/kavrel/ES3Cloud.php"};
}

}  // namespace kavrel::server
