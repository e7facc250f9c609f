// The networking package over loopback: a host and clients in one process, stepped together.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetWire.hpp"
#include "platform/net/Network.hpp"
#include "platform/net/NetworkDiscovery.hpp"
#include "platform/net/Transport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/NetRelay.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using namespace kavrel::test;

namespace {

// --- wire encodings ---

TEST(NetWire, RoundTripsAtTheLimits) {
    // Packed integers carry seven bits per byte, so 127 and 128, then 16383 and 16384, sit on
    // either side of a length change.
    NetWriter w;
    for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) w.WriteUInt32(v);
    for (int32_t v : {0, -1, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        w.WriteInt32(v);
    for (uint64_t v : {uint64_t{0}, uint64_t{1} << 22, ~uint64_t{0}}) w.WriteUInt64(v);
    w.WriteFloat(-0.25f);
    w.WriteFloat(std::numeric_limits<float>::max());
    w.WriteColor({0.1f, 0.2f, 0.3f, 0.4f});
    w.WriteString("");
    w.WriteString(std::string(kMaxNetString, 'x'));
    w.WriteString("پلاک ۱۲");
    w.WriteBool(true);
    w.WriteBool(false);

    // The bytes hold no field names, so the reads must mirror the writes in type and order. A read
    // that took too few or too many bytes would spoil the values after it, and atEnd confirms that
    // nothing is left over.
    NetReader r(w.data());
    for (uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) EXPECT_EQ(r.ReadUInt32(), v);
    for (int32_t v : {0, -1, 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(r.ReadInt32(), v);
    for (uint64_t v : {uint64_t{0}, uint64_t{1} << 22, ~uint64_t{0}}) EXPECT_EQ(r.ReadUInt64(), v);
    EXPECT_EQ(r.ReadFloat(), -0.25f);
    EXPECT_EQ(r.ReadFloat(), std::numeric_limits<float>::max());
    Color c = r.ReadColor();
    EXPECT_EQ(c.r, 0.1f);
    EXPECT_EQ(c.a, 0.4f);
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.ReadString().size(), kMaxNetString);
    EXPECT_EQ(r.ReadString(), "پلاک ۱۲");
    EXPECT_TRUE(r.ReadBool());
    EXPECT_FALSE(r.ReadBool());
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

// At seven bits per byte, 32 bits need five bytes (4 x 7 = 28 is too few) and 64 bits need ten (9
// x 7 = 63 is too few).
TEST(NetWire, SizesOfPackedIntegers) {
    struct Case {
        uint64_t v;
        size_t bytes;
    };
    for (auto c : {Case{0, 1}, Case{127, 1}, Case{128, 2}, Case{0xFFFFFFFFu, 5}, Case{~uint64_t{0}, 10}}) {
        NetWriter w;
        w.WriteUInt64(c.v);
        EXPECT_EQ(w.size(), c.bytes) << c.v;
    }
    NetWriter w;
    w.WriteInt32(-1);  // zigzag keeps small negatives short
    EXPECT_EQ(w.size(), 1u);
}

TEST(NetWire, MalformedInputFailsAndStaysFailed) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(NetReader&)> read;
    };
    // In the overflow cases the last byte carries one bit too many. Four bytes of a uint32 give 28
    // bits, leaving room for 0x0F in the fifth, and 0x1F sets bit 32. Nine bytes of a uint64 give
    // 63 bits, leaving room for 0x01 in the tenth, and 0x02 sets bit 64. The over-limit string has
    // the length 1 + 8 x 128 = 1025.
    std::vector<Case> cases = {
        {"empty packed", {}, [](NetReader& r) { r.ReadUInt32(); }},
        {"unterminated packed", {0x80, 0x80}, [](NetReader& r) { r.ReadUInt32(); }},
        {"packed uint32 over 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, [](NetReader& r) { r.ReadUInt32(); }},
        {"packed uint64 over 64 bits",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         [](NetReader& r) { r.ReadUInt64(); }},
        {"eleven-byte uint64", Bytes(11, 0x80), [](NetReader& r) { r.ReadUInt64(); }},
        {"short float", {1, 2, 3}, [](NetReader& r) { r.ReadFloat(); }},
        {"short colour", Bytes(15, 0), [](NetReader& r) { r.ReadColor(); }},
        {"string longer than its bytes", {5, 'a', 'b'}, [](NetReader& r) { r.ReadString(); }},
        {"string over the limit", {0x81, 0x08}, [](NetReader& r) { r.ReadString(); }},  // 1025
        {"boolean 2", {2}, [](NetReader& r) { r.ReadBool(); }},
        {"bytes past the end", {10, 1}, [](NetReader& r) { r.ReadBytes(); }},
    };
    for (auto& c : cases) {
        NetReader r(c.bytes);
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.ReadUInt32(), 0u) << c.what;  // later reads yield zero
        EXPECT_FALSE(r.ok()) << c.what;
    }
}

// --- a networked object for the session tests ---

class TestVars : public NetworkBehaviour {
  public:
    // The synced values own the dirty bits 1 (number), 2 (height) and 4 (text). The setters,
    // OnSerialize and OnDeserialize must agree on them.
    int number = 0;
    // Nothing in this class sets bit 2, so a change made here directly would not be marked for the
    // next update.
    float height = -0.25f;
    std::string text = "start";
    // Counts RpcNumber calls received by this copy. It is left out of OnSerialize, so a copy
    // spawned later starts at 0.
    int rpcs = 0;

    // Setting the value it already has marks nothing, so it causes no update. The comma keeps both
    // the assignment and the marking under the if.
    void SetNumber(int v) {
        if (v != number) number = v, SetSyncVarDirtyBit(1);
    }
    void SetText(std::string v) {
        if (v != text) text = std::move(v), SetSyncVarDirtyBit(4);
    }

    // Every copy registers both handlers, since the same class serves as the server's object and
    // as a client's copy. CmdNumber runs on the server: it stores the value through SetNumber,
    // which marks it for the state update, and then calls RpcNumber on the clients.
    void Awake() override {
        RegisterCommand("CmdNumber", [this](NetReader& a) {
            SetNumber(a.ReadInt32());
            NetWriter w;
            w.WriteInt32(number);
            CallClients("RpcNumber", w);
        });
        RegisterClientCall("RpcNumber", [this](NetReader& a) {
            // Assigns directly instead of through SetNumber, so receiving the call marks nothing
            // dirty.
            number = a.ReadInt32();
            ++rpcs;
        });
    }
    // The full state has a fixed layout and needs no mask; an update starts with the mask,
    // followed by just the marked fields. After SetNumber and SetText the mask is 5, and number
    // and text follow without height. The return value tells whether there was anything to send.
    bool OnSerialize(NetWriter& w, bool initial) override {
        if (initial) {
            w.WriteInt32(number);
            w.WriteFloat(height);
            w.WriteString(text);
            return true;
        }
        w.WriteUInt64(syncVarDirtyBits);
        if (syncVarDirtyBits & 1) w.WriteInt32(number);
        if (syncVarDirtyBits & 2) w.WriteFloat(height);
        if (syncVarDirtyBits & 4) w.WriteString(text);
        return syncVarDirtyBits != 0;
    }
    void OnDeserialize(NetReader& r, bool initial) override {
        // The full state carries no mask, so 7 (1 + 2 + 4) stands in for it and all three fields
        // are read. The order of the reads must match OnSerialize.
        uint64_t mask = initial ? 7 : r.ReadUInt64();
        if (mask & 1) number = r.ReadInt32();
        if (mask & 2) height = r.ReadFloat();
        if (mask & 4) text = r.ReadString();
    }
};

// Host and clients are NetworkManager components in the same scene and engine, so a single
// StepUntil advances both ends of every connection. Each manager has its own copies of the
// players, which is why the tests look objects up per manager.
struct Session : ::testing::Test {
    TestEngine engine;
    GameObject* root = nullptr;
    std::shared_ptr<Prefab> player;

    void SetUp() override {
        Config::Set("net_timeout_ms", "1000");
        Config::Set("net_send_rate", "30");
        SceneManager::Register("NetOffline", [](Scene& s) { s.add("Offline"); });
        SceneManager::Register("NetTest", [](Scene& s) { s.add("World"); });
        SceneManager::LoadScene("NetTest");
        engine->Step();
        player = std::make_shared<Prefab>();
        player->name = "Player";
        // Gives a player both the identity that VarsOf looks up and the TestVars it returns;
        // syncTransform is what the movement tests rely on.
        player->build = [](GameObject& g) {
            g.add<NetworkIdentity>().syncTransform = true;
            g.add<TestVars>();
        };
    }
    // The settings are static, so without the reset a lowered limit such as net_max_malformed
    // would carry over into the next test.
    void TearDown() override { Config::Reset(); }

    // Port 0 lets the system pick a free port, so runs do not collide; the host's real one is read
    // from boundPort(). Managers that join as clients must replace the 0 before starting.
    NetworkManager& Manager(const std::string& name) {
        auto& g = SceneManager::GetActiveScene()->add(name);
        auto& m = g.add<NetworkManager>();
        m.playerPrefab = player;
        m.port = 0;
        return m;
    }
    // The host must already be started, because its bound port is read here. It returns before the
    // connection is made, so callers wait with StepUntil.
    NetworkManager& Client(NetworkManager& host, const std::string& name) {
        auto& c = Manager(name);
        c.port = host.boundPort();
        EXPECT_TRUE(c.StartClient());
        return c;
    }
    // Steps frames until `done` or a few real seconds.
    bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        return test::StepRealUntil(*engine, done, seconds);
    }
    // Finds m's own copy of the player belonging to a connection of the host. The netId links the
    // copies, since the objects themselves differ from manager to manager. Returns null when the
    // host has no such player or m has not spawned it yet.
    static TestVars* VarsOf(NetworkManager& m, int ownerIndexFromHost, NetworkManager& host) {
        GameObject* p = host.playerFor(ownerIndexFromHost);
        if (!p) return nullptr;
        auto* ni = m.FindSpawned(p->get<NetworkIdentity>()->netId);
        return ni ? ni->object().get<TestVars>() : nullptr;
    }
};

TEST_F(Session, PlayersSpawnEverywhereWithFullStateAndFollowChanges) {
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    ASSERT_GT(host.boundPort(), 0);
    auto& a = Client(host, "ClientA");
    // Two objects are expected: the host's own player and A's. Connection 0 is the host itself and
    // 1 is A.
    ASSERT_TRUE(StepUntil([&] { return a.isClientConnected() && a.spawned().size() == 2; }));
    EXPECT_EQ(host.connections(), (std::vector<int>{0, 1}));
    ASSERT_NE(a.localPlayer(), nullptr);
    EXPECT_TRUE(a.localPlayer()->get<TestVars>()->isOwned());

    // The server's change reaches the client in the next state update.
    auto* hostVarsOfA = host.playerFor(1)->get<TestVars>();
    hostVarsOfA->SetText("changed");
    auto* aVars = a.localPlayer()->get<TestVars>();
    ASSERT_TRUE(StepUntil([&] { return aVars->text == "changed"; }));
    // The update carried just the text, so height must come through untouched.
    EXPECT_EQ(aVars->height, -0.25f);

    // A command from the owner is stored on the server and called back on every client.
    NetWriter args;
    args.WriteInt32(42);
    aVars->SendCommand("CmdNumber", args);
    // Waits on rpcs because number alone could reach 42 through the state update, without the
    // client call ever running.
    ASSERT_TRUE(StepUntil([&] { return aVars->rpcs == 1; }));
    EXPECT_EQ(hostVarsOfA->number, 42);
    EXPECT_EQ(hostVarsOfA->rpcs, 1);  // the host's own client hears it too
    EXPECT_EQ(aVars->number, 42);

    // A player arriving later gets the whole record as it stands.
    auto& late = Client(host, "Late");
    ASSERT_TRUE(StepUntil([&] { return late.spawned().size() == 3; }));
    auto* lateViewOfA = VarsOf(late, 1, host);
    ASSERT_NE(lateViewOfA, nullptr);
    EXPECT_EQ(lateViewOfA->number, 42);
    EXPECT_EQ(lateViewOfA->text, "changed");
    // Earlier calls are not replayed to a newcomer: 42 reached it as state, not through RpcNumber.
    EXPECT_EQ(lateViewOfA->rpcs, 0);

    // Datagrams stay small enough for VPNs and small-MTU links, on both ends.
    for (NetworkManager* m : {&host, &a, &late}) {
        // The check above zero makes sure that the statistic was really gathered, or the upper
        // bound would pass on nothing.
        EXPECT_GT(m->stats().largestDatagram, 0u);
        EXPECT_LT(m->stats().largestDatagram, 1200u);
    }
}

TEST_F(Session, CommandsFromOthersAndMalformedTrafficAreDropped) {
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    auto& a = Client(host, "ClientA");
    auto& b = Client(host, "ClientB");
    ASSERT_TRUE(StepUntil([&] { return a.spawned().size() == 3 && b.spawned().size() == 3; }));
    auto* hostVarsOfA = host.playerFor(1)->get<TestVars>();
    LogCapture log;

    // B forges ownership of A's car on its side; the server still refuses it.
    auto* bViewOfA = VarsOf(b, 1, host);
    ASSERT_NE(bViewOfA, nullptr);
    // Changes B's copy alone. The server has its own object for A's player, and its number staying
    // 0 below shows that CmdNumber never ran there.
    bViewOfA->identity()->isLocalOwner = true;
    NetWriter args;
    args.WriteInt32(7);
    bViewOfA->SendCommand("CmdNumber", args);
    // Unknown, truncated and oversized messages from B.
    const std::vector<std::vector<uint8_t>> junk = {
        {99}, {8, 1}, {}, std::vector<uint8_t>(kMaxNetMessage + 1, 0)};
    for (auto& j : junk) b.SendRawMessage(j);
    // One count for each junk message: an unknown type, a truncated one, an empty one and one a
    // single byte over the limit.
    ASSERT_TRUE(StepUntil([&] { return host.stats().malformedDropped >= 4; }));
    EXPECT_EQ(hostVarsOfA->number, 0);
    EXPECT_TRUE(log.has("does not own")) << "the peer is named in the log";
    EXPECT_TRUE(log.has("peer 2"));

    // A peer that keeps at it is disconnected; the others stay.
    Config::Set("net_max_malformed", "3");
    // The limit is lowered only now, so the junk above tests dropping and these five messages test
    // disconnecting. The two connections left are the host's own and A's.
    for (int i = 0; i < 5; ++i) b.SendRawMessage(std::vector<uint8_t>{77});
    ASSERT_TRUE(StepUntil([&] { return host.connectionCount() == 2; }));
    EXPECT_TRUE(StepUntil([&] { return b.mode() == NetMode::Offline; }));
    EXPECT_EQ(a.mode(), NetMode::Client);
}

TEST_F(Session, ALeavingClientFreesItsObjectsAndALostHostSendsClientsOffline) {
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    auto& a = Client(host, "ClientA");
    auto& b = Client(host, "ClientB");
    b.offlineScene = "";
    ASSERT_TRUE(StepUntil([&] { return a.spawned().size() == 3 && b.spawned().size() == 3; }));

    b.StopClient();
    // Waits for both sides: the host must forget the connection, and A must remove its copy of B's
    // player, going from three objects to two.
    ASSERT_TRUE(StepUntil([&] { return host.connectionCount() == 2 && a.spawned().size() == 2; }));
    EXPECT_EQ(host.spawned().size(), 2u);

    // The host goes: its client ends up offline without a copy left behind.
    a.offlineScene = "NetOffline";
    host.StopHost();
    ASSERT_TRUE(StepUntil([&] { return a.mode() == NetMode::Offline; }));
    // The scene name is read after one more step, the same order SetUp follows after LoadScene.
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "NetOffline");
}

