// The cloud save as the player meets it: the save check in "FirstScene" and the saves after
// the car shop, against a real kavrel-server on loopback over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/Content.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/CloudSync.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SaveManager.hpp"
#include "playerdata/SaveSnapshot.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";

class CloudSaveLaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(KAVREL_BINARY_DIR "/server/kavrel-server"))
            << "build the kavrel-server target before these tests";
        Config::Reset();
        RegisterGameContent();
        server = std::make_unique<test::ServerProcess>();
        Config::Set("network", "on");
        Config::Set("service_url", server->BaseUrl());
        Config::Set("api_key", server->apiKey());
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        logId = Log::AddListener([this](LogType, const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override {
        Log::RemoveListener(logId);
        device.reset();
        Config::Reset();
        for (const std::string& dir : dirs) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }

    // A phone with its own data folder; every device here shares one identifier, as one
    // phone's reinstall or a restored backup would.
    std::string NewDevice() {
        device.reset();
        std::string dir = test::MakeTempDir("cloud");
        dirs.push_back(dir);
        test::WriteText(fs::path(dir) / "device-id", std::string(kDeviceId) + "\n");
        device = std::make_unique<test::TestEngine>(dir);
        return dir;
    }
    // The same phone started again.
    void Reopen(const std::string& dir) {
        device.reset();
        device = std::make_unique<test::TestEngine>(dir);
    }
    Engine& engine() { return **device; }

    // Steps frames until `done`; the 1 ms pause keeps game time near real time, as on a phone.
    bool StepUntil(const std::function<bool()>& done, double realSeconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            engine().Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool InScene(const std::string& name) { return SceneManager::ActiveSceneName() == name; }
    bool ErrorPanelShown() {
        GameObject* p = FindObject("ErrorPanel", true);
        return p && p->activeInHierarchy();
    }
    // The launch: "FirstScene" until the garage's loading scene opens or the error panel shows.
    void Launch() {
        SceneManager::LoadScene("FirstScene");
        engine().Step();
        ASSERT_TRUE(StepUntil([&] { return InScene("LoadGarage") || ErrorPanelShown(); }));
    }
    void Press(const std::string& button) {
        GameObject* b = FindObject("ErrorPanel", true)->findChild(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->get<Button>()->Press().ok()) << button;
    }
    int Logged(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // From here on the device reaches the service through a relay that counts its requests as
    // they arrive. The service's own log cannot be counted: it writes a request's line only
    // after the answer has left, so the device may already be past it.
    void CountRequests() {
        const auto& certs = test::TestCerts::Get();
        relay = std::make_unique<test::LoopbackServer>(
            [this](const test::SeenRequest& r) {
                auto reply = server->NewClient()->PostRaw(CloudSync::kPath, r.body, r.header("Content-Type"));
                return test::Answer{.status = static_cast<int>(reply.status), .body = reply.body};
            },
            certs.cert.string(), certs.key.string());
        Config::Set("service_url", relay->url());
    }
    // Cloud-save requests the device sent since CountRequests.
    int ServiceRequests() const {
        auto seen = relay->requests();
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [](const test::SeenRequest& r) {
            return r.target.find(CloudSync::kPath) != std::string::npos;
        }));
    }
    // The service's copy for this device, newer than `version`, or empty.
    std::string ServiceCopy(int version = 0) {
        auto client = server->NewClient();
        auto r = client->Post(CloudSync::kPath, {{"apiKey", server->apiKey()},
                                                 {"getFile", "kavrelData.txt"},
                                                 {"user", kDeviceId},
                                                 {"nickname", "Kavrel_Player"},
                                                 {"timestamp", std::to_string(version)}});
        EXPECT_EQ(r.status, 200) << r.error;
        return r.body;
    }

    // The service's copy stored directly, as another phone of this player would have.
    void StoreOnService(int version, int coins) {
        MyGameData d;
        d.Coins = coins;
        d.Diamonds = 10;
        d.VersionSave = version;
        auto client = server->NewClient();
        auto r = client->Post(CloudSync::kPath, {{"apiKey", server->apiKey()},
                                                 {"putFile", "kavrelData.txt"},
                                                 {"timestamp", std::to_string(version)},
                                                 {"user", kDeviceId},
                                                 {"nickname", "Kavrel_Player"},
                                                 {"data", SnapshotToJson(d), true}});
        ASSERT_EQ(r.status, 200) << r.error;
        ASSERT_EQ(r.body, "");
    }
    // Saves during play, past the launch save's pause, until the version moves or time runs out.
    void SaveInGame() {
        engine().StepSeconds(31);
        ASSERT_FALSE(InScene("FirstScene"));
        int sends = Logged("SendData");
        int results = Logged("New Data is Set") + Logged("Data sync Error");
        SaveManager::instance->CallSave();
        ASSERT_TRUE(
            StepUntil([&] { return Logged("New Data is Set") + Logged("Data sync Error") > results; }));
        ASSERT_EQ(Logged("SendData"), sends + 1);
    }

    std::vector<std::string> dirs;
    std::unique_ptr<test::ServerProcess> server;
    std::unique_ptr<test::LoopbackServer> relay;  // after the server it relays to
    std::unique_ptr<test::TestEngine> device;
    std::vector<std::string> lines;
    int logId = 0;
};

TEST_F(CloudSaveLaunchTest, FirstLaunchStoresVersionOneAndRestoresIt) {
    NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 1);
    EXPECT_EQ(SaveManager::instance->versionData, 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 5000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 10);
    EXPECT_EQ(Logged("SendData"), 1);
    EXPECT_EQ(Logged("New Data is Set"), 1);
    EXPECT_EQ(Logged("Saved47"), 1);
    EXPECT_FALSE(fs::exists(fs::path(device->dir()) / "kavrelData.txt"));
    EXPECT_FALSE(FindObject("loadingIcon", true)->activeSelf());
    // The save manager stays through every scene; its progress text must not.
    EXPECT_EQ(FindObject("loadingText", true)->get<Text>()->text, "");

    MyGameData stored = SnapshotFromJson(ServiceCopy());
    EXPECT_EQ(stored.VersionSave, 1);
    EXPECT_EQ(stored.Coins, 5000);
    EXPECT_EQ(stored.Diamonds, 10);
    ASSERT_TRUE(stored.CarsData);
    EXPECT_EQ(stored.CarsData->size(), 47u);
}

