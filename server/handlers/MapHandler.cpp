#include "server/handlers/MapHandler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "server/Service.hpp"

namespace kavrel::server {

namespace {

constexpr std::string_view kPrefix = "/kavrel/maps/";

bool IsMapName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

// Closes the file once the answer that streams it is sent.
struct Fd {
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { ::close(fd); }
    int fd;
};

bool ParseNumber(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

struct Range {
    std::uint64_t first, last;  // inclusive
};

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range. Nothing for a header this does not serve
// (other units, several ranges), which then gets the whole file, as the standard allows;
// `unsatisfiable` for a range wholly past the end.
std::optional<Range> ParseRange(const std::string& header, std::uint64_t size, bool& unsatisfiable) {
    unsatisfiable = false;
    std::string_view h = header;
    if (h.substr(0, 6) != "bytes=" || h.find(',') != std::string_view::npos) return std::nullopt;
    h.remove_prefix(6);
    size_t dash = h.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view a = h.substr(0, dash), b = h.substr(dash + 1);
    std::uint64_t first = 0, last = 0;
    if (a.empty()) {  // the last n bytes
        std::uint64_t n = 0;
        if (!ParseNumber(b, n)) return std::nullopt;
        if (n == 0 || size == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        first = n >= size ? 0 : size - n;
        return Range{first, size - 1};
    }
    if (!ParseNumber(a, first)) return std::nullopt;
    if (b.empty())
        last = size ? size - 1 : 0;
    else if (!ParseNumber(b, last) || last < first)
        return std::nullopt;
    if (first >= size) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return Range{first, std::min(last, size - 1)};
}

}  // namespace

Handler MakeMapHandler(ServiceContext& context) {
    return [&context](const Request& request) {
        std::string_view name = std::string_view(request.path).substr(kPrefix.size());
        const std::string& dir = context.config.mapsDir;
        if (dir.empty() || !IsMapName(name)) return Response::Text(404, "not found\n");
        std::string path = dir + "/" + std::string(name);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Response::Text(404, "not found\n");
        auto keep = std::make_shared<Fd>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Response::Text(404, "not found\n");
        auto size = static_cast<std::uint64_t>(st.st_size);
        char tag[64];
        std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(st.st_mtim.tv_nsec));
        std::string etag = tag;

        Response r;
        r.contentType = "application/octet-stream";
        r.headers["ETag"] = etag;
        r.headers["Accept-Ranges"] = "bytes";
        r.headers["Cache-Control"] = "no-cache";
        const std::string* match = request.Header("if-none-match");
        if (match && (*match == etag || *match == "*")) {
            r.status = 304;
            return r;
        }
        std::uint64_t first = 0, length = size;
        const std::string* range = request.Header("range");
        const std::string* ifRange = request.Header("if-range");
        if (range && (!ifRange || *ifRange == etag)) {
            bool unsatisfiable = false;
            if (auto got = ParseRange(*range, size, unsatisfiable)) {
                r.status = 206;
                first = got->first;
                length = got->last - got->first + 1;
                r.headers["Content-Range"] = "bytes " + std::to_string(got->first) + "-" +
                                             std::to_string(got->last) + "/" + std::to_string(size);
            } else if (unsatisfiable) {
                Response refused = Response::Text(416, "range not satisfiable\n");
                refused.headers["Content-Range"] = "bytes */" + std::to_string(size);
                return refused;
            }
        }
        r.streamFd = fd;
        r.streamKeep = keep;
        r.streamOffset = first;
        r.streamLength = length;
        r.headOnly = request.method == "HEAD";
        r.onStreamed = [&metrics = context.metrics](std::uint64_t n) { metrics.CountMapBytes(n); };
        return r;
    };
}

}  // namespace kavrel::server
