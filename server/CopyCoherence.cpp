#include "server/CopyCoherence.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <vector>

#include "server/Log.hpp"
#include "server/PgConn.hpp"
#include "server/SaveStore.hpp"

namespace kavrel::server {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kReconnect = std::chrono::milliseconds(200);
// A notification carries at most 8000 bytes.
constexpr std::size_t kMessageBytes = 7000;
constexpr std::size_t kOwnOrderKept = 65536;

std::string NewOrigin() {
    std::random_device seed;
    std::mt19937_64 rng((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    static const char* digits = "0123456789abcdef";
    std::string out;
    std::uint64_t v = rng();
    for (int i = 0; i < 16; ++i, v >>= 4) out.push_back(digits[v & 15]);
    return out;
}

std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(by, start);
        out.push_back(s.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

std::optional<std::uint64_t> Unsigned(const std::string& s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// Only names that cannot be mistaken for the message's own separators travel; an address is.
bool Shareable(const std::string& client) {
    if (client.empty() || client.size() > 128) return false;
    for (unsigned char c : client)
        if (c <= 0x20 || c >= 0x7f || c == '=') return false;
    return true;
}

}  // namespace

CopyCoherence::CopyCoherence(std::string url, unsigned timeoutMs, std::string role, CopyCache& cache)
    : url_(std::move(url)),
      role_(std::move(role)),
      timeoutMs_(timeoutMs),
      cache_(cache),
      origin_(NewOrigin()) {
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { Loop(); });
}

CopyCoherence::~CopyCoherence() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // Stores still waiting are committed: once the lease has passed, nobody answers older.
    for (auto& w : waiters_) {
        // Only one whose messages went with its rows can be answered by the lease alone.
        if (w.byLease) std::this_thread::sleep_until(w.committed + kLease);
        w.seen(w.byLease);
    }
    if (wake_ >= 0) ::close(wake_);
}

bool CopyCoherence::Stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
}

bool CopyCoherence::Usable() const {
    if (!joined_.load()) return false;
    auto age = Clock::now().time_since_epoch().count() - lastBack_.load();
    return age <= std::chrono::duration_cast<Clock::duration>(kLease).count();
}

std::string CopyCoherence::Message(std::uint64_t id, const Change& change) const {
    // Users and file names hold no spaces (both are checked before a store is queued).
    return "c " + origin_ + " " + std::to_string(id) + " " + std::to_string(change.version) + " " +
           change.user + " " + change.file;
}

std::uint64_t CopyCoherence::Post(const std::vector<Change>& changes) {
    std::uint64_t id = nextBatch_.fetch_add(1);
    for (const Change& c : changes) outbox_.push_back(Message(id, c));
    sent_.insert(id);
    std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // Already due to wake: the counter is full, which only means it was written before.
    }
    return id;
}

CopyCoherence::Ticket CopyCoherence::Announce(const std::vector<Change>& changes) {
    std::lock_guard lock(mutex_);
    if (!connected_) return Ticket{nextBatch_.fetch_add(1), 0, true, Clock::now()};
    auto now = Clock::now();
    return Ticket{Post(changes), epoch_, false, now};
}

void CopyCoherence::WhenSeen(const Ticket& ticket, std::vector<Change> changes, Clock::time_point committed,
                             Clock::time_point deadline, std::function<void(bool)> seen) {
    bool already = false;
    {
        std::lock_guard lock(mutex_);
        Waiter w;
        w.byLease = ticket.inTransaction;
        w.committed = committed;
        w.deadline = deadline;
        w.changes = std::move(changes);
        auto now = Clock::now();
        if (!w.byLease && connected_ && epoch_ == ticket.epoch) {
            w.before = ticket.before;
            w.announced = ticket.announced;
            w.epoch = epoch_;
            // Often everyone has seen the first announcement by the time the batch is committed:
            // answered here, without waking the listening thread.
            if (w.before && now >= listeningSince_ + kLease && Satisfied(w, now)) {
                already = true;
            } else if (!w.before || now - w.announced > kSettle) {
                // Too late for the first announcement alone: the second goes now.
                w.after = Post(w.changes);
            }
        }
        if (!already) {
            w.seen = std::move(seen);
            waiters_.push_back(std::move(w));
        }
    }
    if (already) return seen(true);
    changed_.notify_all();
}

