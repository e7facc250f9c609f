// The service's form parser on what a client may send: the Content-Type line, then the body.
// A body either parses into named parts cut from it or is refused with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/Multipart.hpp"

using namespace kavrel::server;

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t eol = input.find('\n');
    std::string_view contentType = input.substr(0, eol);
    std::string_view body = eol == std::string_view::npos ? std::string_view{} : input.substr(eol + 1);

    // A type without a usable boundary is refused before the body is read; the body still gets
    // parsed under a fixed boundary so it is exercised either way.
    std::string boundary = MultipartBoundary(contentType).value_or("kavrel");
    if (boundary.empty() || boundary.size() > 200 || boundary.find_first_of("\r\n") != std::string::npos)
        Finding("boundary the parser should have refused");

    for (size_t maxParts : {size_t{32}, size_t{2}}) {
        std::string error;
        auto form = ParseMultipart(body, boundary, error, maxParts);
        if (!form) {
            if (error.empty()) Finding("refused without a reason");
            continue;
        }
        if (form->parts.size() > maxParts) Finding("more parts than allowed");
        for (const auto& [name, part] : form->parts) {
            if (name.empty()) Finding("part without a name");
            if (body.find(part.value) == std::string_view::npos) Finding("part value not cut from the body");
            if (!part.isFile && !part.fileName.empty()) Finding("file name on a plain field");
        }
    }
    return 0;
}
