// The room list as hosts and lobbies use it, against a real server over TLS: in memory, on
// PostgreSQL (KAVREL_TEST_PG_URL), and through two servers on one database behind a balancer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

constexpr const char* kPath = "/kavrel/rooms.php";
constexpr const char* kForm = "application/x-www-form-urlencoded";

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Encode(const Fields& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        char* e = curl_easy_escape(nullptr, v.data(), static_cast<int>(v.size()));
        out += (out.empty() ? "" : "&") + k + "=" + e;
        curl_free(e);
    }
    return out;
}

struct Entry {
    std::string id, token;
};

// A random loopback address, so rooms declared by different tests on one database never share
// an address's cap.
std::string LoopbackAddress() {
    std::string h = RandomHex(3);
    return "127." + std::to_string(std::stoi(h.substr(0, 2), nullptr, 16)) + "." +
           std::to_string(std::stoi(h.substr(2, 2), nullptr, 16)) + "." +
           std::to_string(1 + std::stoi(h.substr(4, 2), nullptr, 16) % 254);
}

class Rooms {
  public:
    explicit Rooms(ServerProcess& server) : server_(server), client_(server.NewClient()) {}

    Reply Post(Fields fields) {
        fields.insert(fields.begin(), {"apiKey", server_.apiKey()});
        return client_->PostRaw(kPath, Encode(fields), kForm);
    }
    Reply Register(const std::string& name, int players = 1, int places = 8,
                   const std::string& address = "") {
        Fields f = {{"action", "register"},
                    {"name", name},
                    {"port", "7777"},
                    {"version", "1.0.0"},
                    {"players", std::to_string(players)},
                    {"places", std::to_string(places)}};
        if (!address.empty()) f.emplace_back("address", address);
        return Post(f);
    }
    Entry Registered(const std::string& name, const std::string& address = "") {
        Reply r = Register(name, 1, 8, address);
        EXPECT_EQ(r.status, 200) << r.body << r.error;
        auto j = nlohmann::json::parse(r.body, nullptr, false);
        if (!j.is_object()) return {};
        return {j.value("id", ""), j.value("token", "")};
    }
    Reply Refresh(const std::string& id, const std::string& token, int players = 2) {
        return Post({{"action", "refresh"},
                     {"id", id},
                     {"token", token},
                     {"players", std::to_string(players)},
                     {"places", "8"}});
    }
    Reply Remove(const std::string& id, const std::string& token) {
        return Post({{"action", "remove"}, {"id", id}, {"token", token}});
    }
    // The listed entry with this id, or null.
    nlohmann::json Listed(const std::string& id) {
        Reply r = Post({{"action", "list"}});
        EXPECT_EQ(r.status, 200) << r.body << r.error;
        auto j = nlohmann::json::parse(r.body, nullptr, false);
        if (!j.is_object() || !j["rooms"].is_array()) return nullptr;
        for (auto& room : j["rooms"])
            if (room.value("id", "") == id) return room;
        return nullptr;
    }

  private:
    ServerProcess& server_;
    std::unique_ptr<Client> client_;
};

class RoomListTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            const char* url = std::getenv("KAVREL_TEST_PG_URL");
            if (!url || !*url) {
                if (std::getenv("KAVREL_TEST_REQUIRE_PG")) FAIL() << "KAVREL_TEST_PG_URL is not set";
                GTEST_SKIP()
                    << "PostgreSQL case SKIPPED: KAVREL_TEST_PG_URL is not set (scripts/pg-test-server.sh)";
            }
            env_["KAVREL_SERVER_DATABASE_URL"] = url;
        }
        // Every room of these tests comes from 127.0.0.1; the database is shared between tests.
        env_["KAVREL_SERVER_ROOMS_PER_ADDRESS"] = "100000";
    }
    ServerProcess& Server() {
        if (!server_) server_ = std::make_unique<ServerProcess>(env_);
        return *server_;
    }

    std::map<std::string, std::string> env_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_P(RoomListTest, AHostRegistersRefreshesAndRemovesItsRoomAndTheListShowsIt) {
    Rooms rooms(Server());
    Reply r = rooms.Register("اتاق علی", 1, 8);
    ASSERT_EQ(r.status, 200) << r.body;
    auto reg = nlohmann::json::parse(r.body);
    EXPECT_EQ(reg["address"], "127.0.0.1");
    EXPECT_EQ(reg["refresh"], 5);
    std::string id = reg["id"], token = reg["token"];

    auto listed = rooms.Listed(id);
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["name"], "اتاق علی");
    EXPECT_EQ(listed["address"], "127.0.0.1");
    EXPECT_EQ(listed["port"], 7777);
    EXPECT_EQ(listed["version"], "1.0.0");
    EXPECT_EQ(listed["players"], 1);
    EXPECT_EQ(listed["places"], 8);
    EXPECT_LT(listed["age"].get<double>(), 5.0);
    // The token never leaves the service again.
    EXPECT_FALSE(listed.contains("token"));

    EXPECT_EQ(rooms.Refresh(id, token, 3).status, 200);
    EXPECT_EQ(rooms.Listed(id)["players"], 3);
    EXPECT_EQ(rooms.Remove(id, token).status, 200);
    EXPECT_TRUE(rooms.Listed(id).is_null());
    EXPECT_EQ(rooms.Refresh(id, token).status, 404);
}