void CopyCoherence::Settle() {
    std::vector<std::pair<std::function<void(bool)>, bool>> answers;
    {
        std::lock_guard lock(mutex_);
        auto now = Clock::now();
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            Waiter& w = *it;
            // Announced on a connection since lost: once listening again, announce it anew, and
            // only the new announcement counts.
            if (!w.byLease && connected_ && w.epoch != epoch_) {
                w.before = 0;
                w.after = Post(w.changes);
                w.epoch = epoch_;
            }
            if (!w.byLease && connected_ && w.epoch == epoch_ && !w.after && now - w.announced > kSettle)
                w.after = Post(w.changes);
            bool seen = w.byLease ? now >= w.committed + kLease
                                  : connected_ && w.epoch == epoch_ && now >= listeningSince_ + kLease &&
                                        Satisfied(w, now);
            if (seen || now >= w.deadline) {
                answers.emplace_back(std::move(w.seen), seen);
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [seen, ok] : answers) seen(ok);
}

bool CopyCoherence::Satisfied(const Waiter& w, Clock::time_point now) const {
    // Back to us means every server that joined before it is known to us. Answered within
    // kSettle of the first announcement, one that joined after it cannot have kept an older copy
    // (see MayKeep); later, only the second announcement tells it.
    const bool early = !w.after;
    auto mark = ownOrder_.find(early ? w.before : w.after);
    if (mark == ownOrder_.end() || (early && now - w.announced > kSettle)) return false;
    auto before = w.before ? ownOrder_.find(w.before) : ownOrder_.end();
    for (const auto& [origin, peer] : peers_) {
        if (peer.left || now - peer.lastHeard > kGone || peer.joinedAfter >= mark->second) continue;
        // One that joined after the first announcement may have read the copy before it was
        // committed; only the second one tells it.
        std::uint64_t need =
            before == ownOrder_.end() || peer.joinedAfter >= before->second ? mark->second : before->second;
        if (!peer.ackOfOurs) return false;
        auto acked = ownOrder_.find(*peer.ackOfOurs);
        // One that came to them and not yet to us comes after everything we have seen.
        if (acked == ownOrder_.end() && sent_.count(*peer.ackOfOurs)) continue;
        if (acked == ownOrder_.end() || acked->second < need) return false;
    }
    return true;
}

bool CopyCoherence::MayKeep(Clock::time_point readStarted) const {
    if (!joined_.load()) return false;
    return readStarted.time_since_epoch().count() >=
           joinedAt_.load() + std::chrono::duration_cast<Clock::duration>(kSettle).count();
}

void CopyCoherence::ShareRateLimits(ClientRateLimiter& limiter) {
    if (!limiter.Limiting()) return;
    limiter.ShareUsage();
    limiter_ = &limiter;
}

std::string CopyCoherence::Heartbeat(bool join) const {
    std::string out = "h " + origin_ + " " + std::to_string(nextBeat_) + (join ? " 1 " : " 0 ");
    std::string acks;
    {
        std::lock_guard lock(mutex_);
        auto now = Clock::now();
        for (const auto& [origin, batch] : lastTakenIn_) {
            auto peer = peers_.find(origin);
            if (peer == peers_.end() || peer->second.left || now - peer->second.lastHeard > 4 * kGone)
                continue;
            if (!acks.empty()) acks += ',';
            acks += origin + ":" + std::to_string(batch);
        }
    }
    return out + (acks.empty() ? "-" : acks);
}

void CopyCoherence::Say(const std::vector<std::string>& messages) {
    // One statement for all of them, the texts as one array parameter.
    std::string array = "{";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i) array += ',';
        array += '"';
        for (char c : messages[i]) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    const char* values[] = {array.c_str()};
    if (!PQsendQueryParams(conn_->raw(), "SELECT pg_notify('kavrel_copies', m) FROM unnest($1::text[]) AS m",
                           1, nullptr, values, nullptr, nullptr, 0))
        conn_->Broken("notify");
    conn_->Flush(conn_->Deadline());
    inFlight_ = true;
    inFlightSince_ = Clock::now();
}