TEST_F(CloudSaveLaunchTest, OlderDeviceReceivesTheServicesCopy) {
    // The phone that got far: version 3 on the service.
    NewDevice();
    PlayerStore::SetInt(Keys::VersionData, 2);
    PlayerStore::SetInt(Keys::Coins, 987654);
    PlayerStore::SetInt(Keys::Diamonds, 321);
    PlayerStore::SetInt(Keys::YourCars(5), 1);
    PlayerStore::SetInt(Keys::RimCar(5), 7);
    PlayerStore::SetBool(Keys::CarRingBuyed(5, 7), true);
    PlayerStore::SetString(Keys::IranPelak(5), "۱۲ب۳۴۵۶۷");
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    ASSERT_EQ(PlayerStore::GetInt(Keys::VersionData), 3);

    // The other one, still at the start of the game.
    NewDevice();
    PlayerStore::SetInt(Keys::Coins, 150);
    PlayerStore::SetInt(Keys::YourCars(2), 1);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 3);
    EXPECT_EQ(SaveManager::instance->versionData, 3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 987654);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 321);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(5)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(2)), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(5)), 7);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(5, 7)));
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(5)), "۱۲ب۳۴۵۶۷");
    // Its own progress was not uploaded over the newer copy.
    EXPECT_EQ(SnapshotFromJson(ServiceCopy()).Coins, 987654);
}

TEST_F(CloudSaveLaunchTest, TwoSavesWithinThirtySecondsSendOne) {
    CountRequests();
    NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    int afterLaunch = ServiceRequests();
    EXPECT_EQ(afterLaunch, 2);  // fetch, store

    // Leaving the shop right after launch falls in the launch save's pause.
    SaveManager::instance->CallSave();
    engine().StepSeconds(1);
    EXPECT_EQ(Logged("SendData"), 1);

    engine().StepSeconds(30);
    PlayerStore::SetInt(Keys::Coins, 4200);  // bought something
    SaveManager::instance->CallSave();
    ASSERT_TRUE(StepUntil([&] { return PlayerStore::GetInt(Keys::VersionData) == 2; }));
    engine().StepSeconds(5);
    SaveManager::instance->CallSave();  // leaving the shop again, 5 s later
    engine().StepSeconds(2);
    EXPECT_EQ(Logged("SendData"), 2);
    EXPECT_EQ(ServiceRequests(), afterLaunch + 2);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 2);
    EXPECT_EQ(SnapshotFromJson(ServiceCopy()).Coins, 4200);

    // Past the pause a save goes out again.
    engine().StepSeconds(25);
    SaveManager::instance->CallSave();
    ASSERT_TRUE(StepUntil([&] { return PlayerStore::GetInt(Keys::VersionData) == 3; }));
    EXPECT_EQ(Logged("SendData"), 3);
}