TEST_F(Session, RemoteTransformsMoveSmoothly) {
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    auto& a = Client(host, "ClientA");
    ASSERT_TRUE(StepUntil([&] { return a.spawned().size() == 2; }));
    GameObject& hostCar = *host.playerFor(0);
    auto* remote = a.FindSpawned(hostCar.get<NetworkIdentity>()->netId);
    ASSERT_NE(remote, nullptr);

    // The host drives 10 m/s along x; the client's copy follows without jumps.
    float x = 0, lastSeen = 0, biggestStep = 0;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 150; ++frame) {
        // One frame at 60 per second covers 10/60 m, about 0.17 m, so the 150 frames take 2.5
        // seconds and end at 25 m.
        x += 10.0f / 60;
        hostCar.transform().setPosition({x, 0, 0});
        engine->Step();
        // Sleeping until a time counted from the start, not for a fixed span, keeps one late frame
        // from delaying all the later ones.
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frame + 1)));
        float seen = remote->transform().position().x;
        // The first 31 frames, about half a second, are left out while the copy gets moving.
        if (frame > 30) biggestStep = std::max(biggestStep, std::fabs(seen - lastSeen));
        lastSeen = seen;
    }
    // At 10 m/s, 3 m behind means 0.3 seconds behind. The next check requires the copy to trail
    // the car, not run ahead of it.
    EXPECT_GT(lastSeen, x - 3.0f) << "follows within a few tenths of a second";
    EXPECT_LT(lastSeen, x);
    EXPECT_LT(biggestStep, 0.6f) << "no snapping: a frame's step stays near 10/60 m";
}