void CopyCoherence::SendDue(Clock::time_point now) {
    if (inFlight_) {
        if (now - inFlightSince_ > std::chrono::milliseconds(timeoutMs_))
            throw StoreError("PostgreSQL: the listening connection stopped answering");
        return;
    }
    std::vector<std::string> messages;
    {
        std::lock_guard lock(mutex_);
        messages.swap(outbox_);
    }
    if (ackDue_ || now - lastBeat_ >= kHeartbeat) {
        ++nextBeat_;
        messages.push_back(Heartbeat(false));
        beatsSent_[nextBeat_] = now;
        lastBeat_ = now;
        ackDue_ = false;
    }
    ClientRateLimiter* limiter = limiter_.load();
    if (limiter && now - lastRates_ >= kHeartbeat) {
        lastRates_ = now;
        std::string message;
        for (const auto& [client, spent] : limiter->TakeUsage()) {
            if (!Shareable(client)) continue;
            if (message.size() > kMessageBytes) {
                messages.push_back(std::move(message));
                message.clear();
            }
            if (message.empty()) message = "r " + origin_;
            message += " " + client + "=" + std::to_string(spent);
        }
        if (!message.empty()) messages.push_back(std::move(message));
    }
    if (!messages.empty()) Say(messages);
}

void CopyCoherence::Handle(const std::string& payload, Clock::time_point now) {
    std::vector<std::string> f = Split(payload, ' ');
    if (f.size() < 2 || f[0].size() != 1) return;
    const std::string& origin = f[1];
    const bool ours = origin == origin_;
    std::lock_guard lock(mutex_);
    Peer* peer = nullptr;
    if (!ours) {
        peer = &peers_[origin];
        peer->lastHeard = now;
    }
    switch (f[0][0]) {
        case 'c': {
            if (f.size() != 6) return;
            auto batch = Unsigned(f[2]);
            char* end = nullptr;
            long long version = std::strtoll(f[3].c_str(), &end, 10);
            if (!batch || end == f[3].c_str() || *end) return;
            if (ours) {
                if (ownOrder_.emplace(*batch, ownCount_ + 1).second) ++ownCount_;
                sent_.erase(*batch);
                if (ownOrder_.size() > kOwnOrderKept) {
                    for (auto it = ownOrder_.begin(); it != ownOrder_.end();)
                        it = it->second + kOwnOrderKept / 2 < ownCount_ ? ownOrder_.erase(it) : std::next(it);
                }
            } else {
                cache_.Invalidate(f[4], f[5], version);
                lastTakenIn_[origin] = *batch;
                ackDue_ = true;
            }
            return;
        }
        case 'h': {
            if (f.size() != 5) return;
            auto seq = Unsigned(f[2]);
            if (!seq) return;
            if (ours) {
                auto sent = beatsSent_.find(*seq);
                if (sent == beatsSent_.end()) return;
                lastBack_ = sent->second.time_since_epoch().count();
                if (!joined_) joinedAt_ = now.time_since_epoch().count();
                joined_ = true;
                beatsSent_.erase(beatsSent_.begin(), std::next(sent));
                return;
            }
            peer->left = false;
            if (f[3] == "1") peer->joinedAfter = ownCount_;
            if (f[4] == "-") return;
            for (const std::string& ack : Split(f[4], ',')) {
                auto colon = ack.find(':');
                if (colon == std::string::npos || ack.compare(0, colon, origin_) != 0 ||
                    colon != origin_.size())
                    continue;
                if (auto batch = Unsigned(ack.substr(colon + 1))) peer->ackOfOurs = *batch;
            }
            return;
        }
        case 'l':
            if (peer) peer->left = true;
            return;
        case 'r': {
            ClientRateLimiter* limiter = limiter_.load();
            if (ours || !limiter) return;
            for (std::size_t i = 2; i < f.size(); ++i) {
                auto eq = f[i].rfind('=');
                if (eq == std::string::npos) continue;
                if (auto spent = Unsigned(f[i].substr(eq + 1)))
                    limiter->Charge(f[i].substr(0, eq),
                                    static_cast<unsigned>(std::min<std::uint64_t>(*spent, 1u << 20)));
            }
            return;
        }
        default:
            return;
    }
}

