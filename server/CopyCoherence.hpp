#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/CopyCache.hpp"
#include "server/Limits.hpp"

namespace kavrel::server {

class PgConn;

// Keeps the copy caches of several servers on one PostgreSQL database in step, through the
// database's own notifications (LISTEN/NOTIFY on one channel, delivered to every listener in
// commit order).
//
// Every store commits a message naming the copy and its version with the row itself. Each
// server takes in the others' messages (its cached copy becomes a marker of the newer version)
// and says, in a heartbeat, which of each server's batches it has taken in last. A server answers
// a store only once every live server has taken in its batch; one that has been silent for
// longer than its lease counts as gone. A server answers fetches from memory only while its own
// heartbeat came back within the lease, so a server whose notifications lag or stopped, or that
// lost its listening connection, asks the database for the version first. After a lost
// connection the cache starts afresh, since messages may have been missed meanwhile. Should this
// server's own listening connection be down, a store waits out the lease instead: by then no
// server still answers from memory without having seen it.
class CopyCoherence {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* kChannel = "kavrel_copies";

    CopyCoherence(std::string url, unsigned timeoutMs, std::string role, CopyCache& cache);
    ~CopyCoherence();  // says goodbye, so nobody waits for us
    CopyCoherence(const CopyCoherence&) = delete;
    CopyCoherence& operator=(const CopyCoherence&) = delete;

    // Whether a fetch may be answered from memory now.
    bool Usable() const;

    // A batch of stores is about to be written; its messages carry the returned id.
    std::uint64_t BeginBatch();
    // The message that announces `version` of a copy, stored in batch `batch`.
    std::string StoredMessage(std::uint64_t batch, const std::string& user, const std::string& file,
                              std::int64_t version) const;
    // The batch committed at `committed`, storing something. `seen` is called once, on the
    // listening thread, when every server that may answer fetches from memory has taken in its
    // messages (true), or at `deadline` (false).
    void WhenSeen(std::uint64_t batch, Clock::time_point committed, Clock::time_point deadline,
                  std::function<void(bool)> seen);
    // Nothing of the batch was committed.
    void Abandon(std::uint64_t batch);

    // Rate-limit spending goes to the other servers with the heartbeats, and theirs comes here.
    void ShareRateLimits(ClientRateLimiter& limiter);

    // The lease: how stale this server's view of the channel may be while it answers from memory.
    static constexpr auto kLease = std::chrono::milliseconds(500);
    static constexpr auto kHeartbeat = std::chrono::milliseconds(100);
    // Longer than the lease, so a server counted as gone has stopped answering from memory.
    static constexpr auto kGone = kLease + std::chrono::milliseconds(250);

  private:
    struct Peer {
        Clock::time_point lastHeard;
        std::optional<std::uint64_t> ackOfOurs;  // the last of our batches it took in
        std::uint64_t joinedAfter = 0;           // our batches it joined after need no ack
        bool left = false;
    };

    struct Waiter {
        std::uint64_t batch, epoch;
        Clock::time_point committed, deadline;
        std::function<void(bool)> seen;
    };

    void Loop();
    void Serve();
    // Answers the waiters whose batches are seen or out of time.
    void Settle();
    void Handle(const std::string& payload, Clock::time_point now);
    void SendDue(Clock::time_point now);
    bool Satisfied(std::uint64_t batch, Clock::time_point now) const;
    std::string Heartbeat(bool join) const;
    void Say(const std::vector<std::string>& messages);
    bool Stopping();

    std::string url_, role_;
    unsigned timeoutMs_;
    CopyCache& cache_;
    std::string origin_;
    std::atomic<std::uint64_t> nextBatch_{1};
    std::atomic<ClientRateLimiter*> limiter_{nullptr};

    std::unique_ptr<PgConn> conn_;  // the listener thread's own
    bool inFlight_ = false;
    Clock::time_point inFlightSince_, lastBeat_, lastRates_;
    std::uint64_t nextBeat_ = 0;
    std::map<std::uint64_t, Clock::time_point> beatsSent_;  // ours not yet back
    bool ackDue_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool connected_ = false;
    std::uint64_t epoch_ = 0;  // one per listening connection
    Clock::time_point listeningSince_;
    std::atomic<bool> joined_{false};
    std::atomic<Clock::rep> lastBack_{0};  // when our latest heartbeat that came back was sent
    std::unordered_map<std::string, Peer> peers_;
    std::unordered_map<std::string, std::uint64_t> lastTakenIn_;  // each other server's last batch
    std::uint64_t ownCount_ = 0;                                  // our batches seen come back
    std::unordered_map<std::uint64_t, std::uint64_t> ownOrder_;   // batch -> its place among ours
    std::unordered_map<std::uint64_t, std::uint64_t> pending_;    // batch -> epoch it was begun in
    std::vector<Waiter> waiters_;

    std::thread thread_;
};

}  // namespace kavrel::server
