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
// A batch of stores is announced on the listening connection before it is written, and again once
// it is committed when that took longer than kSettle; each message names a copy and its version.
// Each server takes in the others' messages (its cached copy becomes a marker of the newer
// version, which also keeps a slower read of the older copy out) and says in a heartbeat which of
// each server's messages it took in last. A store is answered once every live server has taken in
// its batch: the announcement before, or the one after when the server joined in between (one
// that joined within kSettle keeps nothing it read that early); a server silent for longer than
// the lease counts as gone. A server answers fetches from memory only while its own heartbeat came back
// within the lease, so one whose notifications lag or stopped asks the database for the version
// first, and after a lost connection its cache starts afresh. While this server's listening
// connection is down its stores carry their messages in their own transaction and wait out the
// lease instead: by then no server still answers from memory without having seen them.
//
// The announcements go outside the stores' transactions on purpose: PostgreSQL commits
// notifying transactions one at a time, their flush to disk included, which would undo the
// group commit of the writers.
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
    // Whether a copy read from the database, the read begun at `readStarted`, may be kept: not
    // in the first moments after joining, when a batch announced before we listened may not be
    // committed yet.
    bool MayKeep(Clock::time_point readStarted) const;

    struct Change {
        std::string user, file;
        std::int64_t version = 0;
    };
    // How a batch's messages travel.
    struct Ticket {
        std::uint64_t before = 0;    // the announcement ahead of the batch; 0: none went
        std::uint64_t epoch = 0;     // of the listening connection it went on
        bool inTransaction = false;  // the batch carries its messages itself, under `before`
        Clock::time_point announced;
    };
    // Announces the batch about to be written.
    Ticket Announce(const std::vector<Change>& changes);
    // The message of one change, for a batch that carries its own.
    std::string Message(std::uint64_t id, const Change& change) const;
    // The batch committed at `committed` and stored `changes`. `seen` is called once, on the
    // listening thread, when every server that may answer fetches from memory has taken them in
    // (true), or at `deadline` (false).
    void WhenSeen(const Ticket& ticket, std::vector<Change> changes, Clock::time_point committed,
                  Clock::time_point deadline, std::function<void(bool)> seen);

    // Rate-limit spending goes to the other servers with the heartbeats, and theirs comes here.
    void ShareRateLimits(ClientRateLimiter& limiter);

    // The lease: how stale this server's view of the channel may be while it answers from memory.
    static constexpr auto kLease = std::chrono::milliseconds(500);
    static constexpr auto kHeartbeat = std::chrono::milliseconds(100);
    // Longer than the lease, so a server counted as gone has stopped answering from memory.
    static constexpr auto kGone = kLease + std::chrono::milliseconds(250);
    // A batch answered within this of its first announcement needs no second one: a server that
    // joined in between keeps no copy it began to read this soon after joining.
    static constexpr auto kSettle = std::chrono::milliseconds(100);

  private:
    struct Peer {
        Clock::time_point lastHeard;
        std::optional<std::uint64_t> ackOfOurs;  // the last of our batches it took in
        std::uint64_t joinedAfter = 0;           // our batches it joined after need no ack
        bool left = false;
    };

    struct Waiter {
        std::uint64_t before = 0, after = 0, epoch = 0;  // after 0: the announcement is still to go
        Clock::time_point announced;
        bool byLease = false;
        std::vector<Change> changes;
        Clock::time_point committed, deadline;
        std::function<void(bool)> seen;
    };

    void Loop();
    void Serve();
    // Answers the waiters whose batches are seen or out of time.
    void Settle();
    void Handle(const std::string& payload, Clock::time_point now);
    void SendDue(Clock::time_point now);
    bool Satisfied(const Waiter& w, Clock::time_point now) const;
    // Queues the changes' messages for the listening thread; with the lock held.
    std::uint64_t Post(const std::vector<Change>& changes);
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
    std::atomic<Clock::rep> joinedAt_{0};  // when our join came back
    std::unordered_map<std::string, Peer> peers_;
    std::unordered_map<std::string, std::uint64_t> lastTakenIn_;  // each other server's last batch
    std::uint64_t ownCount_ = 0;                                  // our batches seen come back
    std::unordered_map<std::uint64_t, std::uint64_t> ownOrder_;   // batch -> its place among ours
    std::unordered_set<std::uint64_t> sent_;                      // ours on their way, not yet back
    std::vector<std::string> outbox_;                             // for the listening thread to send
    std::vector<Waiter> waiters_;
    int wake_ = -1;  // an eventfd that cuts the listening thread's wait short

    std::thread thread_;
};

}  // namespace kavrel::server
