#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/Config.hpp"

namespace kavrel::server {

// `kavrel-server [--config FILE] gift add|list|show|revoke ...`: the operators' gift codes, in
// the database the server uses. Returns the exit status.
//   add CODE [--name NAME] [--coins N] [--diamonds N] [--cars 3,7] [--unlimited] [--max-uses N]
//       [--expires UNIX_SECONDS|YYYY-MM-DD]
//   list | show CODE | revoke CODE
int RunGiftCommand(const std::vector<std::string>& args, const ServerConfig& config, std::ostream& out,
                   std::ostream& err);

extern const char* const kGiftUsage;

}  // namespace kavrel::server
