#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/Http.hpp"

namespace kavrel::server {

// An application/x-www-form-urlencoded body, fields in the order sent.
struct UrlForm {
    std::vector<std::pair<std::string, std::string>> fields;
    // The one value of `name`; nothing when absent.
    const std::string* Find(const std::string& name) const;
};

// Nothing (and `error` set) for a bad %-escape or a repeated field name.
std::optional<UrlForm> ParseUrlForm(const std::string& body, std::string& error);
// A request's form body; nothing, with the reason in `error`, for another content type or a bad body.
std::optional<UrlForm> RequestForm(const Request& request, std::string& error);

}  // namespace kavrel::server
