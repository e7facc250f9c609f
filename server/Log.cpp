#include "server/Log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kavrel::server {

void LogLine(const nlohmann::ordered_json& fields) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[40];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(ms));

    nlohmann::ordered_json line = {{"time", stamp}};
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Replace bad UTF-8 rather than throw: a log line must never take a request down.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace kavrel::server
