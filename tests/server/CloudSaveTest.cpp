// The cloud save endpoint as the game speaks to it, against a real server over TLS, once on
// SQLite and once on PostgreSQL (KAVREL_TEST_PG_URL, see scripts/pg-test-server.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

// Sends the game's fetch and store forms to a server process and checks status, body and what is
// kept afterwards. SetUp picks the database and a fresh user, and the first call to Server() or
// client() starts the process with the settings collected in env_ by then. A store that is
// accepted answers 200 with an empty body, while one that is not newer also answers 200 but with a
// message, so the tests look at both. Most tests end with a fetch at version 0, which returns
// whatever copy is kept.
constexpr const char* kPath = "/kavrel/ES3Cloud.php";
constexpr const char* kFile = "kavrelData.txt";

class CloudSaveTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            const char* url = std::getenv("KAVREL_TEST_PG_URL");
            if (!url || !*url) {
                // CI sets this so a missing database fails the run instead of passing it quietly.
                if (std::getenv("KAVREL_TEST_REQUIRE_PG"))
                    FAIL() << "KAVREL_TEST_PG_URL is not set, and KAVREL_TEST_REQUIRE_PG says the "
                              "PostgreSQL cases must run";
                // Both this and FAIL() return from SetUp, and GoogleTest then leaves out the test
                // body, so no server is started without a database to use.
                GTEST_SKIP() << "PostgreSQL case SKIPPED: KAVREL_TEST_PG_URL is not set; start a database "
                                "with scripts/pg-test-server.sh start DIR and export the URL it prints";
            }
            // Only the PostgreSQL case sets a URL. The SQLite case relies on the server's
            // behaviour without one, and HealthAndUnknownRoutes checks which storage the server
            // reports.
            env_["KAVREL_SERVER_DATABASE_URL"] = url;
        }
        // The PostgreSQL database outlives a run, so every test has devices of its own.
        user_ = "device-" + RandomHex(12);
    }

    // Starts the process on the first call and hands back the same one later. env_ is read at that
    // moment, so a test that changes a setting has to do it before anything calls Server(),
    // client(), Fetch() or Store().
    ServerProcess& Server() {
        if (!server_) server_ = std::make_unique<ServerProcess>(env_);
        if (!client_) client_ = server_->NewClient();
        return *server_;
    }
    // Goes through Server() first, since that is what creates client_; without it the pointer
    // would still be null on first use.
    Client& client() {
        Server();
        return *client_;
    }

    // The game's two requests, fields in the game's order.
    Reply Fetch(long long version, const std::string& user, const std::string& file = kFile) {
        return client().Post(kPath, {{"apiKey", Server().apiKey()},
                                     {"getFile", file},
                                     {"user", user},
                                     {"nickname", "Kavrel_Player"},
                                     {"timestamp", std::to_string(version)}});
    }
    Reply Store(long long version, const std::string& document, const std::string& user,
                const std::string& file = kFile) {
        return client().Post(kPath, {{"apiKey", Server().apiKey()},
                                     {"putFile", file},
                                     {"timestamp", std::to_string(version)},
                                     {"user", user},
                                     {"nickname", "Kavrel_Player"},
                                     {"data", document, true}});
    }

    std::map<std::string, std::string> env_;
    std::unique_ptr<ServerProcess> server_;
    // Declared after server_, so it is destroyed before the server process object.
    std::unique_ptr<Client> client_;
    std::string user_;
};

// Puts the version into two fields, so every version gives a different text: Snapshot(5) holds
// 1005 coins and version 5. The tests compare the text byte for byte, and the Persian letters and
// digits show that non-ASCII data comes back unchanged.
std::string Snapshot(int version) {
    return R"({"Coins":)" + std::to_string(1000 + version) + R"(,"Diamonds":10,"VersionSave":)" +
           std::to_string(version) + R"(,"CarsData":[{"Bought":1,"IranianPelak":"۱۲ب۳۴۵"}]})";
}

