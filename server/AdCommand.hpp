#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/Config.hpp"

namespace kavrel::server {

// `kavrel-server [--config FILE] ad add|remove|list ...`: the operators' house ads, in the
// folder of the ads_dir setting. Returns the exit status.
//   add ID --image FILE.png --headline TEXT --action TEXT --click https://... [--placements a,b]
//   remove ID | list
int RunAdCommand(const std::vector<std::string>& args, const ServerConfig& config, std::ostream& out,
                 std::ostream& err);

extern const char* const kAdUsage;

}  // namespace kavrel::server