TEST_P(RoomListTest, AWrongTokenCannotChangeOrRemoveAnotherHostsEntry) {
    Rooms rooms(Server());
    Entry a = rooms.Registered("A"), b = rooms.Registered("B");
    ASSERT_FALSE(a.id.empty());
    std::string forged = a.token;
    forged[0] = forged[0] == '0' ? '1' : '0';
    for (const std::string& token : {b.token, forged}) {
        EXPECT_EQ(rooms.Refresh(a.id, token, 7).status, 403);
        EXPECT_EQ(rooms.Remove(a.id, token).status, 403);
    }
    auto listed = rooms.Listed(a.id);
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["players"], 1);
    // An id nobody registered, and forms that are not an id and token at all.
    EXPECT_EQ(rooms.Refresh(std::string(16, 'a'), a.token).status, 404);
    EXPECT_EQ(rooms.Refresh(a.id, "' OR 1=1 --").status, 400);
    EXPECT_EQ(rooms.Remove("../" + a.id, a.token).status, 400);
    for (const Entry& e : {a, b}) EXPECT_EQ(rooms.Remove(e.id, e.token).status, 200);
}

TEST_P(RoomListTest, TheListedAddressIsTheSendersUnlessTheServiceAcceptsDeclaredOnes) {
    std::string declared = LoopbackAddress();
    {
        Rooms rooms(Server());
        Entry e = rooms.Registered("Behind a NAT", declared);
        EXPECT_EQ(rooms.Listed(e.id)["address"], "127.0.0.1");
        rooms.Remove(e.id, e.token);
    }
    server_.reset();
    env_["KAVREL_SERVER_ROOMS_ACCEPT_DECLARED_ADDRESS"] = "true";
    Rooms rooms(Server());
    Entry e = rooms.Registered("Behind a NAT", declared);
    EXPECT_EQ(rooms.Listed(e.id)["address"], declared);
    // Only an address literal: a name would be resolved by every lobby that lists it.
    for (const char* bad : {"example.com", "127.0.0.1:7777", "1.2.3.4; rm -rf"})
        EXPECT_EQ(rooms.Register("x", 1, 8, bad).status, 400) << bad;
    rooms.Remove(e.id, e.token);
}

TEST_P(RoomListTest, AnEntryThatIsNotRefreshedLeavesTheList) {
    env_["KAVREL_SERVER_ROOMS_TTL_SECONDS"] = "1";
    Rooms rooms(Server());
    Entry kept = rooms.Registered("kept"), left = rooms.Registered("left");
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(rooms.Refresh(kept.id, kept.token).status, 200);
    }
    EXPECT_TRUE(rooms.Listed(kept.id).is_object());
    EXPECT_TRUE(rooms.Listed(left.id).is_null());
    EXPECT_EQ(rooms.Refresh(left.id, left.token).status, 404);
    rooms.Remove(kept.id, kept.token);
}

