#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavrel::server {

// A token bucket: `rate` tokens a second, holding at most `burst`. Thread-safe.
class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;
    TokenBucket(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool Take(Clock::time_point now = Clock::now());

  private:
    std::mutex mutex_;
    double rate_, burst_, tokens_;
    Clock::time_point last_ = Clock::now();
};

// One bucket per client address. Full buckets are dropped now and then, so a sweep of
// addresses costs memory only while they are sending.
class ClientRateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    // A rate of 0 lets everything through.
    ClientRateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
    bool Allow(const std::string& client, Clock::time_point now = Clock::now());
    bool Limiting() const { return rate_ > 0; }

    // Several servers behind one balancer keep their buckets alike: each tells the others what
    // its clients spent (TakeUsage, since the last call) and takes what theirs spent (Charge).
    void ShareUsage() { sharing_ = true; }
    std::vector<std::pair<std::string, unsigned>> TakeUsage();
    void Charge(const std::string& client, unsigned spent, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    static constexpr std::size_t kShards = 16;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
        std::unordered_map<std::string, unsigned> spent;  // since the last TakeUsage, when sharing
    };
    Bucket& Refilled(Shard& shard, const std::string& client, Clock::time_point now);
    double rate_, burst_;
    std::atomic<bool> sharing_{false};
    Shard shards_[kShards];
};

// Logs a condition that may repeat thousands of times a second at most once per interval, with
// how often it happened since the last line.
class ThrottledLog {
  public:
    ThrottledLog(const char* event, std::chrono::seconds interval) : event_(event), interval_(interval) {}
    void Note(const std::string& detail = {});

  private:
    const char* event_;
    std::chrono::steady_clock::duration interval_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    std::uint64_t suppressed_ = 0;
};

// What /health reports, kept up to date by the store path and a prober; read without waiting on
// the database.
class HealthState {
  public:
    using Clock = std::chrono::steady_clock;
    enum class Status { Ok, Degraded, Unavailable };

    void StoreSucceeded() { lastStoreFailed_ = false; }
    void StoreFailed() {
        lastStoreFailed_ = true;
        lastFailure_ = Clock::now().time_since_epoch().count();
    }
    void ProbeStarted() { probeStarted_ = Clock::now().time_since_epoch().count(); }
    void ProbeFinished(bool ok) {
        probeOk_ = ok;
        probeFinished_ = Clock::now().time_since_epoch().count();
    }
    // Unavailable when the database does not answer (or a probe hangs past `stall`); degraded
    // when it answers but the last store failed within `recent` (a full disk, a held lock).
    Status Judge(Clock::duration stall, Clock::duration recent) const;

  private:
    std::atomic<bool> lastStoreFailed_{false};
    std::atomic<bool> probeOk_{true};
    std::atomic<Clock::rep> lastFailure_{0}, probeStarted_{0}, probeFinished_{0};
};

}  // namespace kavrel::server