TEST_F(Session, AnOwnerWhoseCarFliesToInfinityKeepsItsSlotAndItsCopiesTheLastGoodPlace) {
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    auto& a = Client(host, "ClientA");
    ASSERT_TRUE(StepUntil([&] { return a.spawned().size() == 2; }));
    GameObject& mine = *a.localPlayer();
    auto* copy = host.FindSpawned(mine.get<NetworkIdentity>()->netId);
    ASSERT_NE(copy, nullptr);
    mine.transform().setPosition({5, 0, 0});
    // The copy must have settled at 5 before the bad positions start, since that is the place it
    // is expected to keep.
    ASSERT_TRUE(StepUntil([&] { return std::fabs(copy->transform().position().x - 5) < 0.01f; }));

    // Well past the host's patience with malformed traffic: a sender that passed its broken
    // transforms on would be dropped.
    Config::Set("net_max_malformed", "3");
    LogCapture log;
    const float inf = std::numeric_limits<float>::infinity();
    // The last value is finite but far out, and it is expected to be held back like the other two.
    // Twenty steps with 5 ms pauses last at least 100 ms, so at 30 sends a second each value meets
    // about three sends.
    for (Vector3 broken : {Vector3{inf, 0, 0}, Vector3{std::nanf(""), 0, 0}, Vector3{2e6f, 0, 0}}) {
        mine.transform().setPosition(broken);
        for (int i = 0; i < 20; ++i) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(host.connectionCount(), 2u);
    // Zero here shows that the sender held the positions back itself; the host never had to reject
    // one.
    EXPECT_EQ(host.stats().malformedDropped, 0u);
    EXPECT_NEAR(copy->transform().position().x, 5, 0.01f);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](auto& l) { return l.find("transform: not finite") != std::string::npos; }),
              1)
        << "warned once, not every send";

    // Once the car is back in the world it is followed again.
    mine.transform().setPosition({7, 0, 0});
    EXPECT_TRUE(StepUntil([&] { return std::fabs(copy->transform().position().x - 7) < 0.01f; }));
}

