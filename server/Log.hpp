#pragma once

#include <nlohmann/json.hpp>

namespace kavrel::server {

// One JSON object per line on stderr, each with a "time" member (UTC, ISO 8601, milliseconds).
// Callers put no secrets and no save contents in the fields.
void LogLine(const nlohmann::ordered_json& fields);

}  // namespace kavrel::server