TEST_P(CloudSaveTest, FetchWithNothingStoredIsEmpty) {
    Reply r = Fetch(1, user_);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
}

TEST_P(CloudSaveTest, StoredCopyIsAnsweredToVersionsUpToItsOwn) {
    Reply stored = Store(1, Snapshot(1), user_);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, "");

    // A device proposing the stored version would be refused on storing it, so it gets the copy.
    for (long long version : {0, 1}) {
        Reply r = Fetch(version, user_);
        EXPECT_EQ(r.status, 200) << version;
        EXPECT_EQ(r.body, Snapshot(1)) << version;
    }
    // Version 2 is above the stored 1, so the device is ahead and gets an empty body instead of
    // the older copy.
    Reply newer = Fetch(2, user_);
    EXPECT_EQ(newer.status, 200);
    EXPECT_EQ(newer.body, "");
    // Copies are kept per device and per file name.
    EXPECT_EQ(Fetch(0, "other-" + user_).body, "");
    EXPECT_EQ(Fetch(0, user_, "otherData.txt").body, "");

    // A newer store replaces the copy.
    EXPECT_EQ(Store(2, Snapshot(2), user_).body, "");
    EXPECT_EQ(Fetch(1, user_).body, Snapshot(2));
}

TEST_P(CloudSaveTest, StoreOfAnOlderOrEqualVersionIsRefusedAndKeepsTheCopy) {
    ASSERT_EQ(Store(5, Snapshot(5), user_).body, "");
    // Covers the equal version, the one just below and the lowest. The added "changed" makes the
    // refused text differ from the kept one, so an equal version that overwrote the copy would
    // show in the fetch.
    for (int version : {5, 4, 0}) {
        Reply r = Store(version, Snapshot(version) + "changed", user_);
        EXPECT_EQ(r.status, 200) << version;
        // The game shows "Server error: " + body, so the body says what happened.
        EXPECT_NE(r.body.find("not newer"), std::string::npos) << r.body;
        EXPECT_EQ(Fetch(0, user_).body, Snapshot(5)) << version;
    }
}

TEST_P(CloudSaveTest, WrongOrMissingApiKeyIsRefused) {
    ASSERT_EQ(Store(3, Snapshot(3), user_).body, "");
    const std::string key = Server().apiKey();
    struct KeyCase {
        const char* what;
        std::optional<std::string> key;
    };
    // The near misses matter most: a comparison that stopped at the shorter of the two keys would
    // accept "prefix" or "longer".
    for (const auto& c : {KeyCase{"wrong", std::string("nope")}, KeyCase{"empty", std::string()},
                          KeyCase{"prefix", key.substr(0, key.size() - 1)}, KeyCase{"longer", key + "x"},
                          KeyCase{"missing", std::nullopt}}) {
        // Apart from the key both forms would succeed: version 0 is below the stored 3 and would
        // be given the copy, and version 9 is above it and would replace it. The 401 can therefore
        // only come from the key.
        std::vector<Field> fetch = {{"getFile", kFile}, {"user", user_}, {"timestamp", "0"}};
        std::vector<Field> store = {
            {"putFile", kFile}, {"timestamp", "9"}, {"user", user_}, {"data", "x", true}};
        // Without a value the field is left out altogether, which differs from the "empty" case,
        // where it is sent with nothing in it. It goes in front to keep the game's field order.
        if (c.key) {
            fetch.insert(fetch.begin(), {"apiKey", *c.key});
            store.insert(store.begin(), {"apiKey", *c.key});
        }
        Reply f = client().Post(kPath, fetch);
        EXPECT_EQ(f.status, 401) << c.what;
        EXPECT_EQ(f.body.find(Snapshot(3)), std::string::npos) << c.what;
        EXPECT_EQ(client().Post(kPath, store).status, 401) << c.what;
    }
    // Still version 3, so none of the five stores at version 9 got through.
    EXPECT_EQ(Fetch(0, user_).body, Snapshot(3));
}