TEST_F(Session, ThroughADelayingLossyRelayStateArrivesWholeAndCarsStaySmooth) {
    // Raised from the fixture's 1000 ms, because lost and delayed datagrams make longer silences
    // normal here.
    Config::Set("net_timeout_ms", "5000");
    auto& host = Manager("Host");
    ASSERT_TRUE(host.StartHost());
    // 100 ms each way with 20 ms of jitter, 5 % of datagrams lost.
    test::NetRelay relay(host.boundPort());
    // Does not use Client(), which would connect straight to the host's port and bypass the relay.
    auto& a = Manager("ClientA");
    a.port = relay.port();
    ASSERT_TRUE(a.StartClient());
    ASSERT_TRUE(StepUntil([&] { return a.spawned().size() == 2; }, 15));

    // Reliable traffic still arrives complete and in order.
    auto* aVars = a.localPlayer()->get<TestVars>();
    for (int i = 1; i <= 20; ++i) {
        NetWriter args;
        args.WriteInt32(i);
        aVars->SendCommand("CmdNumber", args);
    }
    ASSERT_TRUE(StepUntil([&] { return aVars->rpcs == 20; }, 15));
    // The values were sent in rising order, so ending on 20 after exactly 20 calls shows that none
    // was lost, repeated or swapped at the end.
    EXPECT_EQ(aVars->number, 20);
    EXPECT_EQ(host.playerFor(1)->get<TestVars>()->number, 20);

    GameObject& hostCar = *host.playerFor(0);
    auto* remote = a.FindSpawned(hostCar.get<NetworkIdentity>()->netId);
    ASSERT_NE(remote, nullptr);
    float x = 0, lastSeen = remote->transform().position().x, biggestStep = 0;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 180; ++frame) {
        x += 10.0f / 60;
        hostCar.transform().setPosition({x, 0, 0});
        engine->Step();
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frame + 1)));
        float seen = remote->transform().position().x;
        // Skips the first 61 frames, about a second, twice as long as in the test without the
        // relay.
        if (frame > 60) biggestStep = std::max(biggestStep, std::fabs(seen - lastSeen));
        lastSeen = seen;
    }
    // Without a single dropped datagram the run would say nothing about loss.
    EXPECT_GT(relay.dropped(), 0);
    // 4 m is 0.4 seconds at this speed, of which the relay's delay alone takes about 0.1, or 1 m.
    EXPECT_GT(lastSeen, x - 4.0f) << "follows within the delay and the blending";
    EXPECT_LT(biggestStep, 0.8f) << "no snapping: a frame's step stays near 10/60 m";
}

