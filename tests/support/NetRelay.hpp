#pragma once
// A bad network on loopback: a UDP relay that delays every datagram (a base delay plus
// jitter, so some arrive out of order) and drops a share of them, both ways. Clients send to
// port(); the relay talks to the target from one socket per client address, so the target sees
// each client as its own peer. Only loopback addresses, on both sides; every buffer is bounded.
//
// RelayCore is the loop itself (one Pump() per pass), used by the `kavrel-net-relay` tool for
// real processes; NetRelay runs one on a thread for in-process tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kavrel::test {

struct RelaySettings {
    int delayMs = 100;
    int jitterMs = 20;
    double dropShare = 0.05;
    unsigned seed = 7;
    size_t maxPending = 20000;  // datagrams held at once; beyond, new ones are refused
    size_t maxClients = 64;     // client addresses with their own upstream socket
    int idleSeconds = 60;       // an upstream silent both ways this long is closed
};

// 127.0.0.0/8 only.
inline bool IsLoopback(const sockaddr_in& a) {
    return a.sin_family == AF_INET && (ntohl(a.sin_addr.s_addr) >> 24) == 127;
}

// "127.0.0.1:7777" (or a bare port, meaning 127.0.0.1) into an address; false for anything that
// is not a numeric loopback address with a port.
inline bool ParseLoopback(const std::string& text, sockaddr_in& out) {
    std::string host = "127.0.0.1", port = text;
    if (auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long p = std::stol(port);
    if (p > 65535) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return false;
    a.sin_port = htons(static_cast<uint16_t>(p));
    if (!IsLoopback(a)) return false;
    out = a;
    return true;
}

class RelayCore {
  public:
    struct Counters {
        std::atomic<long> forwarded{0}, dropped{0}, refused{0};
        std::atomic<long> bytesToTarget{0}, bytesToClients{0};
    };

    // Listens on `listen` (port 0: any free one) and forwards to `target`; both must be loopback.
    RelayCore(sockaddr_in listen, sockaddr_in target, RelaySettings s = {})
        : s_(s), rng_(s.seed), target_(target) {
        if (!IsLoopback(listen) || !IsLoopback(target)) {
            error_ = "only loopback addresses (127.0.0.0/8) are relayed";
            return;
        }
        front_ = Bound(listen);
        if (front_ < 0) {
            error_ = "cannot listen on that port";
            return;
        }
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(front_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RelayCore() {
        if (front_ >= 0) close(front_);
        for (auto& [k, u] : upstream_) close(u.fd);
    }
    RelayCore(const RelayCore&) = delete;
    RelayCore& operator=(const RelayCore&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const Counters& counters() const { return counters_; }
    size_t clients() const { return upstream_.size(); }

    // One pass: waits up to `pollMs` for traffic, queues what came in, sends what is due.
    void Pump(int pollMs) {
        if (!ok()) return;
        std::vector<pollfd> fds{{front_, POLLIN, 0}};
        for (auto& [k, u] : upstream_) fds.push_back({u.fd, POLLIN, 0});
        int wait = pollMs;
        if (!queue_.empty()) {
            auto due = std::chrono::duration_cast<std::chrono::milliseconds>(queue_.top().at - Clock::now());
            wait = std::clamp(static_cast<int>(due.count()), 0, pollMs);
        }
        poll(fds.data(), fds.size(), wait);
        auto now = Clock::now();
        sockaddr_in from{};
        socklen_t len = sizeof from;
        for (ssize_t n;
             (n = recvfrom(front_, buf_, sizeof buf_, 0, reinterpret_cast<sockaddr*>(&from), &len)) >= 0;
             len = sizeof from) {
            if (!IsLoopback(from)) {
                ++counters_.refused;
                continue;
            }
            uint64_t key = (uint64_t{from.sin_addr.s_addr} << 16) | from.sin_port;
            auto it = upstream_.find(key);
            if (it == upstream_.end()) {
                int fd = upstream_.size() < s_.maxClients ? Bound(Any()) : -1;
                if (fd < 0) {
                    ++counters_.refused;
                    continue;
                }
                it = upstream_.emplace(key, Upstream{fd, from, now}).first;
            }
            it->second.lastSeen = now;
            Queue(it->second.fd, target_, static_cast<size_t>(n), counters_.bytesToTarget);
        }
        for (auto& [k, u] : upstream_)
            for (ssize_t n; (n = recv(u.fd, buf_, sizeof buf_, 0)) >= 0;) {
                u.lastSeen = now;
                Queue(front_, u.client, static_cast<size_t>(n), counters_.bytesToClients);
            }
        while (!queue_.empty() && queue_.top().at <= now) {
            const Pending& p = queue_.top();
            sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                   sizeof p.to);
            ++counters_.forwarded;
            queue_.pop();
        }
        // Idle for far longer than any datagram waits, so none is queued for a socket closed here.
        for (auto it = upstream_.begin(); it != upstream_.end();) {
            if (now - it->second.lastSeen > std::chrono::seconds(s_.idleSeconds)) {
                close(it->second.fd);
                it = upstream_.erase(it);
            } else {
                ++it;
            }
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point at;
        int fd;
        sockaddr_in to;
        std::vector<char> data;
        bool operator>(const Pending& o) const { return at > o.at; }
    };
    struct Upstream {
        int fd;
        sockaddr_in client;
        Clock::time_point lastSeen;
    };

    static sockaddr_in Any() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int Bound(const sockaddr_in& at) {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (s < 0) return -1;
        if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    void Queue(int fd, const sockaddr_in& to, size_t n, std::atomic<long>& bytes) {
        if (std::uniform_real_distribution<double>(0, 1)(rng_) < s_.dropShare) {
            ++counters_.dropped;
            return;
        }
        if (queue_.size() >= s_.maxPending) {
            ++counters_.refused;
            return;
        }
        int ms =
            std::max(0, s_.delayMs + std::uniform_int_distribution<int>(-s_.jitterMs, s_.jitterMs)(rng_));
        queue_.push(
            {Clock::now() + std::chrono::milliseconds(ms), fd, to, std::vector<char>(buf_, buf_ + n)});
        bytes += static_cast<long>(n);
    }

    RelaySettings s_;
    std::mt19937 rng_;
    sockaddr_in target_{};
    std::string error_;
    int front_ = -1;
    int port_ = 0;
    char buf_[65536];
    std::map<uint64_t, Upstream> upstream_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue_;
    Counters counters_;
};

// A relay on its own thread in front of a server on this machine's loopback.
class NetRelay {
  public:
    NetRelay(int serverPort, int delayMs = 100, int jitterMs = 20, double dropShare = 0.05, unsigned seed = 7)
        : core_(Loopback(0), Loopback(serverPort), {delayMs, jitterMs, dropShare, seed}) {
        thread_ = std::thread([this] {
            while (!stop_) core_.Pump(2);
        });
    }
    ~NetRelay() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return core_.port(); }
    long dropped() const { return core_.counters().dropped; }
    long forwarded() const { return core_.counters().forwarded; }

  private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    RelayCore core_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kavrel::test