TEST_P(RoomListTest, BadRegistrationsAndAFullShareAreRefused) {
    env_["KAVREL_SERVER_ROOMS_ACCEPT_DECLARED_ADDRESS"] = "true";
    env_["KAVREL_SERVER_ROOMS_PER_ADDRESS"] = "2";
    Rooms rooms(Server());
    struct Bad {
        const char* what;
        Fields fields;
    };
    const Fields good = {{"action", "register"}, {"name", "r"},    {"port", "7777"},
                         {"version", "1.0.0"},   {"players", "1"}, {"places", "8"}};
    auto with = [&](const std::string& key, const std::string& value) {
        Fields f = good;
        for (auto& [k, v] : f)
            if (k == key) v = value;
        return f;
    };
    for (const Bad& b :
         {Bad{"empty name", with("name", "")}, Bad{"long name", with("name", std::string(65, 'n'))},
          Bad{"control character", with("name", "a\nb")}, Bad{"port 0", with("port", "0")},
          Bad{"port past 65535", with("port", "70000")},
          Bad{"more players than places", with("players", "9")}, Bad{"no places", with("places", "0")},
          Bad{"long version", with("version", std::string(33, 'v'))},
          Bad{"unknown action", with("action", "drop")}})
        EXPECT_EQ(rooms.Post(b.fields).status, 400) << b.what;
    Reply noKey = Server().NewClient()->PostRaw(kPath, Encode(good), kForm);
    EXPECT_EQ(noKey.status, 401);

    std::string address = LoopbackAddress();
    Entry one = rooms.Registered("1", address), two = rooms.Registered("2", address);
    Reply third = rooms.Register("3", 1, 8, address);
    EXPECT_EQ(third.status, 429) << third.body;
    // A room that leaves makes room for another.
    EXPECT_EQ(rooms.Remove(one.id, one.token).status, 200);
    Entry three = rooms.Registered("3", address);
    for (const Entry& e : {two, three}) rooms.Remove(e.id, e.token);
}

TEST_P(RoomListTest, EveryRequestCountsAgainstTheClientsRateLimit) {
    env_["KAVREL_SERVER_RATE_LIMIT"] = "1";
    env_["KAVREL_SERVER_RATE_BURST"] = "3";
    Rooms rooms(Server());
    std::vector<long> statuses;
    for (int i = 0; i < 5; ++i) statuses.push_back(rooms.Post({{"action", "list"}}).status);
    EXPECT_EQ(statuses.front(), 200);
    EXPECT_EQ(statuses.back(), 429);
}

INSTANTIATE_TEST_SUITE_P(Storage, RoomListTest, ::testing::Values("memory", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// Two servers on one database behind a balancer serve one list: what a host registered through
// one is listed, refreshed and guarded through the other.
TEST(RoomListReplicas, EveryReplicaServesTheSameListAndTheSameTokens) {
    const char* url = std::getenv("KAVREL_TEST_PG_URL");
    if (!url || !*url) {
        if (std::getenv("KAVREL_TEST_REQUIRE_PG")) FAIL() << "KAVREL_TEST_PG_URL is not set";
        GTEST_SKIP() << "PostgreSQL case SKIPPED: KAVREL_TEST_PG_URL is not set (scripts/pg-test-server.sh)";
    }
    std::string key = "test-key-" + RandomHex(16), tag = RandomHex(4);
    auto replica = [&](const std::string& name) {
        return std::make_unique<ServerProcess>(
            std::map<std::string, std::string>{{"KAVREL_SERVER_DATABASE_URL", url},
                                               {"KAVREL_SERVER_API_KEY", key},
                                               {"KAVREL_SERVER_REPLICA_NAME", name + "-" + tag},
                                               {"KAVREL_SERVER_ROOMS_PER_ADDRESS", "100000"}});
    };
    auto a = replica("a"), b = replica("b");
    Rooms throughA(*a), throughB(*b);
    Entry e = throughA.Registered("shared");
    ASSERT_FALSE(e.id.empty());
    EXPECT_EQ(throughB.Listed(e.id)["name"], "shared");
    EXPECT_EQ(throughB.Refresh(e.id, e.token, 4).status, 200);
    EXPECT_EQ(throughA.Listed(e.id)["players"], 4);
    Entry other = throughB.Registered("other");
    EXPECT_EQ(throughA.Refresh(e.id, other.token).status, 403);
    EXPECT_EQ(throughB.Remove(e.id, e.token).status, 200);
    EXPECT_TRUE(throughA.Listed(e.id).is_null());
    throughA.Remove(other.id, other.token);
}

}  // namespace
}  // namespace kavrel::test
