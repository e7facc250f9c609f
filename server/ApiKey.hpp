#pragma once

#include <string_view>

namespace kavrel::server {

// Compares in time that depends on neither the contents nor the length of the sent key.
bool ApiKeyMatches(std::string_view sent, std::string_view configured);

}  // namespace kavrel::server
