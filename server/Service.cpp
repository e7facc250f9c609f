#include "server/Service.hpp"

#include "server/handlers/AdHandler.hpp"
#include "server/handlers/CloudSaveHandler.hpp"
#include "server/handlers/GiftHandler.hpp"
#include "server/handlers/HealthHandler.hpp"
#include "server/handlers/MailHandler.hpp"
#include "server/handlers/MapHandler.hpp"
#include "server/handlers/MetricsHandler.hpp"
#include "server/handlers/RoomsHandler.hpp"
#include "server/handlers/UpdateHandler.hpp"

namespace kavrel::server {

// Map downloads (prefix "/kavrel/maps/") and ads each get a handler file in
// handlers/ and one line here.
// Health and metrics answer from counters and are never rate-limited.
void AddRoutes(Router& router, ServiceContext& context) {
    router.Add("/health", {"GET"}, MakeHealthHandler(context), Router::Limits::None);
    router.Add("/metrics", {"GET"}, MakeMetricsHandler(context), Router::Limits::None);
    router.Add("/kavrel/ES3Cloud.php", {"POST"}, MakeCloudSaveHandler(context));
    if (context.gifts) router.Add("/kavrel/gifts.php", {"POST"}, MakeGiftHandler(context));
    router.Add("/kavrel/gameupdate.php", {"POST"}, MakeUpdateHandler(context));
    router.Add("/Emailer.php", {"POST"}, MakeMailHandler(context));
    router.AddPrefix("/kavrel/maps/", {"GET", "HEAD"}, MakeMapHandler(context));
    router.Add("/kavrel/rooms.php", {"POST"}, MakeRoomsHandler(context));
    router.AddPrefix("/ads/", {"GET"}, MakeAdHandler(context));
}

std::vector<std::string> RoutePaths() {
    return {"/health",
            "/metrics",
            "/kavrel/ES3Cloud.php",
            "/kavrel/gifts.php",
            "/kavrel/gameupdate.php",
            "/Emailer.php",
            "/kavrel/maps/",
            "/kavrel/rooms.php",
            "/ads/"};
}

}  // namespace kavrel::server