void CopyCoherence::Serve() {
    conn_ = std::make_unique<PgConn>(url_, timeoutMs_, role_ + " listen");
    // Heartbeats need not outlive a crash; they are only worth anything while fresh.
    conn_->Exec("SET synchronous_commit = off");
    conn_->Exec("LISTEN kavrel_copies");
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
        ++epoch_;
        listeningSince_ = Clock::now();
        // What was on its way on the lost connection is announced anew by its waiter.
        outbox_.clear();
        sent_.clear();
    }
    // Whatever was held may have missed an invalidation while nobody listened.
    cache_.Clear();
    inFlight_ = false;
    beatsSent_.clear();
    ++nextBeat_;
    beatsSent_[nextBeat_] = lastBeat_ = Clock::now();
    Say({Heartbeat(true)});

    PGconn* raw = conn_->raw();
    while (!Stopping()) {
        SendDue(Clock::now());
        pollfd p[2] = {{PQsocket(raw), POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, wake_ >= 0 ? 2 : 1, static_cast<int>(kPoll.count()));
        if (p[1].revents & POLLIN) {
            std::uint64_t n;
            if (::read(wake_, &n, sizeof n) < 0) {
                // Nothing to read: someone else's wake-up took it.
            }
        }
        if (!PQconsumeInput(raw)) conn_->Broken("read");
        while (inFlight_ && !PQisBusy(raw)) {
            PgResult r(PQgetResult(raw));
            if (!r) {
                inFlight_ = false;
                break;
            }
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) conn_->Broken("notify");
        }
        while (PGnotify* n = PQnotifies(raw)) {
            std::string payload = n->extra;
            PQfreemem(n);
            Handle(payload, Clock::now());
        }
        if (PQstatus(raw) != CONNECTION_OK) conn_->Broken("listen");
        // What queued while a statement was out, and acks owed for what just came, go at once.
        SendDue(Clock::now());
        Settle();
    }
    // Stopping: our fetches are over, so the others need not wait for us any more.
    auto deadline = Clock::now() + std::chrono::seconds(1);
    while (inFlight_) {
        PgResult r = conn_->Next(deadline);
        if (!r) inFlight_ = false;
    }
    Say({"l " + origin_});
    while (conn_->Next(deadline)) {
    }
}

void CopyCoherence::Loop() {
    ThrottledLog failures("listen_error", std::chrono::seconds(10));
    while (!Stopping()) {
        try {
            Serve();
        } catch (const StoreError& e) {
            failures.Note(e.what());
        }
        joined_ = false;
        {
            std::lock_guard lock(mutex_);
            connected_ = false;
            ++epoch_;
        }
        changed_.notify_all();
        conn_.reset();
        // Waiters are answered by the lease meanwhile.
        for (auto until = Clock::now() + kReconnect; Clock::now() < until && !Stopping();) {
            Settle();
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kPoll, [&] { return stop_; });
        }
    }
}

}  // namespace kavrel::server
