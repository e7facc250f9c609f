#include "server/Log.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace kavrel::server {

namespace {

// UTC, ISO 8601, milliseconds.
std::string Stamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[40];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(ms));
    return stamp;
}

// One write per line and no lock: a thread descheduled in the middle of logging never holds up
// the others, and lines from several threads never interleave.
void WriteLine(std::string& text) {
    text.push_back('\n');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

bool PlainJsonText(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    return true;
}

}  // namespace

void LogLine(const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line = {{"time", Stamp()}};
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Replace bad UTF-8 rather than throw: a log line must never take a request down.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    WriteLine(text);
}

void LogRequestLine(std::string_view method, std::string_view path, int status, double durationMs) {
    // The usual request needs no escaping and is written directly; anything else goes the long way.
    if (!PlainJsonText(method) || !PlainJsonText(path)) {
        LogLine({{"method", method}, {"path", path}, {"status", status}, {"duration_ms", durationMs}});
        return;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "\",\"status\":%d,\"duration_ms\":%.3f}", status, durationMs);
    std::string text;
    text.reserve(96 + path.size());
    text += "{\"time\":\"";
    text += Stamp();
    text += "\",\"method\":\"";
    text += method;
    text += "\",\"path\":\"";
    text += path;
    text += tail;
    WriteLine(text);
}

}  // namespace kavrel::server