TEST_F(CloudSaveLaunchTest, OutsideTheFirstSceneAResultOnlyAdvancesTheVersion) {
    NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    engine().StepSeconds(31);
    int coins = PlayerStore::GetInt(Keys::Coins);
    int restores = Logged("Saved47");
    ASSERT_FALSE(InScene("FirstScene"));

    // A save from the shop runs over the garage: no progress figure may show there.
    Text* progress = FindObject("loadingText", true)->get<Text>();
    SaveManager::instance->CallSave();
    bool progressShown = false;
    ASSERT_TRUE(StepUntil([&] {
        progressShown |= !progress->text.empty();
        return PlayerStore::GetInt(Keys::VersionData) == 2;
    }));
    engine().StepFrames(120);
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(progress->text, "");
    EXPECT_EQ(Logged("Saved47"), restores);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), coins);
}

TEST_F(CloudSaveLaunchTest, FailedLaunchOffersRetryEnterAndSupport) {
    NewDevice();
    PlayerStore::SetInt(Keys::VersionData, 4);
    PlayerStore::SetInt(Keys::Coins, 777);
    Config::Set("api_key", "not-the-key");  // the service refuses us
    Config::Set("telegram_support_url", "https://t.me/kavrel_support");
    Launch();
    ASSERT_TRUE(ErrorPanelShown());
    EXPECT_TRUE(InScene("FirstScene"));
    EXPECT_EQ(Logged("Data sync Error"), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 4);

    SystemServices::ClearRecords();
    Press("TelegramSupport");
    EXPECT_EQ(SystemServices::openedUrls(), std::vector<std::string>{"https://t.me/kavrel_support"});

    // A retry that fails again brings the panel back.
    Press("TrySync");
    EXPECT_FALSE(ErrorPanelShown());
    ASSERT_TRUE(StepUntil([&] { return ErrorPanelShown(); }));
    EXPECT_EQ(Logged("Data sync Error"), 2);

    // Entering with the local data drops the pending version.
    Press("EnterGame");
    EXPECT_FALSE(ErrorPanelShown());
    engine().Step();
    EXPECT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 4);
    EXPECT_EQ(SaveManager::instance->versionData, 4);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 777);
    EXPECT_EQ(ServiceCopy(), "");
}

TEST_F(CloudSaveLaunchTest, RetryWithTheServiceBackSyncsThePendingVersion) {
    NewDevice();
    PlayerStore::SetInt(Keys::VersionData, 4);
    PlayerStore::SetInt(Keys::Coins, 777);
    Config::Set("api_key", "not-the-key");
    Launch();
    ASSERT_TRUE(ErrorPanelShown());

    Config::Set("api_key", server->apiKey());
    Press("TrySync");
    ASSERT_TRUE(StepUntil([&] { return InScene("LoadGarage"); }));
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 5);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 777);
    MyGameData stored = SnapshotFromJson(ServiceCopy());
    EXPECT_EQ(stored.VersionSave, 5);
    EXPECT_EQ(stored.Coins, 777);
}

// A device whose own copy is already on the service at the version it proposes: before, the
// fetch answered "not newer" and the store was refused as "not newer", at every launch.
TEST_F(CloudSaveLaunchTest, AFreshStoreReceivesTheServicesCopyAtItsOwnVersion) {
    CountRequests();
    NewDevice();
    PlayerStore::SetInt(Keys::Coins, 4321);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    ASSERT_EQ(SnapshotFromJson(ServiceCopy()).VersionSave, 1);

    // Reinstalled with the identifier kept: a fresh store proposes version 1 too.
    int requests = ServiceRequests();
    NewDevice();
    SceneManager::LoadScene("FirstScene");
    engine().Step();
    // The version moves only once every car is written.
    ASSERT_TRUE(StepUntil([&] {
        GameObject* t = FindObject("loadingText", true);
        return t && t->get<Text>()->text.starts_with("دریافت اطلاعات 2");
    }));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::VersionData));
    ASSERT_TRUE(StepUntil([&] { return InScene("LoadGarage") || ErrorPanelShown(); }));
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 4321);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 1);
    EXPECT_EQ(ServiceRequests(), requests + 1);  // the fetch only
}

