// Two servers on one PostgreSQL database behind Debian's HAProxy, all on loopback: what one
// server stores the other answers at once, many devices through the balancer never get an older
// copy than they were told was kept, losing a server loses nothing acknowledged, and the limits
// hold for both servers together.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPath = "/kavrel/ES3Cloud.php";
constexpr const char* kFile = "kavrelData.txt";

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// HAProxy terminating TLS with the test certificate in front of plain-HTTP servers, as in the
// example configuration of server/README.md, checking their /health every 200 ms; a server that
// misses two checks gets nothing more.
class Balancer {
  public:
    explicit Balancer(const std::vector<int>& ports) {
        const TestCerts& certs = TestCerts::Get();
        WriteText(dir_.path() / "site.pem", ReadText(certs.cert) + ReadText(certs.key));
        port_ = FreePort();
        std::string config =
            "global\n  maxconn 4000\n  nbthread 2\n"
            "defaults\n  mode http\n  timeout connect 2s\n  timeout client 30s\n  timeout server 30s\n"
            "  timeout check 2s\n"
            "  retries 3\n  option redispatch\n"
            "frontend cloud\n  bind 127.0.0.1:" +
            std::to_string(port_) + " ssl crt " + (dir_.path() / "site.pem").string() +
            "\n  option forwardfor\n  default_backend replicas\n"
            "backend replicas\n  balance roundrobin\n  option httpchk GET /health\n"
            "  http-check expect status 200\n";
        for (std::size_t i = 0; i < ports.size(); ++i)
            config += "  server r" + std::to_string(i) + " 127.0.0.1:" + std::to_string(ports[i]) +
                      " check inter 200ms fall 2 rise 2\n";
        WriteText(dir_.path() / "haproxy.cfg", config);
        pid_ = fork();
        if (pid_ == 0) {
            int log = open((dir_.path() / "haproxy.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            std::string cfg = (dir_.path() / "haproxy.cfg").string();
            execlp("haproxy", "haproxy", "-db", "-f", cfg.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!Accepts(port_) && Clock::now() < deadline) usleep(20 * 1000);
    }
    ~Balancer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string Log() const { return ReadText(dir_.path() / "haproxy.log"); }

  private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

std::vector<Field> StoreForm(const std::string& key, const std::string& user, long long version,
                             const std::string& document) {
    return {{"apiKey", key},
            {"putFile", kFile},
            {"timestamp", std::to_string(version)},
            {"user", user},
            {"data", document, true}};
}
std::vector<Field> FetchForm(const std::string& key, const std::string& user, long long version) {
    return {{"apiKey", key}, {"getFile", kFile}, {"user", user}, {"timestamp", std::to_string(version)}};
}

// A device's copy says whose and which version it is, padded to a few kilobytes.
std::string Document(const std::string& user, long long version) {
    return user + "|" + std::to_string(version) + "|" + std::string(2048, 'k');
}
long long VersionOf(const std::string& document) {
    auto first = document.find('|');
    return first == std::string::npos ? -1 : std::stoll(document.substr(first + 1));
}

// The server's log lines about failures, for a test that did not expect any.
std::string Errors(const ServerProcess& server) {
    std::istringstream lines(server.Log());
    std::string line, out;
    while (std::getline(lines, line))
        if (line.find("\"path\"") == std::string::npos) out += line + "\n";
    return out;
}

class ReplicaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* url = std::getenv("KAVREL_TEST_PG_URL");
        if (!url || !*url) {
            if (std::getenv("KAVREL_TEST_REQUIRE_PG")) FAIL() << "KAVREL_TEST_PG_URL is not set";
            GTEST_SKIP()
                << "PostgreSQL case SKIPPED: KAVREL_TEST_PG_URL is not set (scripts/pg-test-server.sh)";
        }
        url_ = url;
        key_ = "test-key-" + RandomHex(16);
    }

    // Plain HTTP behind the balancer, which writes the client's address; both share the key.
    std::unique_ptr<ServerProcess> Replica(const std::string& name,
                                           std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = {
            {"KAVREL_SERVER_DATABASE_URL", url_}, {"KAVREL_SERVER_API_KEY", key_},
            {"KAVREL_SERVER_TLS_CERT", ""},       {"KAVREL_SERVER_TLS_KEY", ""},
            {"KAVREL_SERVER_PLAIN_HTTP", "true"}, {"KAVREL_SERVER_THREADS", "2"},
            {"KAVREL_SERVER_REPLICA_NAME", name}, {"KAVREL_SERVER_CLIENT_ADDRESS_HEADER", "X-Forwarded-For"}};
        for (auto& [k, v] : extra) env[k] = v;
        return std::make_unique<ServerProcess>(env);
    }

    std::string url_, key_;
};

TEST_F(ReplicaTest, AStoreThroughOneServerIsFetchedThroughTheOtherAtOnce) {
    const std::string tag = RandomHex(4);
    auto a = Replica("a-" + tag), b = Replica("b-" + tag);
    auto ca = a->NewClient(), cb = b->NewClient();
    // Health names the server that answered.
    EXPECT_EQ(nlohmann::json::parse(ca->Get("/health").body).value("replica", ""), "a-" + tag);
    EXPECT_EQ(nlohmann::json::parse(cb->Get("/health").body).value("replica", ""), "b-" + tag);

    const std::string user = "device-" + RandomHex(8);
    // Both have the copy in memory first, so a stale answer would come from there.
    ASSERT_EQ(ca->Post(kPath, StoreForm(key_, user, 1, Document(user, 1))).body, "");
    ASSERT_EQ(VersionOf(cb->Post(kPath, FetchForm(key_, user, 0)).body), 1);
    ASSERT_EQ(VersionOf(ca->Post(kPath, FetchForm(key_, user, 0)).body), 1);
    for (long long v = 2; v <= 40; ++v) {
        auto& writer = v % 2 ? ca : cb;
        auto& reader = v % 2 ? cb : ca;
        ASSERT_EQ(writer->Post(kPath, StoreForm(key_, user, v, Document(user, v))).body, "") << v;
        EXPECT_EQ(VersionOf(reader->Post(kPath, FetchForm(key_, user, 0)).body), v) << v;
        // The other's copy is refused as older on either server.
        EXPECT_NE(reader->Post(kPath, StoreForm(key_, user, v, "x")).body, "") << v;
    }

    // The server whose notifications stop asks the database until it listens again; one whose
    // listening connection is cut mid-way never answers from memory what it may have missed.
    PGconn* admin = PQconnectdb(url_.c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    const std::string listener = "kavrel-server b-" + tag + " listen";
    for (long long v = 41; v <= 50; ++v) {
        const char* params[] = {listener.c_str()};
        PQclear(PQexecParams(
            admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1", 1,
            nullptr, params, nullptr, nullptr, 0));
        ASSERT_EQ(ca->Post(kPath, StoreForm(key_, user, v, Document(user, v))).body, "") << v;
        EXPECT_EQ(VersionOf(cb->Post(kPath, FetchForm(key_, user, 0)).body), v) << v;
        std::this_thread::sleep_for(std::chrono::milliseconds(v % 3 * 150));
    }
    PQfinish(admin);
}

TEST_F(ReplicaTest, ThousandDevicesThroughTheBalancerNeverSeeAnOlderCopyAndLoseNothingWhenAServerDies) {
    const std::string tag = RandomHex(4);
    auto a = Replica("a-" + tag), b = Replica("b-" + tag);
    Balancer balancer({a->port(), b->port()});

    constexpr int kDevices = 1000;
    struct Device {
        std::string user;
        long long acknowledged = 0;  // the newest version the service said it kept
        std::unique_ptr<Client> client;
    };
    std::vector<Device> devices(kDevices);
    for (int d = 0; d < kDevices; ++d) devices[d].user = "device-" + tag + "-" + std::to_string(d);

    std::atomic<int> stale{0}, lostAnswers{0}, stored{0}, fetched{0}, wrongCopy{0};
    // Every answer is checked: a kept store raises the bar, a fetch below it is stale.
    auto run = [&](Device& device, int rounds, long long first) {
        if (!device.client)
            device.client = std::make_unique<Client>(balancer.Url(), TestCerts::Get().ca.string());
        for (long long v = first; v < first + rounds; ++v) {
            Reply s = device.client->Post(kPath, StoreForm(key_, device.user, v, Document(device.user, v)));
            if (s.error.empty() && s.status == 200 && s.body.empty()) {
                device.acknowledged = v;
                ++stored;
            } else {
                ++lostAnswers;
            }
            long long floor = device.acknowledged;
            Reply f = device.client->Post(kPath, FetchForm(key_, device.user, 0));
            if (!f.error.empty() || f.status != 200) {
                ++lostAnswers;
                continue;
            }
            ++fetched;
            // Empty: nothing held yet, which is right only while nothing was acknowledged.
            if (!f.body.empty() && f.body.rfind(device.user + "|", 0) != 0) ++wrongCopy;
            if ((f.body.empty() ? 0 : VersionOf(f.body)) < floor || (f.body.empty() && floor > 0)) ++stale;
        }
    };
    auto wave = [&](int rounds, long long first, const std::function<void()>& meanwhile) {
        std::vector<std::thread> threads;
        for (auto& device : devices) threads.emplace_back([&, d = &device] { run(*d, rounds, first); });
        if (meanwhile) meanwhile();
        for (auto& t : threads) t.join();
    };

    wave(3, 1, {});
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(wrongCopy, 0);
    EXPECT_EQ(lostAnswers, 0) << Errors(*a) << Errors(*b);
    EXPECT_EQ(stored, 3 * kDevices);

    // One server dies mid-load; the balancer sends everything to the other.
    const int before = stored;
    wave(4, 10, [&] {
        while (stored < before + kDevices) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(b->pid(), SIGKILL);
    });
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(wrongCopy, 0);
    EXPECT_GT(stored, before + 2 * kDevices);

    // Nothing acknowledged is missing from the server that is left.
    auto direct = a->NewClient();
    int lost = 0;
    for (auto& device : devices) {
        Reply f = direct->Post(kPath, FetchForm(key_, device.user, 0));
        if (f.status != 200 || VersionOf(f.body) < device.acknowledged) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(ReplicaTest, RateLimitAndNewCopyCapHoldForBothServersTogether) {
    const std::string tag = RandomHex(4);
    std::map<std::string, std::string> limits = {{"KAVREL_SERVER_RATE_LIMIT", "2"},
                                                 {"KAVREL_SERVER_RATE_BURST", "6"},
                                                 {"KAVREL_SERVER_NEW_COPIES_PER_HOUR", "3"}};
    auto a = Replica("a-" + tag, limits), b = Replica("b-" + tag, limits);
    auto ca = a->NewClient(), cb = b->NewClient();
    const std::vector<std::string> from = {"X-Forwarded-For: 198.51.100." +
                                           std::to_string(1 + std::rand() % 200)};
    const std::vector<std::string> other = {"X-Forwarded-For: 203.0.113." +
                                            std::to_string(1 + std::rand() % 200)};

    // Six first copies, alternating between the servers: three fit the one cap.
    int accepted = 0, capped = 0;
    for (int i = 0; i < 6; ++i) {
        auto& c = i % 2 ? cb : ca;
        const std::string user = "device-" + RandomHex(8);
        Reply r = c->Post(kPath, StoreForm(key_, user, 1, "copy"), other);
        if (r.status == 200 && r.body.empty()) ++accepted;
        if (r.status == 429) ++capped;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // apart, so the rate does not cut in
    }
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(capped, 3);

    // A client that spent its burst on one server is held back on the other too.
    const std::string user = "device-" + RandomHex(8);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ca->Post(kPath, FetchForm(key_, user, 0), from).status, 200) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int limited = 0;
    for (int i = 0; i < 6; ++i) limited += cb->Post(kPath, FetchForm(key_, user, 0), from).status == 429;
    EXPECT_GE(limited, 4);
    EXPECT_EQ(cb->Get("/health").status, 200);
}

}  // namespace
}  // namespace kavrel::test
