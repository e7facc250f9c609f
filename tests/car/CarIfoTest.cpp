// The networked car record between a host, its client and a late joiner, over the in-memory
// transport.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "car/CarIfo.hpp"
#include "car/CarPlate.hpp"
#include "content/Content.hpp"
#include "garage/Catalogue.hpp"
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
            root.add<NetworkIdentity>().syncTransform = true;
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
    bool SpawnOwnedCar(OwnedCar& c) {
        c.host = &Manager("Host");
        if (!c.host->StartHost()) return false;
        auto& a = Manager("Owner", c.host->boundPort());
        if (!a.StartClient()) return false;
        if (!StepUntil([&] { return c.host->connectionCount() == 2 && a.isClientConnected(); })) return false;
        GameObject& serverCar = c.host->Spawn(0, {}, Quaternion::identity(), 1);
        c.id = serverCar.get<NetworkIdentity>()->netId;
        c.onHost = serverCar.get<CarIfo>();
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
    // Every variable came through commands, the no-plate flag too.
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

TEST_F(CarIfoTest, PlatesAndAirSuspensionTakeEffectAtOnceEverywhere) {
    OwnedCar car;
    ASSERT_TRUE(SpawnOwnedCar(car));
    CarIfo *owner = car.owner, *onHost = car.onHost;

    // Four different heights tilt the car; the stored ride heights stay.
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

    // The owner's no-plate choice hides the plates on every side and keeps the text; taking it
    // back shows them again.
    auto platesShown = [](CarIfo* c) {
        int shown = 0;
        for (auto* plate : c->object().getAllInChildren<CarPlate>(true))
            shown += plate->object().activeSelf();
        return shown;
    };
    ASSERT_GT(platesShown(onHost), 0);
    for (bool without : {true, false}) {
        NetWriter flag;
        flag.WriteBool(without);
        owner->SendCommand("CmdPelakNull", flag);
        NetWriter text;
        text.WriteString(owner->look.IranianPelak);
        owner->SendCommand("CmdPelak", text);
        ASSERT_TRUE(StepUntil(
            [&] { return owner->look.WithoutPelak == without && (platesShown(owner) == 0) == without; }));
        EXPECT_EQ(onHost->look.WithoutPelak, without);
        EXPECT_EQ(platesShown(onHost) == 0, without);
        EXPECT_EQ(onHost->look.IranianPelak, "12D34542");
    }

    // An empty plate text hides the plates on every side.
    NetWriter empty;
    empty.WriteString("");
    owner->SendCommand("CmdPelak", empty);
    ASSERT_TRUE(
        StepUntil([&] { return owner->look.IranianPelak.empty() && onHost->look.IranianPelak.empty(); }));
    for (CarIfo* c : {owner, onHost})
        for (auto* plate : c->object().getAllInChildren<CarPlate>(true)) EXPECT_EQ(plate->fullPelakText, "");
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

    NetWriter bad;
    bad.WriteUInt64(1ull << 40);
    NetReader br(bad.data());
    other.OnDeserialize(br, false);
    EXPECT_FALSE(br.ok());
}

}  // namespace
