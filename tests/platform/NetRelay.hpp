/*
 * One background thread does the relaying: it polls the front socket and a socket per client,
 * gives each datagram read a random fate, and sends the survivors once their time comes. The
 * sockets, the random generator and the queue are touched by that thread alone while it runs, so
 * they need no lock. The counters and the stop flag are atomic because the test's thread uses them
 * at the same time.
 */
#pragma once
// A bad network on loopback: a UDP relay that delays every datagram (a base delay plus
// jitter, so some arrive out of order) and drops a share of them, both ways. Clients connect
// to port(); the relay talks to the server from one socket per client. Only loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace kavrel::test {

class NetRelay {
  public:
    NetRelay(int serverPort, int delayMs = 100, int jitterMs = 20, double dropShare = 0.05, unsigned seed = 7)
        : delay_(delayMs), jitter_(jitterMs), drop_(dropShare), rng_(seed) {
        server_ = Loopback(serverPort);
        front_ = Bound();
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(front_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the sockets, server address and port are all set; Run reads them
        // without synchronising.
        thread_ = std::thread([this] { Run(); });
    }
    ~NetRelay() {
        stop_ = true;
        // The join must come before the closes, since Run uses these sockets until it sees stop_.
        thread_.join();
        close(front_);
        for (auto& [k, u] : upstream_) close(u.fd);
    }
    int port() const { return port_; }
    long dropped() const { return dropped_; }
    long forwarded() const { return forwarded_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point at;
        int fd;
        sockaddr_in to;
        std::vector<char> data;
        // Inverts the heap through std::greater, so top() is the datagram due first.
        bool operator>(const Pending& o) const { return at > o.at; }
    };
    struct Upstream {
        int fd;
        sockaddr_in client;
    };

    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    static int Bound() {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = Loopback(0);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return s;
    }
    void Queue(int fd, const sockaddr_in& to, const char* data, size_t n) {
        if (std::uniform_real_distribution<double>(0, 1)(rng_) < drop_) {
            ++dropped_;
            return;
        }
        // With the defaults the delay is 80 to 120 ms. A datagram drawing 120 is overtaken by one
        // sent 10 ms later that draws 85, due at 95.
        int ms = delay_ + std::uniform_int_distribution<int>(-jitter_, jitter_)(rng_);
        queue_.push(
            {Clock::now() + std::chrono::milliseconds(ms), fd, to, std::vector<char>(data, data + n)});
    }
    void Run() {
        char buf[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{front_, POLLIN, 0}};
            for (auto& [k, u] : upstream_) fds.push_back({u.fd, POLLIN, 0});
            // The 2 ms timeout bounds how late a due datagram or a stop is noticed when no traffic
            // arrives.
            poll(fds.data(), fds.size(), 2);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            for (ssize_t n;
                 (n = recvfrom(front_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0;
                 len = sizeof from) {
                // Address and port together identify a client: the port fills the low 16 bits, the
                // address the bits above.
                uint64_t key = (uint64_t{from.sin_addr.s_addr} << 16) | from.sin_port;
                auto it = upstream_.find(key);
                if (it == upstream_.end()) it = upstream_.emplace(key, Upstream{Bound(), from}).first;
                Queue(it->second.fd, server_, buf, static_cast<size_t>(n));
            }
            for (auto& [k, u] : upstream_)
                for (ssize_t n; (n = recv(u.fd, buf, sizeof buf, 0)) > 0;)
                    Queue(front_, u.client, buf, static_cast<size_t>(n));
            auto now = Clock::now();
            while (!queue_.empty() && queue_.top().at <= now) {
                // p refers into the queue, so the pop has to follow its last use.
                const Pending& p = queue_.top();
                sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                       sizeof p.to);
                ++forwarded_;
                queue_.pop();
            }
        }
    }

    int delay_, jitter_;
    double drop_;
    std::mt19937 rng_;
    sockaddr_in server_{};
    int front_ = -1;
    int port_ = 0;
    std::map<uint64_t, Upstream> upstream_;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<long> dropped_{0}, forwarded_{0};
    std::thread thread_;
};

}  // namespace kavrel::test