TEST_P(CloudSaveTest, MalformedRequestsAreBadRequests) {
    const std::string key = Server().apiKey();
    struct FormCase {
        const char* what;
        std::vector<Field> fields;
    };
    // Every form carries the right key, so the expected answer is 400 and not 401. "1x" catches a
    // parser that stops at the first character that is not a digit, and the repeated field catches
    // one that quietly picks one of two users.
    const std::vector<FormCase> cases = {
        {"no user", {{"apiKey", key}, {"getFile", kFile}, {"timestamp", "0"}}},
        {"no timestamp", {{"apiKey", key}, {"getFile", kFile}, {"user", user_}}},
        {"timestamp not a number",
         {{"apiKey", key}, {"getFile", kFile}, {"user", user_}, {"timestamp", "1x"}}},
        {"empty timestamp", {{"apiKey", key}, {"getFile", kFile}, {"user", user_}, {"timestamp", ""}}},
        {"empty user", {{"apiKey", key}, {"getFile", kFile}, {"user", ""}, {"timestamp", "0"}}},
        {"neither get nor put", {{"apiKey", key}, {"user", user_}, {"timestamp", "0"}}},
        {"both get and put",
         {{"apiKey", key}, {"getFile", kFile}, {"putFile", kFile}, {"user", user_}, {"timestamp", "1"}}},
        {"store without data", {{"apiKey", key}, {"putFile", kFile}, {"user", user_}, {"timestamp", "1"}}},
        {"store with empty data",
         {{"apiKey", key}, {"putFile", kFile}, {"user", user_}, {"timestamp", "1"}, {"data", "", true}}},
        {"repeated field",
         {{"apiKey", key},
          {"getFile", kFile},
          {"user", user_},
          {"user", "someone-else"},
          {"timestamp", "0"}}},
    };
    for (const auto& c : cases) {
        Reply r = client().Post(kPath, c.fields);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_FALSE(r.body.empty()) << c.what;
    }
    // The right key does not help a form sent as URL-encoded text instead of multipart.
    EXPECT_EQ(
        client()
            .PostRaw(kPath, "apiKey=" + key + "&getFile=kavrelData.txt", "application/x-www-form-urlencoded")
            .status,
        400);
    // The multipart body breaks off after the key, without the closing boundary "--b--".
    EXPECT_EQ(client()
                  .PostRaw(kPath, "--b\r\nContent-Disposition: form-data; name=\"apiKey\"\r\n\r\n" + key,
                           "multipart/form-data; boundary=b")
                  .status,
              400);
    // Nothing was stored along the way.
    EXPECT_EQ(Fetch(0, user_).body, "");
}

TEST_P(CloudSaveTest, OversizedBodyIsRefusedAndStoresNothing) {
    // Set before the first use of client(), because the server gets its settings when it is
    // started. The documents of 60000 and 200000 bytes lie clearly on either side of the limit,
    // with 5536 bytes left for the other fields and the framing of the smaller one.
    env_["KAVREL_SERVER_MAX_BODY_BYTES"] = "65536";
    // However the body is framed, a store over the limit is refused and one under it is kept.
    struct Framing {
        const char* what;
        std::vector<std::string> headers;
    };
    // Shared by all framings and raised by each store, so a store is always newer than the one
    // before and can only be refused for its size.
    int version = 0;
    std::string kept;
    for (const auto& f :
         {Framing{"content length", {"Expect:"}}, Framing{"100-continue", {"Expect: 100-continue"}},
          Framing{"chunked", {"Transfer-Encoding: chunked", "Expect:"}}}) {
        auto store = [&](const std::string& document) {
            return client().Post(kPath,
                                 {{"apiKey", Server().apiKey()},
                                  {"putFile", kFile},
                                  {"timestamp", std::to_string(++version)},
                                  {"user", user_},
                                  {"data", document, true}},
                                 f.headers);
        };
        // The version is 0, 2 and 4 at this point in the three rounds, which gives documents of
        // 'a', 'c' and 'e'. A copy left over from an earlier framing would therefore not match.
        kept = std::string(60000, 'a' + static_cast<char>(version));
        Reply fits = store(kept);
        EXPECT_EQ(fits.error, "") << f.what;
        EXPECT_EQ(fits.status, 200) << f.what;
        EXPECT_EQ(fits.body, "") << f.what;

        Reply over = store(std::string(200000, 'z'));
        // No transport error is allowed: the client has to receive the 413 as a proper answer even
        // though its body was too large.
        EXPECT_EQ(over.error, "") << f.what;
        EXPECT_EQ(over.status, 413) << f.what;
        EXPECT_FALSE(over.body.empty()) << f.what;
        // The connection was closed after the refusal; the next request opens a new one.
        EXPECT_EQ(Fetch(0, user_).body, kept) << f.what;
    }
}

