// kavrel-net-relay: the test suite's bad network for real processes. Clients send to the listen
// port; every datagram is held for the delay (± jitter) or dropped, both ways, on loopback only.
//
//   kavrel-net-relay --target 127.0.0.1:PORT [--listen PORT] [--delay MS] [--jitter MS]
//                    [--drop SHARE] [--seed N]
//
// Prints "relay 127.0.0.1:LISTEN -> 127.0.0.1:TARGET" once it listens, and its counters when it
// stops (SIGTERM or SIGINT).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/NetRelay.hpp"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) {
    gStop = 1;
}

int Usage(const char* why) {
    std::fprintf(
        stderr,
        "kavrel-net-relay: %s\n"
        "usage: kavrel-net-relay --target 127.0.0.1:PORT [--listen PORT] [--delay MS] [--jitter MS]\n"
        "                        [--drop SHARE] [--seed N]\n",
        why);
    return 2;
}

bool ToInt(const std::string& s, int lo, int hi, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavrel::test;
    sockaddr_in listen{}, target{};
    ParseLoopback("0", listen);
    bool haveTarget = false;
    RelaySettings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
        std::string v = argv[++i];
        int n = 0;
        if (a == "--target") {
            if (!ParseLoopback(v, target))
                return Usage("the target must be a loopback address (127.0.0.0/8)");
            haveTarget = true;
        } else if (a == "--listen") {
            if (!ParseLoopback(v, listen)) return Usage("the listen address must be loopback (127.0.0.0/8)");
        } else if (a == "--delay" && ToInt(v, 0, 10000, n)) {
            s.delayMs = n;
        } else if (a == "--jitter" && ToInt(v, 0, 10000, n)) {
            s.jitterMs = n;
        } else if (a == "--seed" && ToInt(v, 0, 1 << 30, n)) {
            s.seed = static_cast<unsigned>(n);
        } else if (a == "--drop") {
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(d >= 0 && d <= 1)) return Usage("--drop wants a share from 0 to 1");
            s.dropShare = d;
        } else {
            return Usage(("bad option or value: " + a + " " + v).c_str());
        }
    }
    if (!haveTarget) return Usage("--target is required");

    RelayCore relay(listen, target, s);
    if (!relay.ok()) return Usage(relay.error().c_str());
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    char to[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &target.sin_addr, to, sizeof to);
    std::printf("relay 127.0.0.1:%d -> %s:%d\n", relay.port(), to, ntohs(target.sin_port));
    std::fflush(stdout);

    while (!gStop) relay.Pump(50);

    const auto& c = relay.counters();
    std::printf("forwarded=%ld dropped=%ld refused=%ld bytes_to_target=%ld bytes_to_clients=%ld\n",
                c.forwarded.load(), c.dropped.load(), c.refused.load(), c.bytesToTarget.load(),
                c.bytesToClients.load());
    std::fflush(stdout);
    return 0;
}
