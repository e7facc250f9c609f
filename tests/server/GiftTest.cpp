// The gift codes as the game asks for them, against a real server over TLS, with the codes made by
// the operators' command; once on SQLite and once on PostgreSQL (KAVREL_TEST_PG_URL).

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

constexpr const char* kPath = "/kavrel/gifts.php";
constexpr const char* kForm = "application/x-www-form-urlencoded";

struct Command {
    int status = -1;
    std::string output;
};

class GiftTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            const char* url = std::getenv("KAVREL_TEST_PG_URL");
            if (!url || !*url) {
                if (std::getenv("KAVREL_TEST_REQUIRE_PG"))
                    FAIL() << "KAVREL_TEST_PG_URL is not set, and KAVREL_TEST_REQUIRE_PG says the "
                              "PostgreSQL cases must run";
                GTEST_SKIP() << "PostgreSQL case SKIPPED: KAVREL_TEST_PG_URL is not set; start a database "
                                "with scripts/pg-test-server.sh start DIR and export the URL it prints";
            }
            env_["KAVREL_SERVER_DATABASE_URL"] = url;
        }
        // The PostgreSQL database outlives a run, so every test has codes of its own.
        prefix_ = "T" + RandomHex(4) + "-";
    }

    ServerProcess& Server() {
        if (!server_) server_ = std::make_unique<ServerProcess>(env_);
        return *server_;
    }
    Client& client() {
        if (!client_) client_ = Server().NewClient();
        return *client_;
    }

    // `kavrel-server gift ...` on the server's own database.
    Command Gift(const std::string& args) {
        const TestCerts& certs = TestCerts::Get();
        std::string cmd = "KAVREL_SERVER_API_KEY='" + Server().apiKey() + "' KAVREL_SERVER_DB='" +
                          (Server().workDir() / "saves.db").string() + "' KAVREL_SERVER_TLS_CERT='" +
                          certs.cert.string() + "' KAVREL_SERVER_TLS_KEY='" + certs.key.string() + "'";
        if (env_.count("KAVREL_SERVER_DATABASE_URL"))
            cmd += " KAVREL_SERVER_DATABASE_URL='" + env_["KAVREL_SERVER_DATABASE_URL"] + "'";
        cmd += " " KAVREL_BINARY_DIR "/server/kavrel-server gift " + args + " 2>&1";
        Command out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[512];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.output.append(buf, n);
        int status = pclose(p);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }

    static std::string Encode(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }

    // The game's two requests, fields in the game's order.
    static Reply Read(Client& c, const std::string& key, const std::string& code) {
        return c.PostRaw(kPath, "apiKey=" + Encode(key) + "&readGift=" + Encode(code), kForm);
    }
    static Reply Mark(Client& c, const std::string& key, const std::string& code, const std::string& device) {
        return c.PostRaw(
            kPath, "apiKey=" + Encode(key) + "&setGift=" + Encode(code) + "&setDevice=" + Encode(device),
            kForm);
    }
    Reply Read(const std::string& code) { return Read(client(), Server().apiKey(), code); }
    Reply Mark(const std::string& code, const std::string& device) {
        return Mark(client(), Server().apiKey(), code, device);
    }

    std::map<std::string, std::string> env_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Client> client_;
    std::string prefix_;
};

TEST_P(GiftTest, SingleUseCodePaysOneDeviceAndTellsTheNextItIsUsed) {
    std::string code = prefix_ + "WELCOME";
    Command added = Gift("add " + code + " --name Welcome --coins 100 --diamonds 5 --cars 3,7");
    ASSERT_EQ(added.status, 0) << added.output;

    Reply first = Read(code);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(
        first.body,
        R"({"giftName":"Welcome","coins":100,"diamonds":5,"unlimited":0,"used":0,"usedBy":"","carId":"3,7"})");
    EXPECT_EQ(Mark(code, "device-a").body, "OK");
    EXPECT_EQ(Mark(code, "device-a").body, "OK") << "a repeated mark by the same device";

    Reply second = Read(code);
    EXPECT_EQ(
        second.body,
        R"({"giftName":"Welcome","coins":100,"diamonds":5,"unlimited":0,"used":1,"usedBy":"","carId":"3,7"})");
    EXPECT_EQ(Mark(code, "device-b").body, "used by another device");

    Command shown = Gift("show " + code);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("single-use\tuses=1"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("device=device-a"), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find("device-b"), std::string::npos) << shown.output;
}