// A save damaged while the phone is offline: the player is told their progress is not lost, and
// the next launch that reaches the service brings it back.
TEST_F(CloudSaveLaunchTest, ADamagedSaveOfflineIsToldAndTheCloudCopyRestoresItLater) {
    StoreOnService(5, 7777);
    std::string dir = NewDevice();
    PlayerStore::SetInt(Keys::Coins, 7777);
    device.reset();
    test::WriteText(fs::path(dir) / "player.db", std::string(5000, 'x'));
    const std::string notice = "ui StoreDamagedNotice";

    Config::Set("network", "off");
    Reopen(dir);
    SceneManager::LoadScene("FirstScene");
    engine().StepFrames(2);
    std::string shown = Automation(engine()).Execute(notice);
    EXPECT_TRUE(shown.starts_with("StoreDamagedNotice shown=1")) << shown;
    EXPECT_NE(
        shown.find("اطلاعات ذخیره‌شده روی گوشی خراب بود و بازی از نو "
                   "شروع "
                   "شد"),
        std::string::npos);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("The saved game was damaged and a new game started");
    }));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 5000), 5000);
    // It stays into the garage until the player has read it.
    ASSERT_TRUE(StepUntil([&] { return InScene("Garage"); }));
    EXPECT_TRUE(Automation(engine()).Execute(notice).starts_with("StoreDamagedNotice shown=1"));
    EXPECT_EQ(Automation(engine()).Execute("press StoreDamagedNotice/OkButton"), "pressed");
    EXPECT_TRUE(Automation(engine()).Execute(notice).starts_with("StoreDamagedNotice shown=0"));

    // Online again: the fresh store is behind the service, which hands its copy back.
    Config::Set("network", "on");
    Reopen(dir);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 7777);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 5);
    EXPECT_TRUE(Automation(engine()).Execute(notice).starts_with("StoreDamagedNotice shown=0"));

    // Damaged with the service there, the restore at launch takes the notice away again.
    device.reset();
    test::WriteText(fs::path(dir) / "player.db", std::string(5000, 'y'));
    Reopen(dir);
    SceneManager::LoadScene("FirstScene");
    engine().StepFrames(2);
    EXPECT_TRUE(Automation(engine()).Execute(notice).starts_with("StoreDamagedNotice shown=1"));
    ASSERT_TRUE(StepUntil([&] { return InScene("LoadGarage") || ErrorPanelShown(); }));
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 7777);
    EXPECT_TRUE(Automation(engine()).Execute(notice).starts_with("StoreDamagedNotice shown=0"));
}

// The store reached the service but its answer did not reach the phone.
TEST_F(CloudSaveLaunchTest, AStoreWhoseAnswerWasLostIsFollowedByANewerOne) {
    const auto& certs = test::TestCerts::Get();
    test::LoopbackServer lossy(
        [&](const test::SeenRequest& r) {
            auto reply = server->NewClient()->PostRaw(CloudSync::kPath, r.body, r.header("Content-Type"));
            test::Answer a{.status = static_cast<int>(reply.status), .body = reply.body};
            if (r.body.find("name=\"putFile\"") != std::string::npos)
                a = {.headers = {{"Content-Length", "64"}}, .cutAfterBytes = 0};
            return a;
        },
        certs.cert.string(), certs.key.string());
    Config::Set("service_url", lossy.url());
    std::string dir = NewDevice();
    PlayerStore::SetInt(Keys::Coins, 1111);
    Launch();
    ASSERT_TRUE(ErrorPanelShown());
    ASSERT_EQ(SnapshotFromJson(ServiceCopy()).Coins, 1111);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionSent), 1);
    Press("EnterGame");
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData, -1), 0);

    // More progress, then the next launch with the answers getting through.
    PlayerStore::SetInt(Keys::Coins, 2222);
    Config::Set("service_url", server->BaseUrl());
    Reopen(dir);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 2222);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 2);
    MyGameData stored = SnapshotFromJson(ServiceCopy());
    EXPECT_EQ(stored.VersionSave, 2);
    EXPECT_EQ(stored.Coins, 2222);
}

