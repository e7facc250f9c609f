#pragma once
#include "server/Http.hpp"

namespace kavrel::server {

struct ServiceContext;

// GET and HEAD "/kavrel/maps/<name>": the signed map bundle of that name from the maps folder,
// streamed, with its length, an ETag, and single byte ranges (206, or 416 past the end), so a
// download can be checked for changes and resumed. Names are letters, digits, '-' and '_' only.
Handler MakeMapHandler(ServiceContext& context);

}  // namespace kavrel::server