TEST_P(CloudSaveTest, PathLikeFileNamesNeverReachTheFilesystem) {
    // Started first so that its root directory exists for the file written below.
    Server();
    const fs::path secret = Server().root() / "secret.txt";
    WriteText(secret, "do-not-serve");
    // Sorted because directory iteration has no fixed order, and the two listings are compared as
    // a whole.
    auto listing = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(Server().root())) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // One good store comes before the listing, so files created by a first store are already
    // counted in it.
    ASSERT_EQ(Store(1, Snapshot(1), user_).body, "");
    const auto before = listing();

    // The name with a zero byte is given its length, 6 + 1 + 8 = 15, as the string would otherwise
    // end at "kavrel". The list also has an absolute path to a file that exists, backslashes and a
    // percent-encoded form.
    const std::vector<std::string> names = {"../secret.txt",
                                            "../../secret.txt",
                                            secret.string(),
                                            "/etc/passwd",
                                            "run/../secret.txt",
                                            "..",
                                            ".",
                                            "..\\secret.txt",
                                            "a/b",
                                            "%2e%2e%2fsecret.txt",
                                            std::string("kavrel\0Data.txt", 15),
                                            ".hidden"};
    for (const auto& name : names) {
        Reply get = Fetch(0, user_, name);
        EXPECT_EQ(get.status, 400) << name;
        EXPECT_EQ(get.body.find("do-not-serve"), std::string::npos) << name;
        // "root:" is the usual start of /etc/passwd, one of the names asked for.
        EXPECT_EQ(get.body.find("root:"), std::string::npos) << name;
        EXPECT_EQ(Store(2, "written-by-test", user_, name).status, 400) << name;
    }
    EXPECT_EQ(listing(), before);
    // The listing compares names only, so the content is checked separately for an overwrite.
    EXPECT_EQ(ReadText(secret), "do-not-serve");
    EXPECT_EQ(Fetch(0, user_).body, Snapshot(1));
}