TEST_F(Session, DiscoveryFindsTheRoomOnLoopbackAndMergesRepeats) {
    Config::Set("net_discovery_broadcast", "127.0.0.1,127.0.0.1");
    // A port unlikely to be taken, unique to this process.
    Config::Set("net_discovery_port", std::to_string(40000 + (::getpid() % 20000)));
    auto& g = SceneManager::GetActiveScene()->add("Discovery");
    auto& server = g.add<NetworkDiscovery>();
    auto& search = g.add<NetworkDiscovery>();
    ASSERT_TRUE(server.AdvertiseServer("اتاق", 7788));
    server.SetRoomCounts(3, 8);
    int answers = 0;
    search.OnServerFound = [&](const DiscoveredRoom&) { ++answers; };
    ASSERT_TRUE(search.StartDiscovery());
    ASSERT_TRUE(StepUntil([&] { return answers >= 2; }));
    ASSERT_EQ(search.discoveredServers.size(), 1u);
    EXPECT_EQ(search.discoveredServers[0].address, "127.0.0.1");
    EXPECT_EQ(search.discoveredServers[0].port, 7788);
    EXPECT_EQ(search.discoveredServers[0].roomName, "اتاق");
    EXPECT_EQ(search.discoveredServers[0].players, 3);
    EXPECT_EQ(search.discoveredServers[0].places, 8);
    EXPECT_GE(search.discoveredServers[0].roundTripMs, 0);
    EXPECT_LT(search.discoveredServers[0].roundTripMs, 1000);
    EXPECT_EQ(NetworkDiscovery::BroadcastTargets(), (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
}

TEST_F(Session, DiscoveryAsksEachTargetOnItsOwnPortAndHostsKnownByAddress) {
    // Two rooms on one machine, each answering on a port of its own.
    int base = 40000 + (::getpid() % 20000);
    Config::Set("net_discovery_port", std::to_string(base + 1));
    Config::Set("net_discovery_broadcast", "127.0.0.1:" + std::to_string(base + 2));
    auto& g = SceneManager::GetActiveScene()->add("Discovery");
    auto& near = g.add<NetworkDiscovery>();
    ASSERT_TRUE(near.AdvertiseServer("near", 7001));
    Config::Set("net_discovery_port", std::to_string(base + 2));
    auto& far = g.add<NetworkDiscovery>();
    ASSERT_TRUE(far.AdvertiseServer("far", 7002));
    Config::Set("net_discovery_port", std::to_string(base + 1));
    auto& search = g.add<NetworkDiscovery>();
    // "near" is asked only because its address is known.
    search.SetDirectTargets({"127.0.0.1"});
    ASSERT_TRUE(search.StartDiscovery());
    ASSERT_TRUE(StepUntil([&] { return search.discoveredServers.size() == 2; }));
    std::set<std::string> names;
    for (auto& r : search.discoveredServers) names.insert(r.roomName);
    EXPECT_EQ(names, (std::set<std::string>{"near", "far"}));
}

// --- the transport between processes ---

// Polls each transport until `done` or `seconds` of real time.
bool PumpUntil(std::initializer_list<Transport*> sides,
               const std::function<bool(Transport&, TransportEvent&)>& seen, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (Transport* t : sides) {
            TransportEvent ev;
            while (t->Poll(ev))
                if (seen(*t, ev)) return true;
            t->Flush();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(EnetTransport, AHandshakeThatNeverFinishesGivesItsSlotBackSoon) {
    auto server = MakeEnetTransport(1000, 300);
    ASSERT_TRUE(server->Listen(0, 1));
    // Starts a handshake on the only slot and never answers again.
    auto halfOpen = MakeEnetTransport(1000, 300);
    ASSERT_TRUE(halfOpen->Connect("127.0.0.1", server->boundPort()));
    TransportEvent ev;
    halfOpen->Poll(ev);
    halfOpen->Flush();
    PumpUntil(
        {server.get()}, [](Transport&, TransportEvent&) { return false; }, 0.1);

    // ENet alone would hold the slot for half a minute; a player gets it within a second or two.
    LogCapture log;
    auto player = MakeEnetTransport(5000, 300);
    ASSERT_TRUE(player->Connect("127.0.0.1", server->boundPort()));
    bool connected = PumpUntil(
        {server.get(), player.get()},
        [&](Transport& t, TransportEvent& e) {
            return &t == player.get() && e.kind == TransportEvent::Kind::Connected;
        },
        4);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(log.has("Dropped an unfinished handshake from 127.0.0.1"));
}

TEST(EnetTransport, AMessageOverTheLimitIsRefusedBeforeItIsPutTogether) {
    auto server = MakeEnetTransport(2000, 2000);
    ASSERT_TRUE(server->Listen(0, 2));
    auto client = MakeEnetTransport(2000, 2000);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->boundPort()));
    ASSERT_TRUE(PumpUntil(
        {server.get(), client.get()},
        [](Transport& t, TransportEvent& e) {
            return e.kind == TransportEvent::Kind::Connected && t.boundPort() != 0;
        },
        3));
    size_t largest = 0;
    auto received = [&](Transport& t, TransportEvent& e) {
        if (e.kind == TransportEvent::Kind::Received) largest = std::max(largest, e.bytes.size());
        return false;
    };
    // Up to the game's limit a message arrives whole, in many datagrams.
    std::vector<uint8_t> fits(kMaxNetMessage, 7);
    client->Send(Transport::kServerPeer, fits, NetChannel::Reliable);
    PumpUntil({server.get(), client.get()}, received, 1);
    EXPECT_EQ(largest, kMaxNetMessage);
    largest = 0;
    std::vector<uint8_t> tooLong(4 * kMaxNetMessage, 7);
    client->Send(Transport::kServerPeer, tooLong, NetChannel::Reliable);
    PumpUntil({server.get(), client.get()}, received, 1.5);
    EXPECT_EQ(largest, 0u);
}

TEST(NetDiscoveryTargets, WithoutASettingTheSearchAlsoUsesTheLimitedBroadcast) {
    // This test does not use the Session fixture, so it clears the setting itself instead of
    // relying on a reset.
    Config::Unset("net_discovery_broadcast");
    auto t = NetworkDiscovery::BroadcastTargets();
    // Stops the test on an empty list, since the next line reads the first element.
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], "255.255.255.255");
}

}  // namespace
