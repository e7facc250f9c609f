#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// POST /kavrel/gameupdate.php: the newest version of the game, from the service's settings
// (update_version, update_force, update_notes), as {"gameVersion":…,"forceUpdate":0|1,
// "changeLogs":…}; an empty body when no version is set. The game's form is empty, so there is
// nothing to check; answered from memory.
Handler MakeUpdateHandler(ServiceContext& context);

}  // namespace kavrel::server
