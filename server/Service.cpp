#include "server/Service.hpp"

#include "server/handlers/CloudSaveHandler.hpp"
#include "server/handlers/HealthHandler.hpp"

namespace kavrel::server {

// Gift codes ("/kavrel/gifts.php"), the update check ("/kavrel/gameupdate.php"), the mail relay
// ("/Emailer.php"), map downloads (prefix "/kavrel/maps/") and ads each get a handler file in
// handlers/ and one line here.
void AddRoutes(Router& router, ServiceContext& context) {
    router.Add("/health", {"GET"}, MakeHealthHandler(context));
    router.Add("/kavrel/ES3Cloud.php", {"POST"}, MakeCloudSaveHandler(context));
}

}  // namespace kavrel::server
