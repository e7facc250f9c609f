#pragma once
// JSON documents for data files and web payloads. Members keep the order they were added in,
// which the save snapshot depends on.
#include <nlohmann/json.hpp>

namespace kavrel {
using Json = nlohmann::ordered_json;
}
