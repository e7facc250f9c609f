#include "server/Limits.hpp"

#include <algorithm>
#include <functional>

#include "server/Log.hpp"

namespace kavrel::server {

// At rate 10 and burst 20, a bucket with 5 tokens holds 8 after 0.3 seconds, less the one taken. A
// now older than last_ adds nothing and leaves last_ alone.
bool TokenBucket::Take(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    double elapsed = std::chrono::duration<double>(now - last_).count();
    if (elapsed > 0) {
        tokens_ = std::min(burst_, tokens_ + elapsed * rate_);
        last_ = now;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

ClientRateLimiter::Bucket& ClientRateLimiter::Refilled(Shard& shard, const std::string& client,
                                                       Clock::time_point now) {
    if (shard.buckets.size() > 65536) {
        // Buckets that have refilled hold nothing worth keeping.
        for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
            double elapsed = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + elapsed * rate_ >= burst_ ? shard.buckets.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = shard.buckets.try_emplace(client, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - b.last).count();
        if (elapsed > 0) {
            b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
            b.last = now;
        }
    }
    return b;
}

bool ClientRateLimiter::Allow(const std::string& client, Clock::time_point now) {
    if (rate_ <= 0) return true;
    Shard& shard = shards_[std::hash<std::string>{}(client) % kShards];
    std::lock_guard lock(shard.mutex);
    Bucket& b = Refilled(shard, client, now);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    // Bounded like the buckets: a sweep of addresses between two hand-overs is not kept whole.
    if (sharing_ && shard.spent.size() < 65536) shard.spent[client]++;
    return true;
}

std::vector<std::pair<std::string, unsigned>> ClientRateLimiter::TakeUsage() {
    std::vector<std::pair<std::string, unsigned>> out;
    for (Shard& shard : shards_) {
        std::unordered_map<std::string, unsigned> spent;
        {
            std::lock_guard lock(shard.mutex);
            spent.swap(shard.spent);
        }
        for (auto& entry : spent) out.emplace_back(entry.first, entry.second);
    }
    return out;
}

void ClientRateLimiter::Charge(const std::string& client, unsigned spent, Clock::time_point now) {
    if (rate_ <= 0) return;
    Shard& shard = shards_[std::hash<std::string>{}(client) % kShards];
    std::lock_guard lock(shard.mutex);
    Bucket& b = Refilled(shard, client, now);
    b.tokens = std::max(0.0, b.tokens - spent);
}

void ThrottledLog::Note(const std::string& detail) {
    auto now = std::chrono::steady_clock::now();
    std::uint64_t since;
    {
        std::lock_guard lock(mutex_);
        // A zero last_ means nothing was logged yet, so the first call passes. Of five quick calls
        // one is logged, and the next line reports 4 suppressed.
        if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < interval_) {
            ++suppressed_;
            return;
        }
        last_ = now;
        since = suppressed_;
        suppressed_ = 0;
    }
    nlohmann::ordered_json line = {{"event", event_}, {"suppressed_since_last", since}};
    if (!detail.empty()) line["error"] = detail;
    LogLine(line);
}

HealthState::Status HealthState::Judge(Clock::duration stall, Clock::duration recent) const {
    Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep started = probeStarted_, finished = probeFinished_;
    // A probe still running past the stall time counts as failed, even if the one before it
    // succeeded.
    if (started > finished && now - started > stall.count()) return Status::Unavailable;
    if (!probeOk_) return Status::Unavailable;
    if (lastStoreFailed_ && now - lastFailure_.load() < recent.count()) return Status::Degraded;
    return Status::Ok;
}

}  // namespace kavrel::server
