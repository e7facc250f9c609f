// Finding, filling and guarding rooms with real `kavrel` processes on loopback: two hosts in
// one client's room list, a full room that refuses a player with a message, squatters,
// half-open handshakes and a flooder dropped while real players join and stay, and a dedicated
// host published on a local kavrel-server that a client lists, joins and plays in.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/NetWire.hpp"
#include "platform/net/Transport.hpp"
#include "platform/net/detail/Session.hpp"
#include "tests/app/NetProcess.hpp"
#include "tests/server/ServerHarness.hpp"

using namespace kavrel;
using test::NetProcess;

namespace {

// Connections made straight over the game's transport by the test itself, kept alive by a
// thread of their own: squatters that never join, half-open handshakes that are never
// finished, and a peer that floods the host.
class RawPeers {
  public:
    ~RawPeers() {
        stop_ = true;
        if (pump_.joinable()) pump_.join();
    }
    // Connected and kept alive, never saying anything.
    void Squat(int port, int n) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < n; ++i) {
            auto t = MakeEnetTransport(5000);
            if (t->Connect("127.0.0.1", port)) live_.push_back({std::move(t)});
        }
        Start();
    }
    // The first datagram of a handshake, then silence.
    void HalfOpen(int port, int n) {
        for (int i = 0; i < n; ++i) {
            auto t = MakeEnetTransport(60000);
            if (!t->Connect("127.0.0.1", port)) continue;
            TransportEvent ev;
            t->Poll(ev);
            t->Flush();
            silent_.push_back(std::move(t));
        }
    }
    // Connected, then `messages` well-formed messages at once.
    void Flood(int port, int messages) {
        std::lock_guard lock(mutex_);
        auto t = MakeEnetTransport(5000);
        if (!t->Connect("127.0.0.1", port)) return;
        live_.push_back({std::move(t), messages});
        Start();
    }
    int connected() const { return connected_; }
    int dropped() const { return dropped_; }
    std::vector<NetLeaveReason> reasons() {
        std::lock_guard lock(mutex_);
        return reasons_;
    }

  private:
    struct Live {
        std::unique_ptr<Transport> t;
        int flood = 0;
        bool up = false;
    };
    void Start() {
        if (pump_.joinable()) return;
        pump_ = std::thread([this] {
            while (!stop_) {
                {
                    std::lock_guard lock(mutex_);
                    for (Live& l : live_) {
                        TransportEvent ev;
                        while (l.t->Poll(ev)) {
                            if (ev.kind == TransportEvent::Kind::Connected) {
                                l.up = true;
                                ++connected_;
                            } else if (ev.kind == TransportEvent::Kind::Disconnected) {
                                l.up = false;
                                ++dropped_;
                                reasons_.push_back(ev.reason);
                            }
                        }
                        if (l.up && l.flood > 0) {
                            // "Add my player" before the room flow has seen it ready: handled and ignored.
                            NetWriter w;
                            w.WriteUInt32(kAddPlayer);
                            for (; l.flood > 0; --l.flood)
                                l.t->Send(Transport::kServerPeer, w.data(), NetChannel::Reliable);
                        }
                        l.t->Flush();
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    std::mutex mutex_;
    std::vector<Live> live_;
    std::vector<std::unique_ptr<Transport>> silent_;
    std::vector<NetLeaveReason> reasons_;
    std::thread pump_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connected_{0}, dropped_{0};
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the studio's service lists: the entries with this room name.
std::vector<nlohmann::json> Listed(test::ServerProcess& service, const std::string& name) {
    auto client = service.NewClient();
    test::Reply r = client->PostRaw("/kavrel/rooms.php", "apiKey=" + service.apiKey() + "&action=list",
                                    "application/x-www-form-urlencoded");
    std::vector<nlohmann::json> out;
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_object() && j["rooms"].is_array())
        for (auto& room : j["rooms"])
            if (room.value("name", "") == name) out.push_back(room);
    return out;
}

// Steps nothing: waits until `done` or `seconds` pass, and says how long it took.
double WaitFor(const std::function<bool()>& done, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (took > seconds) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RoomListFlow : public test::RoomProcessTest {
  protected:
    RoomListFlow() : RoomProcessTest("room-list") {}
    void TearDown() override {
        procs.clear();
        RemoveDirUnlessFailed();
    }
    NetProcess& Start(const std::string& name, std::vector<std::string> extra) {
        procs[name] = std::make_unique<NetProcess>(Args(name, std::move(extra)), dir + "/" + name + ".log");
        return *procs[name];
    }
    NetProcess& Player(const std::string& name, std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--script", "-"});
        NetProcess& p = Start(name, extra);
        EXPECT_EQ(p.Ask("setting string GameServicePlayerName " + name), "ok " + name);
        EXPECT_EQ(p.Ask("lobby"), "ok");
        EXPECT_EQ(p.Ask("until-scene Lobby 20"), "Lobby");
        EXPECT_EQ(p.Ask("frames 2"), "ok");
        return p;
    }
    // Types the address and presses its join button.
    static void JoinByAddress(NetProcess& p, int port) {
        EXPECT_EQ(p.Ask("input AddressInput 127.0.0.1:" + std::to_string(port)).rfind("ok", 0), 0u);
        EXPECT_EQ(p.Ask("press JoinAddressButton"), "pressed");
    }
    // Steps until the host's log says `line` `n` times.
    static bool LogSays(NetProcess& p, const std::string& line, size_t n, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Count(p.Log(), line) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The `rooms` entry whose text has `part`, and its row number; -1 for none.
    static int RowOf(const std::string& rooms, const std::string& part, std::string* entry = nullptr) {
        std::stringstream ss(rooms);
        std::string e;
        for (int i = 0; std::getline(ss, e, '|'); ++i)
            if (e.find(part) != std::string::npos) {
                if (entry) *entry = e;
                return i;
            }
        return -1;
    }

    std::map<std::string, std::unique_ptr<NetProcess>> procs;
};

TEST_F(RoomListFlow, TwoHostsAndAClientTheListShowsBothRoomsWithNamesAddressesAndCounts) {
    const int portA = test::FreeUdpPort(), portB = test::FreeUdpPort();
    const int askA = test::FreeUdpPort(), askB = test::FreeUdpPort();
    Start("Alpha", {"--host", "--room", "Alpha", "--port", std::to_string(portA), "--set",
                    "net_discovery_port=" + std::to_string(askA)});
    NetProcess& beta =
        Player("Beta", {"--set", "net_room_name=Beta", "--set", "net_port=" + std::to_string(portB), "--set",
                        "net_discovery_port=" + std::to_string(askB)});
    EXPECT_EQ(beta.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(beta.Ask("until-scene RoomScene 20"), "RoomScene");
    beta.Send("net-wait 15");  // the playing host keeps answering while the client looks

    NetProcess& client =
        Player("Client", {"--set", "net_discovery_broadcast=127.0.0.1:" + std::to_string(askA) +
                                       ",127.0.0.1:" + std::to_string(askB)});
    EXPECT_EQ(client.Ask("press FindRoomsButton"), "pressed");
    EXPECT_EQ(client.Ask("net-wait 2.5"), "ok");
    std::string rooms = client.Ask("rooms"), alpha, betaRow;
    int rowA = RowOf(rooms, "Alpha 127.0.0.1:" + std::to_string(portA) + " 0/8 lan", &alpha);
    int rowB = RowOf(rooms, "Beta 127.0.0.1:" + std::to_string(portB) + " 1/8 lan", &betaRow);
    EXPECT_GE(rowA, 0) << rooms;
    EXPECT_GE(rowB, 0) << rooms;
    EXPECT_EQ(Count(rooms, " | "), 1u) << "each room once: " << rooms;
    // Asked every second, so each host answered just now; loopback answers at once.
    for (const std::string& e : {alpha, betaRow}) {
        double age = 99;
        int rtt = -1;
        ASSERT_EQ(std::sscanf(e.c_str() + e.find("age="), "age=%lf rtt=%d", &age, &rtt), 2) << e;
        EXPECT_LT(age, 1.6) << e;
        EXPECT_GE(rtt, 0) << e;
        EXPECT_LT(rtt, 500) << e;
    }
    // The rows show what the list holds.
    std::string rowText = client.Ui("Room" + std::to_string(rowA));
    for (std::string want : {std::string("Alpha"), "127.0.0.1:" + std::to_string(portA), std::string("0/8"),
                             std::string("شبکه محلی"), std::string(" ms\"")})
        EXPECT_NE(rowText.find(want), std::string::npos) << want << "\n" << rowText;
    EXPECT_NE(client.Ui("Room" + std::to_string(rowB)).find("1/8"), std::string::npos);
    std::string shot = dir + "/room-list.png";
    EXPECT_EQ(client.Ask("shot " + shot), "ok");

    // Asked again by hand, the list starts afresh and fills again.
    EXPECT_EQ(client.Ask("press RefreshRoomsButton"), "pressed");
    EXPECT_EQ(client.Ask("rooms"), "none");
    EXPECT_EQ(client.Ask("net-wait 1.5"), "ok");
    rooms = client.Ask("rooms");
    EXPECT_EQ(Count(rooms, " lan"), 2u);
    // The rows come in the order the answers did.
    rowA = RowOf(rooms, "Alpha 127.0.0.1:" + std::to_string(portA));
    ASSERT_GE(rowA, 0) << rooms;

    // Joining from a row: Alpha's count goes up in the next answers.
    EXPECT_EQ(client.Ask("press Room" + std::to_string(rowA) + "/JoinButton"), "pressed");
    EXPECT_EQ(client.Ask("until-scene RoomScene 20"), "RoomScene");
    client.Send("net-wait 20");  // keeps its connection alive while another player looks
    NetProcess& other =
        Player("Other", {"--set", "net_discovery_broadcast=127.0.0.1:" + std::to_string(askA)});
    EXPECT_EQ(other.Ask("press FindRoomsButton"), "pressed");
    EXPECT_EQ(other.Ask("net-wait 2"), "ok");
    EXPECT_GE(RowOf(other.Ask("rooms"), "Alpha 127.0.0.1:" + std::to_string(portA) + " 1/8 lan"), 0);
    EXPECT_EQ(beta.Answer(), "ok");

    // A room on a port that is taken is not made, and the player hears why.
    NetProcess& clash = Player("Clash", {"--set", "net_port=" + std::to_string(portA)});
    EXPECT_EQ(clash.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(clash.Ask("frames 3"), "ok");
    EXPECT_EQ(clash.Ask("scene"), "Lobby");
    std::string notice = clash.Ask("notice");
    EXPECT_NE(notice.find("برنامه دیگری درگاه را گرفته است: " + std::to_string(portA)), std::string::npos)
        << notice;
}

TEST_F(RoomListFlow, ANinthPlayerIsRefusedWithAMessageOnEveryKindOfHost) {
    for (bool dedicated : {true, false}) {
        SCOPED_TRACE(dedicated ? "dedicated host" : "playing host");
        const int port = test::FreeUdpPort();
        procs.clear();
        std::vector<std::string> slow = {"--set", "net_join_timeout_ms=120000", "--set",
                                         "net_port=" + std::to_string(port)};
        int places = 8;
        if (dedicated) {
            std::vector<std::string> a = {"--host"};
            a.insert(a.end(), slow.begin(), slow.end());
            Start("Host", a);
        } else {
            NetProcess& host = Player("Host", slow);
            EXPECT_EQ(host.Ask("press CreateRoomButton"), "pressed");
            EXPECT_EQ(host.Ask("until-scene RoomScene 20"), "RoomScene");
            host.Send("net-wait 12");
            --places;  // the host's own player has one
        }
        NetProcess& first = Player("First");
        JoinByAddress(first, port);
        EXPECT_EQ(first.Ask("until-scene RoomScene 20"), "RoomScene");
        first.Send("net-wait 10");
        // The rest of the places, taken by connections that never join.
        RawPeers raw;
        raw.Squat(port, places - 1);
        for (int i = 0; i < 200 && raw.connected() < places - 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(raw.connected(), places - 1);

        NetProcess& ninth = Player("Ninth");
        JoinByAddress(ninth, port);
        EXPECT_EQ(ninth.Ask("net-wait 2"), "ok");
        EXPECT_EQ(ninth.Ask("scene"), "Lobby");
        std::string notice = ninth.Ask("notice");
        EXPECT_NE(notice.find("این اتاق پر است."), std::string::npos) << notice;
        // The way on: the notice's button opens the room list.
        EXPECT_NE(ninth.Ui("NetNoticeButton").find("پیدا کردن اتاق"), std::string::npos);
        EXPECT_EQ(ninth.Ask("press NetNoticeButton"), "pressed");
        EXPECT_EQ(ninth.Ask("frames 2"), "ok");
        EXPECT_EQ(ninth.Ask("notice"), "none");
        EXPECT_NE(ninth.Ask("rooms"), "closed");
        EXPECT_EQ(raw.dropped(), 0);
        EXPECT_EQ(first.Answer(40), "ok");
        EXPECT_EQ(first.Ask("scene"), "RoomScene");
    }
}

TEST_F(RoomListFlow, SquattersHalfOpenHandshakesAndAFlooderAreDroppedWhileRealPlayersJoinAndStay) {
    NetProcess& host = Start("Host", {"--host", "--set", "net_join_timeout_ms=3000"});
    ASSERT_TRUE(LogSays(host, "Dedicated host: room", 1, 20));
    RawPeers raw;
    raw.Squat(gamePort, 8);
    raw.HalfOpen(gamePort, 8);
    ASSERT_TRUE(LogSays(host, " joined (127.0.0.1", 8, 10));

    // Every place taken: a player who comes now hears so and may try again.
    NetProcess& ana = Player("Ana");
    JoinByAddress(ana, gamePort);
    EXPECT_EQ(ana.Ask("net-wait 1.5"), "ok");
    EXPECT_NE(ana.Ask("notice").find("این اتاق پر است."), std::string::npos);

    // Within the time limits both kinds are gone, and the places are the players' again.
    EXPECT_TRUE(LogSays(host, "it never joined the room", 8, 8)) << host.Log();
    EXPECT_TRUE(LogSays(host, "Dropped an unfinished handshake", 8, 8)) << host.Log();
    EXPECT_GE(WaitFor([&] { return raw.dropped() == 8; }, 3), 0);
    for (NetLeaveReason r : raw.reasons()) EXPECT_EQ(r, NetLeaveReason::TooSlow);

    // The notice's way on is the room list; this player closes it and types the address again.
    EXPECT_EQ(ana.Ask("press NetNoticeButton"), "pressed");
    EXPECT_EQ(ana.Ask("press CloseRoomsButton"), "pressed");
    JoinByAddress(ana, gamePort);
    EXPECT_EQ(ana.Ask("until-scene RoomScene 20"), "RoomScene");
    ana.Send("until-net slots 2 30");
    NetProcess& bahar = Player("Bahar");
    JoinByAddress(bahar, gamePort);
    EXPECT_EQ(bahar.Ask("until-net slots 2 20"), "ok");
    EXPECT_EQ(ana.Answer(), "ok");

    // A peer that sends thousands of messages at once is dropped; the players stay.
    ana.Send("net-wait 4");
    bahar.Send("net-wait 4");
    raw.Flood(gamePort, 5000);
    EXPECT_TRUE(LogSays(host, "too many messages", 1, 6)) << host.Log();
    EXPECT_EQ(ana.Answer(), "ok");
    EXPECT_EQ(bahar.Answer(), "ok");
    auto reasons = raw.reasons();
    ASSERT_EQ(reasons.size(), 9u);
    EXPECT_EQ(reasons.back(), NetLeaveReason::Flooding);
    for (NetProcess* p : {&ana, &bahar}) {
        EXPECT_EQ(p->Ask("scene"), "RoomScene");
        EXPECT_EQ(p->Ask("net").rfind("client ", 0), 0u);
        EXPECT_EQ(p->Ask("slots").find("Ana:"), 2u);
    }
    // And they play: both ready, the dedicated host starts.
    ana.Send("ready on");
    EXPECT_EQ(ana.Answer(), "ok");
    ana.Send("until-scene MultiPlayer 30");
    EXPECT_EQ(bahar.Ask("ready on"), "ok");
    EXPECT_EQ(bahar.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(ana.Answer(), "MultiPlayer");

    // One who joins now goes straight to the city, and is told so there.
    NetProcess& late = Player("Late");
    JoinByAddress(late, gamePort);
    EXPECT_EQ(late.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(late.Ask("frames 2"), "ok");
    EXPECT_NE(late.Ask("notice").find("بازی این اتاق شروع شده است"), std::string::npos);
}

TEST_F(RoomListFlow, ADedicatedHostOnTheStudioServiceIsListedJoinedAndPlayedAndLeavesTheListWhenItStops) {
    test::ServerProcess service(
        {{"KAVREL_SERVER_ROOMS_TTL_SECONDS", "3"}, {"KAVREL_SERVER_ROOMS_REFRESH_SECONDS", "1"}});
    const std::vector<std::string> useService = {"--set", "room_service_url=" + service.BaseUrl(),
                                                 "--set", "api_key=" + service.apiKey(),
                                                 "--set", "ca_file=" + test::TestCerts::Get().ca.string()};
    auto with = [&](std::vector<std::string> a) {
        a.insert(a.end(), useService.begin(), useService.end());
        return a;
    };
    NetProcess& host = Start("Public", with({"--host", "--room", "Public", "--set", "net_public=true"}));
    ASSERT_TRUE(LogSays(host, "Room published on the room service", 1, 20)) << host.Log();
    ASSERT_EQ(Listed(service, "Public").size(), 1u);

    // Nobody but its host can change its entry.
    std::string id = Listed(service, "Public")[0]["id"];
    auto forger = service.NewClient();
    test::Reply forged = forger->PostRaw("/kavrel/rooms.php",
                                         "apiKey=" + service.apiKey() + "&action=refresh&id=" + id +
                                             "&token=" + std::string(48, 'f') + "&players=8&places=8",
                                         "application/x-www-form-urlencoded");
    EXPECT_EQ(forged.status, 403);
    forged = forger->PostRaw(
        "/kavrel/rooms.php",
        "apiKey=" + service.apiKey() + "&action=remove&id=" + id + "&token=" + std::string(48, 'f'),
        "application/x-www-form-urlencoded");
    EXPECT_EQ(forged.status, 403);
    ASSERT_EQ(Listed(service, "Public").size(), 1u);
    EXPECT_EQ(Listed(service, "Public")[0]["players"], 0);

    // The local network finds nothing here: the room comes from the service, and its host is
    // asked directly, which measures the round trip.
    NetProcess& client =
        Player("Client",
               with({"--set", "net_discovery_broadcast=127.0.0.1:" + std::to_string(test::FreeUdpPort())}));
    EXPECT_EQ(client.Ask("press FindRoomsButton"), "pressed");
    EXPECT_EQ(client.Ask("net-wait 2.5"), "ok");
    std::string rooms = client.Ask("rooms"), entry;
    int row = RowOf(rooms, "Public 127.0.0.1:" + std::to_string(gamePort) + " 0/8 public", &entry);
    ASSERT_GE(row, 0) << rooms;
    int rtt = -1;
    double age = 99;
    ASSERT_EQ(std::sscanf(entry.c_str() + entry.find("age="), "age=%lf rtt=%d", &age, &rtt), 2) << entry;
    EXPECT_GE(rtt, 0);
    EXPECT_LT(age, 2.5);
    EXPECT_NE(client.Ui("Room" + std::to_string(row)).find("اینترنت"), std::string::npos);

    // Joined from the list and played.
    EXPECT_EQ(client.Ask("press Room" + std::to_string(row) + "/JoinButton"), "pressed");
    EXPECT_EQ(client.Ask("until-scene RoomScene 20"), "RoomScene");
    EXPECT_EQ(client.Ask("until-net slots 1 20"), "ok");
    EXPECT_EQ(client.Ask("ready on"), "ok");
    EXPECT_EQ(client.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(client.Ask("until-net dressed 1 30"), "ok");
    auto x = [&] {
        std::string cars = client.Ask("cars");
        float px = 0, py = 0, pz = 0;
        std::sscanf(cars.c_str() + cars.find(" pos="), " pos=%f,%f,%f", &px, &py, &pz);
        return std::pair{px, pz};
    };
    auto before = x();
    EXPECT_EQ(client.Ask("axis throttle 1"), "ok");
    EXPECT_EQ(client.Ask("net-wait 2"), "ok");
    auto after = x();
    EXPECT_GT(std::hypot(after.first - before.first, after.second - before.second), 3.0f);
    // The host's refreshes carry its players.
    EXPECT_GE(WaitFor(
                  [&] {
                      auto l = Listed(service, "Public");
                      return l.size() == 1 && l[0]["players"] == 1;
                  },
                  3),
              0);

    // A stopped host takes its room off the list at once; one that dies leaves it within the
    // time the service gives an entry without a refresh.
    client.Send("until-scene Lobby 20");
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(client.Answer(), "Lobby");
    EXPECT_EQ(client.Ask("frames 2"), "ok");
    EXPECT_NE(client.Ask("notice").find("میزبان اتاق را بست."), std::string::npos);
    double gone = WaitFor([&] { return Listed(service, "Public").empty(); }, 1);
    EXPECT_GE(gone, 0) << "still listed a second after the host stopped";
    EXPECT_NE(host.Log().find("taken off the room service"), std::string::npos);

    NetProcess& crash = Start("Crash", with({"--host", "--room", "Crash", "--set", "net_public=true",
                                             "--port", std::to_string(test::FreeUdpPort()), "--set",
                                             "net_discovery_port=" + std::to_string(test::FreeUdpPort())}));
    ASSERT_TRUE(LogSays(crash, "Room published on the room service", 1, 20));
    crash.Signal(SIGKILL);
    EXPECT_GE(WaitFor([&] { return Listed(service, "Crash").empty(); }, 4.5), 0);

    // A playing host chooses to publish its room in the lobby, and takes it off when it leaves.
    NetProcess& playing = Player(
        "Playing", with({"--set", "net_room_name=Playing", "--port", std::to_string(test::FreeUdpPort())}));
    EXPECT_NE(playing.Ui("PublicRoomButton").find("اتاق عمومی: خاموش"), std::string::npos);
    EXPECT_EQ(playing.Ask("press PublicRoomButton"), "pressed");
    EXPECT_NE(playing.Ui("PublicRoomButton").find("اتاق عمومی: روشن"), std::string::npos);
    EXPECT_EQ(playing.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(playing.Ask("until-scene RoomScene 20"), "RoomScene");
    playing.Send("net-wait 3");
    EXPECT_GE(WaitFor(
                  [&] {
                      auto l = Listed(service, "Playing");
                      return l.size() == 1 && l[0]["players"] == 1;
                  },
                  3),
              0);
    EXPECT_EQ(playing.Answer(), "ok");
    EXPECT_EQ(playing.Ask("press ExitButton"), "pressed");
    playing.Send("net-wait 2");
    EXPECT_GE(WaitFor([&] { return Listed(service, "Playing").empty(); }, 2), 0);
    EXPECT_EQ(playing.Answer(), "ok");
}

}  // namespace