TEST_F(CloudSaveLaunchTest, ADeviceOneVersionBehindReceivesTheCopyThenIsAccepted) {
    std::string a = NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    std::string b = NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    ASSERT_EQ(PlayerStore::GetInt(Keys::VersionData), 1);

    // Device A plays on and stores version 2.
    Reopen(a);
    PlayerStore::SetInt(Keys::Coins, 7777);
    PlayerStore::SetInt(Keys::YourCars(3), 1);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    ASSERT_EQ(SnapshotFromJson(ServiceCopy()).VersionSave, 2);

    // Device B, one version behind, proposes version 2 at launch and takes A's copy.
    Reopen(b);
    PlayerStore::SetInt(Keys::Coins, 10);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 7777);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(3)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 2);
    EXPECT_EQ(SnapshotFromJson(ServiceCopy()).Coins, 7777);

    // Then it saves and is accepted.
    PlayerStore::SetInt(Keys::Coins, 8888);
    SaveInGame();
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 3);
    MyGameData stored = SnapshotFromJson(ServiceCopy());
    EXPECT_EQ(stored.VersionSave, 3);
    EXPECT_EQ(stored.Coins, 8888);
}

// During play a newer copy is not applied, and ours must not go over it on a later save.
TEST_F(CloudSaveLaunchTest, InGameANewerCopyOnTheServiceWaitsForTheNextLaunch) {
    std::string dir = NewDevice();
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    StoreOnService(2, 424242);  // another phone of this player
    PlayerStore::SetInt(Keys::Coins, 50);

    for (int save = 0; save < 2; ++save) {
        SaveInGame();
        EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 1) << save;
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 50) << save;
        EXPECT_EQ(SnapshotFromJson(ServiceCopy()).Coins, 424242) << save;
    }
    EXPECT_EQ(Logged("Saved47"), 1);

    Reopen(dir);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 424242);
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 2);
}

// The odd answers come from a scripted server with the same certificate.
TEST_F(CloudSaveLaunchTest, AnUnreadableCopyKeepsTheVersionAndIsLogged) {
    const auto& certs = test::TestCerts::Get();
    test::LoopbackServer odd(
        [](const test::SeenRequest&) { return test::Answer{.body = "{\"Coins\":[oops"}; },
        certs.cert.string(), certs.key.string());
    Config::Set("service_url", odd.url());
    NewDevice();
    PlayerStore::SetInt(Keys::VersionData, 6);
    PlayerStore::SetInt(Keys::Coins, 321);
    Launch();
    ASSERT_TRUE(InScene("LoadGarage"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 6);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 321);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Cloud save: the received document cannot be read: ");
    }));
}

TEST_F(CloudSaveLaunchTest, ServiceErrorsAtLaunchShowTheErrorPanel) {
    struct Case {
        const char* name;
        test::Answer fetch, store;
        std::string reason;
        bool kept;
    };
    for (const Case& c : {Case{"store refused",
                               {},
                               {.body = "version 1 is not newer than the stored version 1"},
                               "Cloud save: Server error: version 1 is not newer than the stored version 1",
                               false},
                          Case{"500 without a body",
                               {.status = 500},
                               {},
                               "Cloud save: Server returned 500 error with no message",
                               true}}) {
        const auto& certs = test::TestCerts::Get();
        test::LoopbackServer odd(
            [&](const test::SeenRequest& r) {
                return r.body.find("name=\"getFile\"") != std::string::npos ? c.fetch : c.store;
            },
            certs.cert.string(), certs.key.string());
        Config::Set("service_url", odd.url());
        lines.clear();
        NewDevice();
        Launch();
        EXPECT_TRUE(ErrorPanelShown()) << c.name;
        EXPECT_EQ(Logged("Data sync Error"), 1) << c.name;
        EXPECT_EQ(Logged(c.reason), 1) << c.name;
        EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 0) << c.name;
        // A refusal is certain: the next save does not need to go past it.
        EXPECT_EQ(PlayerStore::HasKey(Keys::VersionSent), c.kept) << c.name;
    }
}

}  // namespace