TEST_P(GiftTest, HundredConcurrentReadsOfOneCodePayExactlyOne) {
    std::string code = prefix_ + "RACE";
    ASSERT_EQ(Gift("add " + code + " --coins 1000").status, 0);
    constexpr int kClients = 100;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Server().NewClient());
    std::barrier start(kClients);
    std::atomic<int> paid{0}, used{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            Reply r = Read(*clients[i], Server().apiKey(), code);
            if (r.body.find("\"used\":0") != std::string::npos) {
                paid++;
            } else if (r.body.find("\"used\":1") != std::string::npos) {
                used++;
            } else {
                other++;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(used.load(), kClients - 1);
    EXPECT_EQ(other.load(), 0);
}

TEST_P(GiftTest, UnlimitedCodesPayEveryReaderUpToTheirLimit) {
    std::string open = prefix_ + "OPEN", limited = prefix_ + "FEW";
    ASSERT_EQ(Gift("add " + open + " --diamonds 2 --unlimited").status, 0);
    ASSERT_EQ(Gift("add " + limited + " --coins 10 --unlimited --max-uses 2").status, 0);
    std::string openReply = R"({"giftName":")" + open +
                            R"(","coins":0,"diamonds":2,"unlimited":1,"used":0,"usedBy":"","carId":""})";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(open).body, openReply);
    // The game does not mark an unlimited code; a mark changes nothing.
    EXPECT_EQ(Mark(open, "device-a").body, "OK");
    EXPECT_EQ(Read(open).body, openReply);

    EXPECT_NE(Read(limited).body.find(R"("unlimited":1,"used":0)"), std::string::npos);
    EXPECT_NE(Read(limited).body.find(R"("unlimited":1,"used":0)"), std::string::npos);
    // Past its limit it reads as a used code, which the game refuses.
    EXPECT_NE(Read(limited).body.find(R"("unlimited":0,"used":1)"), std::string::npos);
    EXPECT_NE(Gift("show " + limited).output.find("uses=2/2"), std::string::npos);
    // The open code's uses are counted in memory and written by the time the server has stopped.
    EXPECT_EQ(Server().Stop(), 0);
    EXPECT_NE(Gift("show " + open).output.find("unlimited\tuses=4\t"), std::string::npos)
        << Gift("show " + open).output;
}

TEST_P(GiftTest, MissingRevokedAndExpiredCodesReadAsNoSuchCode) {
    std::string revoked = prefix_ + "GONE", expired = prefix_ + "OLD", later = prefix_ + "LATER";
    ASSERT_EQ(Gift("add " + revoked + " --coins 1").status, 0);
    ASSERT_EQ(Gift("add " + expired + " --coins 1 --expires 2020-01-01").status, 0);
    ASSERT_EQ(Gift("add " + later + " --coins 1 --expires 2999-01-01").status, 0);
    EXPECT_EQ(Gift("revoke " + revoked).status, 0);
    EXPECT_EQ(Read(prefix_ + "NOPE").body, "0");
    EXPECT_EQ(Read(revoked).body, "0");
    EXPECT_EQ(Read(expired).body, "0");
    EXPECT_NE(Read(later).body.find(R"("used":0)"), std::string::npos);
    EXPECT_EQ(Mark(prefix_ + "NOPE", "device-a").body, "unknown code");

    Command list = Gift("list");
    EXPECT_NE(list.output.find(revoked + "\t"), std::string::npos);
    EXPECT_NE(list.output.find("revoked"), std::string::npos);
    EXPECT_NE(list.output.find("expired"), std::string::npos);
    EXPECT_EQ(Gift("add " + later).status, 1) << "a code exists once";
}

TEST_P(GiftTest, OperatorsCommandRefusesBadValues) {
    Server();
    for (const std::string& args : std::vector<std::string>{
             "add ABC", "add " + prefix_ + "X1 --coins -5", "add " + prefix_ + "X2 --cars 3,x",
             "add " + prefix_ + "X3 --max-uses 3", "add " + prefix_ + "X4 --expires tomorrow", "frobnicate",
             "show", "add " + prefix_ + "X5 --bogus"}) {
        Command c = Gift(args);
        EXPECT_EQ(c.status, 2) << args << ": " << c.output;
    }
    EXPECT_EQ(Gift("show " + prefix_ + "NONE").status, 1);
}

