// The networked car record between a host, its client and a late joiner, over the in-memory
// transport.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "car/CarDressing.hpp"
#include "car/CarIfo.hpp"
#include "car/CarPlate.hpp"
#include "car/PenomaticManager.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The prefab, the store keys and the record's Car_Id must all use this one number, otherwise the
// owner would look up its choices under another car's keys.
constexpr int kCar = 3;

struct CarIfoTest : ::testing::Test {
    test::TestEngine engine;
    std::shared_ptr<Prefab> carPrefab;

    void SetUp() override {
        Config::Set("net_timeout_ms", "1000");
        // In-process sessions: the transport in memory, without sockets or waits.
        Config::Set("net_transport", "memory");
        RegisterGameContent();
        SceneManager::Register("CarIfoTest", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("CarIfoTest");
        engine->Step();
        auto model = Resources::Load<Prefab>("GarageCars/" + Catalogue::Get().Cars[kCar].garageCarName);
        ASSERT_TRUE(model);
        carPrefab = std::make_shared<Prefab>();
        carPrefab->name = "NetCar";
        carPrefab->build = [model](GameObject& root) {
            model->build(root);
            root.add<NetworkIdentity>();
            root.add<CarIfo>().look.Car_Id = kCar;
        };
        // The owner's garage: every kind of variable away from its initial value.
        PlayerStore::SetInt(Keys::RimCar(kCar), 5);
        PlayerStore::SetInt(Keys::SpoilerCar(kCar), 2);
        PlayerStore::SetFloat(Keys::FrontHeight(kCar), -0.31f);
        PlayerStore::SetFloat(Keys::RearHeight(kCar), -0.18f);
        PlayerStore::SetFloat(Keys::FCamber(kCar), 3);
        PlayerStore::SetFloat(Keys::RCamber(kCar), -2);
        PlayerStore::SetInt(Keys::Poosteh(kCar), 4);
        PlayerStore::SetColor(Keys::CarColor(kCar), Color(1, 0, 0, 1));
        PlayerStore::SetColor(Keys::CarRimColor(kCar, 5), Color(0, 0, 1, 1));
        PlayerStore::SetColor(Keys::CarSpoilerColor(kCar, 2), Color(0, 1, 0, 1));
        PlayerStore::SetColor(Keys::CarPoostehColor(kCar, 4), Color(1, 1, 0, 1));
        PlayerStore::SetColor(Keys::CarGlass(kCar), Color(0, 0, 0, 0.5f));
        PlayerStore::SetString(Keys::IranPelak(kCar), "12D34542");
        PlayerStore::SetBool(Keys::NullPelak(kCar), false);
        PlayerStore::SetString(Keys::Stickers(kCar), "1,2,0,0,0,0,0,0,0,3");
        PlayerStore::SetString(Keys::Emojis(kCar), "2,0,0,0,0,1");
        PlayerStore::SetInt(Keys::CoverSteering(kCar), 1);
        PlayerStore::SetInt(Keys::PoliceLights(kCar), 1);
        PlayerStore::SetString(Keys::CustomData(kCar), "1:0:2:0:1");
        PlayerStore::SetBool(Keys::UseSmoker(kCar), true);
        PlayerStore::SetBool(Keys::UseNitro(kCar), true);
    }
    void TearDown() override { Config::Reset(); }

    // Port 0 lets the system pick a free port, which clients then read from the host's boundPort.
    // Automatic players are off, so the one car is the one a test spawns, and all managers get the
    // same prefab list because Spawn refers to it by index.
    NetworkManager& Manager(const std::string& name, int port = 0) {
        auto& m = SceneManager::GetActiveScene()->add(name).add<NetworkManager>();
        m.spawnPrefabs = {carPrefab};
        m.autoCreatePlayer = false;
        m.port = port;
        return m;
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 8) {
        return test::StepRealUntil(*engine, done, seconds);
    }
    // Gives null until the spawn has reached this manager, which lets the waiting loops call it
    // again and again.
    static CarIfo* CopyOn(NetworkManager& m, uint64_t netId) {
        auto* ni = m.FindSpawned(netId);
        return ni ? ni->object().get<CarIfo>() : nullptr;
    }
    // A host, and a client that owns one car on it: the car's copies on both, once dressed.
    struct OwnedCar {
        NetworkManager* host = nullptr;
        uint64_t id = 0;
        CarIfo *onHost = nullptr, *owner = nullptr;
    };
    // Returns false instead of asserting, since GoogleTest's fatal assertions need a void
    // function; callers wrap it in ASSERT_TRUE. The host starts first because the client needs its
    // port.
    bool SpawnOwnedCar(OwnedCar& c) {
        c.host = &Manager("Host");
        if (!c.host->StartHost()) return false;
        auto& a = Manager("Owner", c.host->boundPort());
        if (!a.StartClient()) return false;
        // Two connections are the host's own and the client's. The car may be spawned once both
        // exist, because it is given to connection 1.
        if (!StepUntil([&] { return c.host->connectionCount() == 2 && a.isClientConnected(); })) return false;
        GameObject& serverCar = c.host->Spawn(0, {}, Quaternion::identity(), 1);
        c.id = serverCar.get<NetworkIdentity>()->netId;
        c.onHost = serverCar.get<CarIfo>();
        // The owner's copy is looked up anew on each pass, and the wait ends when both copies have
        // been dressed.
        return StepUntil(
            [&] { return (c.owner = CopyOn(a, c.id)) && c.owner->dressed && c.onHost->dressed; });
    }
};

TEST_F(CarIfoTest, TheOwnersRecordReachesEveryoneAndALateJoinerGetsAll23Values) {
    OwnedCar car;
    ASSERT_TRUE(SpawnOwnedCar(car));
    NetworkManager& host = *car.host;
    const uint64_t id = car.id;
    CarIfo *owner = car.owner, *onHost = car.onHost;
    EXPECT_TRUE(owner->isOwned());
    EXPECT_EQ(owner->look.RimSelected, 5);
    EXPECT_EQ(owner->look.Spoiler_Color, Color(0, 1, 0, 1));
    // The owner read its record as every dresser does.
    auto& fromRecord = SceneManager::GetActiveScene()->add("Record").add<CarIfo>();
    fromRecord.SetLook(LoadCarLook(kCar));
    EXPECT_EQ(owner->look, fromRecord.look);
    // Every field came through the owner's command, the no-plate flag too.
    EXPECT_EQ(onHost->look, owner->look);
    EXPECT_TRUE(onHost->Smoker);
    EXPECT_TRUE(onHost->Nos);
    EXPECT_FALSE(onHost->Remaped);

    // A late joiner gets all 23 in the full state, but not the three switches.
    auto& late = Manager("Late", host.boundPort());
    ASSERT_TRUE(late.StartClient());
    CarIfo* lateCopy = nullptr;
    ASSERT_TRUE(StepUntil([&] { return (lateCopy = CopyOn(late, id)) != nullptr; }));
    NetWriter fromHost, fromLate;
    onHost->OnSerialize(fromHost, true);
    lateCopy->OnSerialize(fromLate, true);
    EXPECT_EQ(fromLate.data(), fromHost.data());
    EXPECT_FALSE(lateCopy->Smoker);
    EXPECT_FALSE(lateCopy->Nos);
    ASSERT_TRUE(StepUntil([&] { return lateCopy->dressed; }));
}

TEST_F(CarIfoTest, AirSuspensionTiltsTheCarEverywhereAndKeepsTheStoredHeights) {
    OwnedCar car;
    ASSERT_TRUE(SpawnOwnedCar(car));
    CarIfo *owner = car.owner, *onHost = car.onHost;
    float storedFront = onHost->look.FrontHeight;
    NetWriter four;
    for (float h : {-0.1f, -0.2f, -0.3f, -0.4f}) four.WriteFloat(h);
    owner->SendCommand("CmdPenomaticSync", four);
    ASSERT_TRUE(StepUntil([&] { return owner->wheelHeights[3] == -0.4f; }));
    EXPECT_EQ(onHost->wheelHeights, (std::array<float, 4>{-0.1f, -0.2f, -0.3f, -0.4f}));
    auto* wc = onHost->car->wheelColliders[1].get();
    ASSERT_NE(wc, nullptr);
    EXPECT_FLOAT_EQ(wc->transform().localPosition().y, -0.2f);
    EXPECT_EQ(onHost->look.FrontHeight, storedFront);
}

TEST_F(CarIfoTest, TheOwnersAirSuspensionReachesTheOthersWhileItsPanelIsOpen) {
    OwnedCar car;
    ASSERT_TRUE(SpawnOwnedCar(car));
    CarIfo *owner = car.owner, *onHost = car.onHost;
    ASSERT_TRUE(owner->car);
    GameObject& ui = owner->object().add("PenomaticUi");
    auto& peno = ui.add<PenomaticManager>();
    peno.Networked = true;
    peno.car = owner->car;
    peno.PenomaticPanel = ui.add("PenomaticPanel");
    struct Case {
        bool panelOpen;
        float front;
        bool sent;
    };
    for (const Case& c : {Case{false, -0.05f, false}, Case{true, -0.15f, true}}) {
        SCOPED_TRACE(c.panelOpen ? "panel open" : "panel closed");
        peno.PenomaticPanel->SetActive(c.panelOpen);
        for (int w = 0; w < 4; ++w) {
            auto* wc = owner->car->wheelColliders[static_cast<size_t>(w)].get();
            ASSERT_NE(wc, nullptr);
            Vector3 p = wc->transform().localPosition();
            wc->transform().setLocalPosition({p.x, w < 2 ? c.front : p.y, p.z});
        }
        peno.NowSyncPeno();
        bool arrived = StepUntil([&] { return onHost->wheelHeights[0] == c.front; }, c.sent ? 8 : 1);
        EXPECT_EQ(arrived, c.sent);
    }
    EXPECT_FLOAT_EQ(onHost->car->wheelColliders[1]->transform().localPosition().y, -0.15f);
}

// What a copy of the car shows: its body paint, the rim on its front-left wheel, its plates and
// its front ride height.
struct Drawn {
    Color body;
    bool rimShown = false;
    int platesShown = 0;
    std::string plateText;
    float front = 0;
};
Drawn DrawnOn(CarIfo& c, int rim) {
    Drawn d;
    GameObject* model = dressing::ModelRoot(c.object());
    if (auto mat = model ? dressing::FirstMaterial(dressing::Body0(*model)) : nullptr)
        d.body = mat->GetColor("_BaseColor");
    auto* wheel = c.car->wheelModels[0].get();
    GameObject* shown = wheel ? dressing::RimObject(*wheel, rim) : nullptr;
    d.rimShown = shown && shown->activeSelf();
    for (auto* plate : c.object().getAllInChildren<CarPlate>(true)) {
        d.platesShown += plate->object().activeSelf();
        d.plateText = plate->fullPelakText;
    }
    d.front = c.car->wheelColliders[0]->transform().localPosition().y;
    return d;
}

TEST_F(CarIfoTest, ALookChangedAfterSpawnIsDrawnOnEverySideAndTravelsOnce) {
    OwnedCar car;
    ASSERT_TRUE(SpawnOwnedCar(car));
    auto& other = Manager("Other", car.host->boundPort());
    ASSERT_TRUE(other.StartClient());
    CarIfo* onOther = nullptr;
    ASSERT_TRUE(StepUntil([&] { return (onOther = CopyOn(other, car.id)) && onOther->dressed; }));
    engine->StepFrames(10);
    std::vector<CarIfo*> sides = {car.owner, car.onHost, onOther};
    for (CarIfo* c : sides) {
        Drawn d = DrawnOn(*c, 5);
        EXPECT_EQ(d.body, Color(1, 0, 0, 1));
        EXPECT_TRUE(d.rimShown);
        EXPECT_GT(d.platesShown, 0);
        EXPECT_FLOAT_EQ(d.front, -0.31f);
    }

    // The owner repaints, fits another rim, takes its plates off and lowers the front.
    CarLook changed = car.owner->look;
    changed.BodyColor = Color(0, 1, 0, 1);
    changed.RimSelected = 2;
    changed.WithoutPelak = true;
    changed.FrontHeight = -0.22f;
    const uint64_t before = other.stats().messagesReceived;
    car.owner->ChangeLook(changed);
    ASSERT_TRUE(StepUntil([&] {
        for (CarIfo* c : sides)
            if (DrawnOn(*c, 2).body != Color(0, 1, 0, 1)) return false;
        return true;
    }));
    engine->StepFrames(10);
    for (CarIfo* c : sides) {
        SCOPED_TRACE(c == car.owner ? "owner" : c == car.onHost ? "host" : "other client");
        Drawn d = DrawnOn(*c, 2);
        EXPECT_TRUE(d.rimShown);
        EXPECT_FALSE(DrawnOn(*c, 5).rimShown);
        EXPECT_EQ(d.platesShown, 0);
        EXPECT_FLOAT_EQ(d.front, -0.22f);
        EXPECT_EQ(c->look, changed);
    }
    // One state update carried the change; nothing came again as a client call.
    EXPECT_EQ(other.stats().messagesReceived - before, 1u);

    // Plates back on keep their text; an empty text hides them everywhere.
    changed.WithoutPelak = false;
    car.owner->ChangeLook(changed);
    ASSERT_TRUE(StepUntil([&] { return DrawnOn(*onOther, 2).platesShown > 0; }));
    for (CarIfo* c : sides) EXPECT_EQ(DrawnOn(*c, 2).plateText, "12D34542");
    changed.IranianPelak = "";
    car.owner->ChangeLook(changed);
    ASSERT_TRUE(StepUntil([&] { return DrawnOn(*onOther, 2).plateText.empty(); }));
    for (CarIfo* c : sides) EXPECT_EQ(DrawnOn(*c, 2).plateText, "");
}

TEST_F(CarIfoTest, ChangeMasksCarryOnlyWhatChangedAndRejectUnknownBits) {
    auto& g = SceneManager::GetActiveScene()->add("Loose");
    auto& c = g.add<CarIfo>();
    c.syncVarDirtyBits = 0;
    NetWriter none;
    EXPECT_FALSE(c.OnSerialize(none, false));
    c.SetColor(CarIfo::IndexOf("BodyColor"), Color(0.5f, 0.5f, 0.5f, 1));
    c.SetColor(CarIfo::IndexOf("BodyColor"), Color(0.5f, 0.5f, 0.5f, 1));  // the same: no new bit
    c.SetString(CarIfo::IndexOf("PelakText"), "11B22233");
    EXPECT_EQ(c.syncVarDirtyBits, (1ull << 8) | (1ull << 16));
    NetWriter w;
    EXPECT_TRUE(c.OnSerialize(w, false));

    auto& other = g.add<CarIfo>();
    NetReader r(w.data());
    other.OnDeserialize(r, false);
    EXPECT_TRUE(r.ok() && r.atEnd());
    EXPECT_EQ(other.look.BodyColor, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(other.look.IranianPelak, "11B22233");
    EXPECT_EQ(other.look.FrontHeight, -0.25f);
    // Fields alone are not the owner's record: the copy waits for the bit that says it is.
    EXPECT_FALSE(other.known);
    c.syncVarDirtyBits = 0;
    c.SetLook(c.look);
    EXPECT_EQ(c.syncVarDirtyBits, 1ull << CarIfo::kKnownBit);
    NetWriter k;
    EXPECT_TRUE(c.OnSerialize(k, false));
    NetReader kr(k.data());
    other.OnDeserialize(kr, false);
    EXPECT_TRUE(kr.ok() && kr.atEnd());
    EXPECT_TRUE(other.known);

    for (uint64_t mask : {1ull << 24, 1ull << 40}) {
        NetWriter bad;
        bad.WriteUInt64(mask);
        NetReader br(bad.data());
        other.OnDeserialize(br, false);
        EXPECT_FALSE(br.ok()) << mask;
    }
}

}  // namespace
