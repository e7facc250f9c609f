#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// POST /kavrel/rooms.php: the list of rooms that hosts publish, an URL-encoded form with "apiKey"
// and "action":
//   register: "name" (1-64 bytes), "port", "version", "players", "places", and "address" when the
//             service accepts declared addresses → {"id", "token", "address", "refresh"}; the
//             address is the one the request came from otherwise. 429 when the list, or the
//             address's share of it, is full.
//   refresh:  "id", "token", "players", "places" → "OK"; 404 for an entry that expired, 403 for
//             a token that is not the entry's.
//   remove:   "id", "token" → "OK", 404 or 403 as for refresh.
//   list:     → {"rooms": [{"id", "name", "address", "port", "version", "players", "places",
//             "age"}]}, age in seconds since its host last refreshed it.
// The token is kept only as its hash.
AsyncHandler MakeRoomsHandler(ServiceContext& context);

}  // namespace kavrel::server