TEST_P(GiftTest, WrongCodesFromOneAddressAreThrottledAndOthersAreNot) {
    env_["KAVREL_SERVER_CLIENT_ADDRESS_HEADER"] = "X-Forwarded-For";
    std::string code = prefix_ + "REAL";
    ASSERT_EQ(Gift("add " + code + " --coins 5 --unlimited").status, 0);
    int answered = 0, throttled = 0;
    auto post = [&](const std::string& address, const std::string& typed) {
        std::string body = "apiKey=" + Encode(Server().apiKey()) + "&readGift=" + Encode(typed);
        return client().PostRaw(kPath, body, kForm, {"X-Forwarded-For: " + address});
    };
    for (int i = 0; i < 50; ++i) {
        Reply r = post("10.0.0.1", prefix_ + "GUESS" + std::to_string(i));
        if (r.status == 200 && r.body == "0") answered++;
        if (r.status == 429) throttled++;
    }
    EXPECT_EQ(answered, 10);
    EXPECT_EQ(throttled, 40);
    EXPECT_EQ(post("10.0.0.1", code).status, 429) << "a guessing address waits for right codes too";
    EXPECT_NE(post("10.0.0.2", code).body.find(R"("used":0)"), std::string::npos);
}

TEST_P(GiftTest, MalformedAndUnkeyedRequestsAreRefused) {
    ASSERT_EQ(Gift("add " + prefix_ + "KEYED --coins 1").status, 0);
    const std::string key = "apiKey=" + Encode(Server().apiKey());
    struct Case {
        std::string body, type;
        long status;
    } cases[] = {
        {"apiKey=wrong&readGift=" + prefix_ + "KEYED", kForm, 401},
        {"readGift=" + prefix_ + "KEYED", kForm, 401},
        {key + "&readGift=A&setGift=A&setDevice=d", kForm, 400},
        {key, kForm, 400},
        {key + "&readGift=A&readGift=B", kForm, 400},
        {key + "&readGift=%ZZ", kForm, 400},
        {key + "&setGift=" + prefix_ + "KEYED", kForm, 400},
        {key + "&readGift=" + prefix_ + "KEYED", "text/plain", 400},
    };
    for (const auto& c : cases) {
        Reply r = client().PostRaw(kPath, c.body, c.type);
        EXPECT_EQ(r.status, c.status) << c.body;
    }
    // Nothing above claimed the code.
    EXPECT_NE(Read(prefix_ + "KEYED").body.find(R"("used":0)"), std::string::npos);
    // The key never reaches the log.
    EXPECT_EQ(Server().Log().find(Server().apiKey()), std::string::npos);
}

TEST_P(GiftTest, MetricsCountReadsMarksAndCodes) {
    std::string code = prefix_ + "COUNT";
    ASSERT_EQ(Gift("add " + code + " --coins 1").status, 0);
    Read(code);
    Mark(code, "device-a");
    Read(code);
    Read(prefix_ + "MISSING");
    auto metrics = [&] {
        Client c(Server().BaseUrl(), TestCerts::Get().ca.string());
        return c.Get("/metrics", {"Authorization: Bearer " + Server().apiKey()}).body;
    };
    std::string m = metrics();
    EXPECT_NE(m.find("kavrel_gift_reads_total{outcome=\"paid\"} 1\n"), std::string::npos) << m;
    EXPECT_NE(m.find("kavrel_gift_reads_total{outcome=\"used\"} 1\n"), std::string::npos) << m;
    EXPECT_NE(m.find("kavrel_gift_reads_total{outcome=\"unknown\"} 1\n"), std::string::npos) << m;
    EXPECT_NE(m.find("kavrel_gift_marks_total{outcome=\"ok\"} 1\n"), std::string::npos) << m;
    EXPECT_NE(m.find("kavrel_gift_codes "), std::string::npos) << m;
    EXPECT_NE(m.find("kavrel_http_requests_total{endpoint=\"/kavrel/gifts.php\",status=\"200\"} 4"),
              std::string::npos)
        << m;
}

INSTANTIATE_TEST_SUITE_P(Storage, GiftTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace kavrel::test
