#include "server/Log.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

namespace kavrel::server {
namespace {

// Request lines are gathered and written a few times a second, so a busy service does not make
// one write per request under one lock; events (start, errors, stop) go out at once, after
// whatever was gathered before them, so the order holds.
class Sink {
  public:
    Sink() : thread_([this] { Loop(); }) {}
    ~Sink() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        WriteOut();
    }

    void Add(const std::string& line, bool now) {
        std::lock_guard lock(mutex_);
        pending_ += line;
        pending_ += '\n';
        if (now || pending_.size() > kFlushBytes) WriteOut();
    }

  private:
    static constexpr std::size_t kFlushBytes = 64 * 1024;

    void Loop() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_; });
            WriteOut();
        }
    }

    // Called with the lock held.
    void WriteOut() {
        if (pending_.empty()) return;
        std::fwrite(pending_.data(), 1, pending_.size(), stderr);
        std::fflush(stderr);
        pending_.clear();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool stop_ = false;
    std::thread thread_;
};

Sink& TheSink() {
    static Sink sink;
    return sink;
}

}  // namespace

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
    TheSink().Add(text, fields.contains("event"));
}

}  // namespace kavrel::server