TEST_P(CloudSaveTest, ConcurrentStoresKeepTheHighestVersion) {
    // Starts the server on this thread. Server() creates its objects without a lock, so the device
    // threads must find them already there.
    Server();
    // Several devices of one player store interleaved versions at the same moment, round after
    // round; whatever the order, the highest version must be what is kept.
    constexpr int kDevices = 6;
    constexpr int kRounds = 8;
    std::vector<std::unique_ptr<Client>> clients;
    // Each thread posts through a client of its own, so none of them is shared.
    for (int i = 0; i < kDevices; ++i) clients.push_back(Server().NewClient());
    std::barrier sync(kDevices);
    std::atomic<int> accepted{0}, failures{0};
    std::vector<std::thread> devices;
    for (int d = 0; d < kDevices; ++d) {
        devices.emplace_back([&, d] {
            for (int round = 0; round < kRounds; ++round) {
                // Device d stores version round*kDevices + (d reversed), so the last to start
                // is not always the highest.
                int version = round * kDevices + (kDevices - d);
                // Releases all six devices together. Nobody gets here before finishing the
                // previous round's request, so a round starts only when the one before has been
                // answered in full.
                sync.arrive_and_wait();
                Reply r = clients[d]->Post(kPath, {{"apiKey", Server().apiKey()},
                                                   {"putFile", kFile},
                                                   {"timestamp", std::to_string(version)},
                                                   {"user", user_},
                                                   {"data", Snapshot(version), true}});
                if (r.status != 200) ++failures;
                // A store that lost the race also answers 200, so only the empty body marks it as
                // accepted.
                if (r.status == 200 && r.body.empty()) ++accepted;
            }
        });
    }
    for (auto& t : devices) t.join();
    EXPECT_EQ(failures, 0);
    // Each round has at least one accepted store: its lowest version, round * 6 + 1, is already
    // above everything from earlier rounds, so whichever store is handled first is newer than the
    // copy.
    EXPECT_GE(accepted, kRounds);
    // 8 * 6 = 48, sent by device 0 in the last round: 7 * 6 + 6.
    const int highest = kRounds * kDevices;
    EXPECT_EQ(Fetch(0, user_).body, Snapshot(highest));
    EXPECT_EQ(Fetch(highest + 1, user_).body, "");
}

TEST_P(CloudSaveTest, HealthAndUnknownRoutes) {
    Reply health = client().Get("/health");
    EXPECT_EQ(health.status, 200);
    auto json = nlohmann::json::parse(health.body);
    EXPECT_EQ(json["status"], "ok");
    // Shows that the case really ran on the database it is named after.
    EXPECT_EQ(json["storage"], GetParam());

    EXPECT_EQ(client().Get("/kavrel/nothing.php").status, 404);
    // The path exists but takes POST, hence 405 and not 404.
    EXPECT_EQ(client().Get(kPath).status, 405);
}

TEST_P(CloudSaveTest, LogsOneJsonLinePerRequestWithoutSecretsAndStopsCleanly) {
    // Goes into both the stored document and the wrong key, so one search of the log finds either
    // of them.
    const std::string marker = "marker-" + RandomHex(8);
    ASSERT_EQ(Store(1, Snapshot(1) + marker, user_).body, "");
    ASSERT_EQ(Fetch(0, user_).body, Snapshot(1) + marker);
    client().Post(kPath,
                  {{"apiKey", "wrong-" + marker}, {"getFile", kFile}, {"user", user_}, {"timestamp", "0"}});
    // Stopped before the log is read, so that the "stopped" entry is in it; the result 0 is the
    // clean stop the test asks for.
    EXPECT_EQ(server_->Stop(), 0);

    const std::string log = server_->Log();
    EXPECT_EQ(log.find(server_->apiKey()), std::string::npos);
    EXPECT_EQ(log.find(marker), std::string::npos);
    EXPECT_EQ(log.find(user_), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    int requests = 0;
    bool stopped = false;
    while (std::getline(lines, line)) {
        auto entry = nlohmann::json::parse(line);  // throws, failing the test, on a non-JSON line
        EXPECT_TRUE(entry.contains("time")) << line;
        // The default covers entries without a path, such as the one for stopping, which are not
        // requests.
        if (entry.value("path", "") == kPath) {
            ++requests;
            EXPECT_EQ(entry["method"], "POST");
            EXPECT_TRUE(entry["status"] == 200 || entry["status"] == 401) << line;
            EXPECT_TRUE(entry.contains("duration_ms"));
        }
        if (entry.value("event", "") == "stopped") stopped = true;
    }
    // The store, the fetch and the post with the wrong key; the last one accounts for the 401
    // allowed above.
    EXPECT_EQ(requests, 3);
    EXPECT_TRUE(stopped);
}

// Every test runs once per name. The name is also used as the test's suffix, so it has to stay
// within letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, CloudSaveTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace kavrel::test
