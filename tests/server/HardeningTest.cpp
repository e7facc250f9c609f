// The service under a stalled or full database, slow and greedy clients, and an operator's
// scrape: against a real server on loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPath = "/kavrel/ES3Cloud.php";
constexpr const char* kFile = "kavrelData.txt";

// The version travels as the timestamp, which orders the copies of one user: after version 5 is
// stored, a store of version 4 is refused with a non-empty body, while an accepted store answers
// with an empty one.
std::vector<Field> StoreForm(const ServerProcess& s, const std::string& user, long long version,
                             const std::string& document) {
    return {{"apiKey", s.apiKey()},
            {"putFile", kFile},
            {"timestamp", std::to_string(version)},
            {"user", user},
            {"data", document, true}};
}
// Here the timestamp is the version the device already holds, and a copy comes back only if it is
// newer. Asking with 0 gets whatever is stored; asking with 2 when version 1 is stored gets an
// empty body.
std::vector<Field> FetchForm(const ServerProcess& s, const std::string& user, long long version) {
    return {
        {"apiKey", s.apiKey()}, {"getFile", kFile}, {"user", user}, {"timestamp", std::to_string(version)}};
}

// A transport error is returned as text, so a comparison with "ok" fails and prints the cause
// instead of throwing while parsing a missing body.
std::string HealthStatus(Client& c) {
    Reply r = c.Get("/health");
    if (!r.error.empty()) return "error: " + r.error;
    return nlohmann::json::parse(r.body).value("status", "");
}

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Holds SQLite's write lock on the server's file, as another process or a long backup would.
class WriteLockHolder {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. No busy timeout is set on this connection, so if another writer holds the lock the
    // statement fails straight away; check ok() before relying on the lock.
    explicit WriteLockHolder(const fs::path& db) {
        sqlite3_open(db.string().c_str(), &db_);
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHolder() { Release(); }
    // Can be called more than once: db_ is cleared, so the destructor does nothing after an
    // explicit release. The transaction wrote nothing, and the rollback only gives up the lock.
    void Release() {
        if (db_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    bool ok() const { return ok_; }

  private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

// Two threads and a 400 ms database timeout face eight stores that cannot proceed. If a waiting
// store occupied a network thread, the health request and the fetch would have to queue behind
// them.
TEST(ServiceHardening, StalledDatabaseAnswers503WhileHealthAndFetchesStayQuick) {
    ServerProcess server({{"KAVREL_SERVER_DB_TIMEOUT_MS", "400"}, {"KAVREL_SERVER_THREADS", "2"}});
    auto client = server.NewClient();
    const std::string user = "device-" + RandomHex(8);
    ASSERT_EQ(client->Post(kPath, StoreForm(server, user, 1, "first")).body, "");
    ASSERT_EQ(HealthStatus(*client), "ok");

    WriteLockHolder lock(server.workDir() / "saves.db");
    ASSERT_TRUE(lock.ok());
    // More stalled stores than there are network threads.
    constexpr int kStores = 8;
    // Counted from several threads at once, hence atomic.
    std::atomic<int> unavailable{0};
    std::vector<std::thread> stores;
    for (int i = 0; i < kStores; ++i)
        stores.emplace_back([&, i] {
            auto c = server.NewClient();
            // Versions 10 to 17 are all newer than the stored version 1, so the lock is what keeps
            // them from being kept.
            Reply r = c->Post(kPath, StoreForm(server, user, 10 + i, "stalled"));
            if (r.status == 503) ++unavailable;
        });
    // Long enough for the stores to reach the server, yet well inside the 400 ms timeout, so the
    // requests below are made while the stores are still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The network threads are free: health and a fetch answer at once.
    auto asked = Clock::now();
    // Only the HTTP status is checked at this point. The health text is compared after the join,
    // when the stores have failed for certain and "degraded" no longer depends on timing.
    Reply health = client->Get("/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_LT(SecondsSince(asked), 1.0);
    asked = Clock::now();
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "first");
    EXPECT_LT(SecondsSince(asked), 1.0);
    for (auto& t : stores) t.join();
    EXPECT_EQ(unavailable, kStores);
    EXPECT_EQ(HealthStatus(*client), "degraded");

    lock.Release();
    // Version 20 is above all the stalled ones, so it cannot be refused as older. This successful
    // store is also what precedes health returning to "ok".
    EXPECT_EQ(client->Post(kPath, StoreForm(server, user, 20, "after")).body, "");
    EXPECT_EQ(HealthStatus(*client), "ok");
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "after");
}

// Stores that queue behind a batch stalled on the lock are answered within their own time-out,
// counted from when they came, not one time-out after the batch before them gave up.
TEST(ServiceHardening, AStoreQueuedBehindAStalledOneStillAnswersWithinTheTimeout) {
    ServerProcess server(std::map<std::string, std::string>{{"KAVREL_SERVER_DB_TIMEOUT_MS", "1000"}});
    const std::string user = "device-" + RandomHex(8);
    ASSERT_EQ(server.NewClient()->Post(kPath, StoreForm(server, user, 1, "first")).body, "");
    WriteLockHolder lock(server.workDir() / "saves.db");
    ASSERT_TRUE(lock.ok());
    constexpr int kStores = 3;
    std::vector<double> took(kStores);
    std::vector<long> status(kStores);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kStores; ++i) {
        clients.push_back(server.NewClient());
        ASSERT_EQ(clients.back()->Get("/health").status, 200);  // connected before the clock starts
    }
    std::vector<std::thread> stores;
    for (int i = 0; i < kStores; ++i) {
        stores.emplace_back([&, i] {
            Client* c = clients[i].get();
            auto asked = Clock::now();
            status[i] = c->Post(kPath, StoreForm(server, user, 10 + i, "stalled")).status;
            took[i] = SecondsSince(asked);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (auto& t : stores) t.join();
    // Waiting out the batch before it, the second store took 1.5 s.
    for (int i = 0; i < kStores; ++i) {
        EXPECT_EQ(status[i], 503) << i;
        EXPECT_LT(took[i], 1.3) << "store " << i;
    }
    lock.Release();
    auto client = server.NewClient();
    EXPECT_EQ(client->Post(kPath, StoreForm(server, user, 20, "after")).body, "");
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "after");
}

TEST(ServiceHardening, LockedRowOnPostgresqlAnswers503WithinTheTimeout) {
    // Without a PostgreSQL server to test against, the test is skipped, not failed.
    const char* url = std::getenv("KAVREL_TEST_PG_URL");
    if (!url || !*url) GTEST_SKIP() << "KAVREL_TEST_PG_URL is not set (scripts/pg-test-server.sh start DIR)";
    ServerProcess server({{"KAVREL_SERVER_DATABASE_URL", url}, {"KAVREL_SERVER_DB_TIMEOUT_MS", "400"}});
    auto client = server.NewClient();
    const std::string user = "device-" + RandomHex(8);
    // The row has to exist before the other session can lock it, so a first copy is stored here.
    ASSERT_EQ(client->Post(kPath, StoreForm(server, user, 1, "first")).body, "");

    // Another session holds the row, as a long migration or a stuck transaction would.
    PGconn* other = PQconnectdb(url);
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PQclear(PQexec(other, "BEGIN"));
    const char* params[] = {user.c_str()};
    // FOR UPDATE keeps the row locked against other writers until this transaction ends. Plain
    // reads in PostgreSQL do not wait for a row lock, so the fetch below can still succeed.
    PGresult* held = PQexecParams(other, "SELECT version FROM cloud_saves WHERE user_id = $1 FOR UPDATE", 1,
                                  nullptr, params, nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK);
    PQclear(held);

    auto asked = Clock::now();
    EXPECT_EQ(client->Post(kPath, StoreForm(server, user, 2, "blocked")).status, 503);
    // The bound leaves room above the 400 ms timeout for a slow machine, but fails if the store
    // waits for the lock holder, which does not let go until later in this test.
    EXPECT_LT(SecondsSince(asked), 3.0);
    EXPECT_EQ(HealthStatus(*client), "degraded");
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "first");

    // Ending the transaction frees the row, so it must come before the next store.
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    EXPECT_EQ(client->Post(kPath, StoreForm(server, user, 3, "after")).body, "");
    EXPECT_EQ(HealthStatus(*client), "ok");
}

TEST(ServiceHardening, AFetchAfterAnAcknowledgedStoreNeverGetsAnOlderCopy) {
    // Fetches are answered from memory; whatever the interleaving with the writer, a device that
    // was told its store was kept must never be handed anything older.
    ServerProcess server;
    const std::string user = "device-" + RandomHex(8);
    constexpr int kDevices = 4, kRounds = 25;
    std::atomic<int> stale{0}, accepted{0};
    std::vector<std::thread> devices;
    for (int d = 0; d < kDevices; ++d)
        devices.emplace_back([&, d] {
            auto c = server.NewClient();
            for (int round = 1; round <= kRounds; ++round) {
                // Versions are unique across devices and rise by 4 within each: round 1 uses 4 to
                // 7, round 2 uses 8 to 11. The document is the version as text, so a fetched copy
                // tells its own age.
                long long version = round * kDevices + d;
                // A non-empty answer is normal here: another device may already have stored a
                // newer version. Only accepted stores carry the promise being tested.
                if (c->Post(kPath, StoreForm(server, user, version, std::to_string(version))).body != "")
                    continue;
                ++accepted;
                // Asking with version - 1 makes the copy just stored count as newer, so an empty
                // body is wrong. After storing 9 the device asks with 8: a reply of 9 or more is
                // fine, while 7 or nothing counts as stale.
                std::string held = c->Post(kPath, FetchForm(server, user, version - 1)).body;
                if (held.empty() || std::stoll(held) < version) ++stale;
            }
        });
    for (auto& t : devices) t.join();
    // The first store of a round to be handled is above every version of earlier rounds, so at
    // least one per round is accepted whatever the interleaving: 25 rounds, 25 stores.
    EXPECT_GE(accepted, kRounds);
    EXPECT_EQ(stale, 0);
}

TEST(ServiceHardening, FullDiskDegradesHealthAndKeepsServingWhatIsStored) {
    ChildSetup setup;
    // A 3 MiB limit on file size stands in for a full disk, so the test needs no special file
    // system.
    setup.fileSizeLimit = 3 * 1024 * 1024;
    ServerProcess server({}, setup);
    auto client = server.NewClient();
    const std::string first = "device-" + RandomHex(8);
    ASSERT_EQ(client->Post(kPath, StoreForm(server, first, 1, "kept")).body, "");
    // Copies of new devices until the file cannot grow.
    const std::string big(256 * 1024, 'x');
    long status = 200;
    // Each pass uses a new device, so copies add up instead of replacing one another. Forty of 256
    // KiB make 10 MiB, well over the 3 MiB limit, so the bound of 40 only stops the loop if the
    // limit has no effect.
    for (int i = 0; i < 40 && status == 200; ++i)
        status = client->Post(kPath, StoreForm(server, "device-" + RandomHex(8), 1, big)).status;
    EXPECT_EQ(status, 503);
    EXPECT_EQ(HealthStatus(*client), "degraded");
    EXPECT_EQ(client->Post(kPath, FetchForm(server, first, 0)).body, "kept");
}

// A plain TCP client that sends a request header a few bytes at a time.
class SlowClient {
  public:
    // The header is left without its closing blank line, so as far as the server can tell the
    // request is still arriving.
    explicit SlowClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        Send("POST /kavrel/ES3Cloud.php HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    ~SlowClient() { close(fd_); }
    // MSG_NOSIGNAL matters because the server is expected to close these connections: writing to a
    // closed one would otherwise raise SIGPIPE and end the test process. The result is ignored
    // because Closed() does the detecting.
    void Send(const std::string& text) { (void)send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // True once the server has closed the connection.
    bool Closed() {
        // The zero timeout makes this a check, not a wait. A recv of 0 is an orderly close and a
        // negative one a reset. If the server sent bytes before closing, they are consumed here
        // and a later call sees the close.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        char buf[256];
        return recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0 || (p.revents & (POLLHUP | POLLERR));
    }
    bool connected() const { return connected_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// Plain HTTP is switched on because SlowClient writes its request straight to the socket without a
// TLS handshake.
TEST(ServiceHardening, SlowHeadersAreCutOffConnectionsCappedAndLoggedOnce) {
    ServerProcess server({{"KAVREL_SERVER_TLS_CERT", ""},
                          {"KAVREL_SERVER_TLS_KEY", ""},
                          {"KAVREL_SERVER_PLAIN_HTTP", "true"},
                          {"KAVREL_SERVER_MAX_CONNECTIONS", "16"},
                          {"KAVREL_SERVER_HEADER_TIMEOUT_MS", "1000"}});
    // The descriptor limit is raised to the hard limit.
    std::string limits = ReadText("/proc/" + std::to_string(server.pid()) + "/limits");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(limits, m, std::regex(R"(Max open files\s+(\d+|unlimited)\s+(\d+|unlimited))")));
    // The first group is the soft limit and the second the hard limit.
    EXPECT_EQ(m[1], m[2]);

    constexpr int kAttackers = 40;
    std::vector<std::unique_ptr<SlowClient>> attackers;
    // Forty connections against a cap of 16 leave 24 to be refused; those admitted must be ended
    // by the 1000 ms header deadline.
    for (int i = 0; i < kAttackers; ++i) attackers.push_back(std::make_unique<SlowClient>(server.port()));
    auto started = Clock::now();
    int closed = 0;
    // Each keeps sending a header line every 200 ms; the header deadline holds regardless.
    while (closed < kAttackers && SecondsSince(started) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Counted afresh on each pass, because Closed() keeps reporting true for a connection that
        // has ended and adding up across passes would count it repeatedly.
        closed = 0;
        for (auto& a : attackers) {
            if (a->Closed()) {
                ++closed;
            } else {
                a->Send("X-Slow: 1\r\n");
            }
        }
    }
    EXPECT_EQ(closed, kAttackers);
    // The loop may run for 5 s, but the cut-off must come much sooner. A deadline restarted by
    // each header line would never expire, since lines arrive every 200 ms.
    EXPECT_LT(SecondsSince(started), 3.0);

    // Then the service is there for a real client.
    auto client = server.NewClient();
    EXPECT_EQ(client->Get("/health").status, 200);
    // Stopped before the log is read, so that no later line is missed.
    server.Stop();
    int limitLines = 0;
    std::istringstream lines(server.Log());
    std::string line;
    while (std::getline(lines, line))
        if (nlohmann::json::parse(line).value("event", "") == "connection_limit") ++limitLines;
    EXPECT_GE(limitLines, 1);
    EXPECT_LE(limitLines, 2);  // 24 refused connections, one line per interval
}

TEST(ServiceHardening, SqliteFilesArePrivateWhateverTheUmask) {
    ChildSetup setup;
    // A umask of 0 removes no permission bits, so the modes seen below are the ones the server
    // asks for. Under a umask of 077, even a file created with 0666 would look private.
    setup.umask = 0;
    ServerProcess server({}, setup);
    auto client = server.NewClient();
    // The store makes sure the log and shared-memory files exist. The server must stay up during
    // the checks, since SQLite normally removes both when the last connection closes.
    ASSERT_EQ(client->Post(kPath, StoreForm(server, "device-" + RandomHex(8), 1, "secret")).body, "");
    for (const char* name : {"saves.db", "saves.db-wal", "saves.db-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((server.workDir() / name).c_str(), &st), 0) << name;
        // The mask drops the file type bits, leaving the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// Readers that never pause, as at launch time. Answered from memory, they leave the writer to
// contend with the checkpointer's own rounds, which on a slow disk are nearly always under way;
// answered from the database, their snapshots also keep a checkpoint from reaching the log's end.
TEST(ServiceHardening, WriteAheadLogStaysBelowItsLimitUnderSteadyReads) {
    // 67108864 bytes is 64 MiB, ample for the single 50 KiB copy, while 0 leaves no room to keep
    // it in memory.
    for (const char* cacheBytes : {"67108864", "0"}) {
        SCOPED_TRACE(std::string("cache_bytes ") + cacheBytes);
        ServerProcess server(std::map<std::string, std::string>{{"KAVREL_SERVER_WAL_LIMIT_BYTES", "262144"},
                                                                {"KAVREL_SERVER_CACHE_BYTES", cacheBytes}});
        const std::string user = "device-" + RandomHex(8);
        auto client = server.NewClient();
        ASSERT_EQ(client->Post(kPath, StoreForm(server, user, 1, "seed")).body, "");
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i)
            readers.emplace_back([&] {
                auto c = server.NewClient();
                // Replies are ignored, as these fetches are only load. The count of 5000 ends a
                // reader even if the writer is very slow.
                for (int n = 0; n < 5000 && !stop; ++n) c->Post(kPath, FetchForm(server, user, 0));
            });
        const std::string doc(50 * 1024, 'd');
        std::uintmax_t largest = 0;
        // Versions 2 to 159 make 158 stores of 50 KiB, about 30 times the 256 KiB limit, so a log
        // that was never reset would far exceed the 512 KiB allowed below.
        for (int v = 2; v < 160; ++v) {
            EXPECT_EQ(client->Post(kPath, StoreForm(server, user, v, doc)).body, "");
            std::error_code ec;
            // On an error this overload does not throw but returns the largest uintmax_t, so an
            // unreadable log fails the size check instead of passing unnoticed.
            largest = std::max(largest, fs::file_size(server.workDir() / "saves.db-wal", ec));
        }
        stop = true;
        // The threads hold references to locals of this loop body, so they must be joined before
        // it ends.
        for (auto& t : readers) t.join();
        // 8 MB were written; the log never held much more than its limit.
        EXPECT_LT(largest, 512u * 1024);
    }
}

TEST(ServiceHardening, PlainHttpOnlyWhenASettingSaysSoAndThenWarns) {
    std::map<std::string, std::string> plain = {{"KAVREL_SERVER_TLS_CERT", ""},
                                                {"KAVREL_SERVER_TLS_KEY", ""}};
    try {
        // The constructor is expected to throw when the server does not start, and the message
        // must name the setting that would allow it.
        ServerProcess refused(plain);
        ADD_FAILURE() << "started without TLS and without plain_http";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("plain_http"), std::string::npos) << e.what();
    }
    // Only this setting is added to the map that was refused above, so it alone accounts for the
    // server starting now.
    plain["KAVREL_SERVER_PLAIN_HTTP"] = "true";
    ServerProcess server(plain);
    auto client = server.NewClient();
    EXPECT_EQ(client->Get("/health").status, 200);
    EXPECT_NE(server.Log().find("PLAIN HTTP"), std::string::npos);
    // Large copies go out from memory by sendfile over plain HTTP: the bytes arrive whole, on a
    // connection that stays usable, small and large alike.
    const std::string user = "device-" + RandomHex(8);
    std::string large;
    // Counting text such as "0,1,2," differs from place to place, so a lost, repeated or swapped
    // block shows up in the comparison. A run of one letter would hide a swap.
    for (int i = 0; large.size() < 300 * 1024; ++i) large += std::to_string(i) + ",";
    int version = 0;
    for (const std::string& doc : {std::string("small"), large}) {
        ASSERT_EQ(client->Post(kPath, StoreForm(server, user, ++version, doc)).body, "");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, doc);
        // Asking with a version above the stored one must give an empty body. Coming after the
        // large copies on the same client, it would also reveal bytes left over from an earlier
        // reply.
        EXPECT_EQ(client->Post(kPath, FetchForm(server, user, version + 1)).body, "");
    }
}

TEST(ServiceHardening, DefaultThreadsFollowTheCpusThisProcessMayUse) {
    ChildSetup setup;
    // With the child limited to two CPUs, the expected count is 2 on any larger machine as well;
    // counting the machine's CPUs instead would give a different number there.
    setup.cpus = 2;
    ServerProcess server({{"KAVREL_SERVER_THREADS", ""}}, setup);
    server.Stop();
    std::istringstream lines(server.Log());
    std::string line;
    std::getline(lines, line);
    // The condition does the work: it tests the current line and reads the next only if this is
    // not the start event, so the start record is still in line when the loop ends.
    while (nlohmann::json::parse(line).value("event", "") != "start" && std::getline(lines, line)) {
    }
    EXPECT_EQ(nlohmann::json::parse(line).value("threads", 0), 2) << line;
}

// The value of one metric line, or -1.
double MetricValue(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + " ", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return -1;
}

TEST(ServiceHardening, MetricsCountWhatOperatorsNeedAndRequireAKey) {
    const std::string metricsKey = "metrics-" + RandomHex(8);
    ServerProcess server(std::map<std::string, std::string>{{"KAVREL_SERVER_METRICS_KEY", metricsKey}});
    auto client = server.NewClient();
    const std::string user = "device-" + RandomHex(8), marker = "marker-" + RandomHex(8);
    // The counts expected below come from this traffic: one accepted store, one refused as older
    // and one fetch give three requests with status 200 on the cloud path, and the unknown path
    // gives one 404.
    ASSERT_EQ(client->Post(kPath, StoreForm(server, user, 5, marker)).body, "");
    ASSERT_NE(client->Post(kPath, StoreForm(server, user, 4, marker)).body, "");
    ASSERT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, marker);
    client->Get("/nothing-here");

    Client scraper(server.BaseUrl(), TestCerts::Get().ca.string());
    // Uses curl directly because a scrape must send an Authorization header. A failed transfer
    // leaves the status at 0, which matches none of the expected values.
    auto scrape = [&](const std::string& key) {
        std::string out;
        CURL* c = curl_easy_init();
        std::string url = server.BaseUrl() + "/metrics", auth = "Authorization: Bearer " + key;
        curl_slist* h = curl_slist_append(nullptr, auth.c_str());
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, TestCerts::Get().ca.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
        // The unary plus turns the lambda into a plain function pointer; curl_easy_setopt is
        // variadic and would not convert a lambda object. Returning s * n tells curl that all
        // bytes were taken, as any other count aborts the transfer.
        curl_easy_setopt(
            c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* o) {
                static_cast<std::string*>(o)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
        long status = 0;
        curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // The header list is used during the transfer, so it may be freed only after
        // curl_easy_perform has returned.
        curl_slist_free_all(h);
        curl_easy_cleanup(c);
        return std::make_pair(status, out);
    };
    EXPECT_EQ(scraper.Get("/metrics").status, 401);
    EXPECT_EQ(scrape(server.apiKey()).first, 401);  // a metrics key of its own replaces the API key
    auto [status, text] = scrape(metricsKey);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(MetricValue(text, R"(kavrel_cloud_stores_total{outcome="accepted"})"), 1);
    EXPECT_EQ(MetricValue(text, R"(kavrel_cloud_stores_total{outcome="refused_older"})"), 1);
    EXPECT_EQ(MetricValue(text, R"(kavrel_cloud_stores_total{outcome="failed"})"), 0);
    EXPECT_EQ(
        MetricValue(text, R"(kavrel_http_requests_total{endpoint="/kavrel/ES3Cloud.php",status="200"})"), 3);
    EXPECT_EQ(MetricValue(text, R"(kavrel_http_requests_total{endpoint="other",status="404"})"), 1);
    EXPECT_EQ(
        MetricValue(text, R"(kavrel_http_request_duration_seconds_count{endpoint="/kavrel/ES3Cloud.php"})"),
        3);
    // Histogram buckets are cumulative, so the +Inf bucket must equal the count of 3 checked
    // above.
    EXPECT_EQ(
        MetricValue(
            text,
            R"(kavrel_http_request_duration_seconds_bucket{endpoint="/kavrel/ES3Cloud.php",le="+Inf"})"),
        3);
    EXPECT_EQ(MetricValue(text, "kavrel_database_errors_total"), 0);
    EXPECT_GE(MetricValue(text, "kavrel_open_connections"), 1);
    // Both strings are random, so finding either would mean that save contents or device names
    // leak into the metrics.
    EXPECT_EQ(text.find(marker), std::string::npos);
    EXPECT_EQ(text.find(user), std::string::npos);
}

// Sends `request` whole on a fresh connection and reads the answer's status line; 0 when none
// came within five seconds.
int RawStatus(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return 0;
    }
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // refused part-way; the answer may still be there to read
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (answer.find("\r\n") == std::string::npos && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    std::smatch m;
    if (!std::regex_search(answer, m, std::regex(R"(^HTTP/1\.1 (\d{3}) )"))) return 0;
    return std::stoi(m[1]);
}

std::string Chunked(const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n";
}

// Framing a client controls, before any key is looked at: every refusal is an answer on that
// connection, and the service is there for the next client.
TEST(ServiceHardening, OversizedTrailersAndUnknownCodingsAreRefusedAndTheServiceStays) {
    ServerProcess server({{"KAVREL_SERVER_TLS_CERT", ""},
                          {"KAVREL_SERVER_TLS_KEY", ""},
                          {"KAVREL_SERVER_PLAIN_HTTP", "true"}});
    const std::string user = "device-" + RandomHex(8);
    const std::string boundary = "kavrel-boundary";
    std::string form;
    for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{{"apiKey", server.apiKey()},
                                                                               {"putFile", kFile},
                                                                               {"timestamp", "1"},
                                                                               {"user", user},
                                                                               {"data", "the player's save"}})
        form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                value + "\r\n";
    form += "--" + boundary + "--\r\n";
    const std::string health =
        "POST /health HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string store =
        std::string("POST ") + kPath +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n";
    std::string manyFields;
    for (int i = 0; i < 400; ++i)
        manyFields += "X-T" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"trailer value of 65,535 bytes",
         health + Chunked("abc") + "X-T: " + std::string(65535, 't') + "\r\n\r\n", 431},
        {"trailer name of 65,535 bytes", health + Chunked("abc") + std::string(65535, 'n') + ": t\r\n\r\n",
         431},
        {"trailer that never ends", health + Chunked("abc") + "X-T: " + std::string(400000, 't'), 431},
        {"many trailer fields past the header limit", health + Chunked("abc") + manyFields + "\r\n", 431},
        {"a small trailer, read whole and routed", health + Chunked("abc") + "X-T: fine\r\n\r\n", 405},
        {"gzip before chunked", store + "Transfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(form) + "\r\n",
         501},
        {"two header fields of codings",
         store + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(form) + "\r\n",
         501},
    };
    auto client = server.NewClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RawStatus(server.port(), c.request), c.status);
        EXPECT_EQ(client->Get("/health").status, 200);
    }
    // Nothing encoded was kept; the same form, plainly chunked, is.
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "");
    EXPECT_EQ(RawStatus(server.port(), store + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(form) + "\r\n"),
              200);
    EXPECT_EQ(client->Post(kPath, FetchForm(server, user, 0)).body, "the player's save");
    EXPECT_EQ(kill(server.pid(), 0), 0);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Log().find("connection_error"), std::string::npos);
}

