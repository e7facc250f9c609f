#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::server {

struct FormPart {
    std::string value;        // the part's bytes
    std::string fileName;     // set for file fields
    std::string contentType;  // as sent; the game labels its file "multipart/form-data"
    bool isFile = false;
};

struct MultipartForm {
    std::map<std::string, FormPart> parts;

    const FormPart* Find(const std::string& name) const {
        auto it = parts.find(name);
        return it == parts.end() ? nullptr : &it->second;
    }
};

// The boundary of a "multipart/form-data; boundary=..." content type, or nothing when the type is
// another one or the boundary is missing or malformed.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// Parses a multipart/form-data body. Returns nothing and sets `error` for a malformed body, a
// repeated field name (two values for one field make the request ambiguous) or more than
// `maxParts` parts.
std::optional<MultipartForm> ParseMultipart(std::string_view body, std::string_view boundary,
                                            std::string& error, std::size_t maxParts = 32);

}  // namespace kavrel::server
