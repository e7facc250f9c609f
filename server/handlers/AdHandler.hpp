#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// The house ads (prefix "/ads/"), GET only, no key: they are public pictures.
//   /ads/placement/<name>  one creative for a placement of ad_placements, in turn among those
//                          meant for it: {"placement","kind","seconds","id","headline",
//                          "callToAction","click","image"}; 404 "no fill" when none is, 404 for a
//                          placement the settings do not name.
//   /ads/image/<id>        the creative's PNG.
// Names are letters, digits, '-' and '_'; nothing else reaches the file system.
Handler MakeAdHandler(ServiceContext& context);

}  // namespace kavrel::server