TEST(ServiceHardening, RateLimitAndNewCopyCapAreSettings) {
    ServerProcess server({{"KAVREL_SERVER_RATE_LIMIT", "2"},
                          {"KAVREL_SERVER_RATE_BURST", "6"},
                          {"KAVREL_SERVER_NEW_COPIES_PER_HOUR", "2"}});
    auto client = server.NewClient();
    // Two new devices fit the cap; a third is refused, while a known device still stores.
    const std::string a = "device-" + RandomHex(8), b = "device-" + RandomHex(8);
    EXPECT_EQ(client->Post(kPath, StoreForm(server, a, 1, "a")).body, "");
    EXPECT_EQ(client->Post(kPath, StoreForm(server, b, 1, "b")).body, "");
    // This is only the third request of a burst of 6, so the 429 comes from the cap on new copies
    // and not from the rate limit.
    EXPECT_EQ(client->Post(kPath, StoreForm(server, "device-" + RandomHex(8), 1, "c")).status, 429);
    EXPECT_EQ(client->Post(kPath, StoreForm(server, a, 2, "a2")).body, "");
    // The burst is spent now: the client is slowed down, health is not.
    int limited = 0;
    // Four of the burst of 6 went on the stores, leaving about 2, so some 4 of these 6 fetches are
    // refused. Asking for 3 allows for one more being earned while the loop runs.
    for (int i = 0; i < 6; ++i) limited += client->Post(kPath, FetchForm(server, a, 0)).status == 429;
    EXPECT_GE(limited, 3);
    EXPECT_EQ(client->Get("/health").status, 200);
    // At 2 requests a second, 600 ms earns 1.2, enough for the one fetch that follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(client->Post(kPath, FetchForm(server, a, 0)).body, "a2");
}

}  // namespace
}  // namespace kavrel::test
