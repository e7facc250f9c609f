#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace kavrel::server {

// One JSON object per line on stderr, each with a "time" member (UTC, ISO 8601, milliseconds).
// Callers put no secrets and no save contents in the fields.
void LogLine(const nlohmann::ordered_json& fields);
// The line of one answered request: the same as LogLine with method, path, status, duration_ms.
void LogRequestLine(std::string_view method, std::string_view path, int status, double durationMs);

}  // namespace kavrel::server
