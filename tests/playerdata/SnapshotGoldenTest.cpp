// The cloud copy of a long-played save, fixed byte for byte: the document a full 47-car store
// builds, and every store key (type and value) that restoring that document writes into an
// empty store. A player's save written by an older build must read back the same in every
// later one, so any change here is a save-format change and must be deliberate.
//
// To record new golden files after such a change: KAVREL_UPDATE_GOLDEN=1 build/tests/test_playerdata
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SaveSnapshot.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// These decide which keys PopulateStore writes. The routines take their own limits from the
// default SnapshotSizes passed in GoldenHost::context().
constexpr int kCars = 47;
constexpr int kRims = 28, kSpoilers = 10, kWraps = 13;

std::string GoldenPath(const char* name) {
    return std::string(KAVREL_SOURCE_DIR) + "/tests/playerdata/golden/" + name;
}

// Opened in binary mode so that line endings arrive unchanged. A file that cannot be opened gives
// an empty string, which the callers test for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares with the golden file, or records it when asked to.
void ExpectGolden(const char* name, const std::string& actual) {
    const std::string path = GoldenPath(name);
    // Only the exact value "1" records; any other value, or none, compares.
    if (const char* update = std::getenv("KAVREL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a later test reads it.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    const std::string expected = ReadFile(path);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "differs from " << path;
}

// Every key with its type and exact value, one a line, sorted by key.
std::string StoreText() {
    std::string out;
    // Nothing here sorts: the line order is the order in which Keys() returns the keys.
    for (const std::string& key : PlayerStore::Keys()) {
        out += key;
        switch (*PlayerStore::TypeOf(key)) {
            case StoreType::Int:
                out += " int " + std::to_string(PlayerStore::GetInt(key));
                break;
            case StoreType::Float: {
                char buf[32];
                // to_chars writes the shortest text that reads back as the same float, so a change
                // in the last bit shows up. It adds no terminating zero, hence the string built
                // from buf and end.
                auto end = std::to_chars(buf, buf + sizeof buf, PlayerStore::GetFloat(key)).ptr;
                out += " float " + std::string(buf, end);
                break;
            }
            case StoreType::String:
                out += " string " + PlayerStore::GetString(key);
                break;
            case StoreType::Color: {
                Color32 c = PlayerStore::GetColor32(key);
                char buf[16];
                // Two hex digits for each channel, alpha last: red with alpha 0 becomes FF000000.
                // The eight digits and the terminator fit in buf.
                std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
                out += std::string(" color ") + buf;
                break;
            }
        }
        out += "\n";
    }
    return out;
}

// The casts keep the low eight bits, so arguments must stay within 0 to 255. The largest rim value
// here is 27 * 9 = 243.
Color32 Rgba(int r, int g, int b, int a) {
    return Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

// Six kinds of car, so the document holds every form a member takes: a car never touched (no
// keys at all), a fully dressed one, one holding exactly the values the restore skips or
// replaces (unupgraded, zero stance, unpainted, unknown fuel, empty lists), the store's absent
// colour, and partly filled ones.
void PopulateStore() {
    PlayerStore::SetInt(Keys::Coins, 987654);
    PlayerStore::SetInt(Keys::Diamonds, 321);
    PlayerStore::SetBool(Keys::InstaGetCoin, true);
    PlayerStore::SetBool(Keys::TelegGetCoin, true);
    PlayerStore::SetInt(Keys::GameTime, 2);
    PlayerStore::SetInt(Keys::GameMode, 1);
    PlayerStore::SetInt(Keys::GameTraffic, 2);
    PlayerStore::SetInt(Keys::SavedCar, 19);
    PlayerStore::SetInt(Keys::numberKeyUseds, 4);
    // Four gifts to match the count above: codes ending in 0, 11 and 33, with an empty string at
    // index 2, which must keep its place in the list.
    for (int n = 0; n < 4; ++n)
        PlayerStore::SetString(Keys::stringKeyUseds(n), n == 2 ? "" : "کد-" + std::to_string(n * 11));

    for (int car = 0; car < kCars; ++car) {
        const int kind = car % 6;
        if (kind == 0) continue;  // never touched
        // 7 leaves 1 when divided by 3, so this is (car + k) % 3 == 0, and exactly one of k = 0,
        // 1, 2 is true for a car. Car 1 has only flag(2). Owned and in-use flags are given
        // different k, so they are never both true for one car.
        auto flag = [car](int k) { return (car * 7 + k) % 3 == 0; };
        if (kind == 2) {
            // What the restore leaves alone or replaces.
            PlayerStore::SetInt(Keys::YourCars(car), 1);
            PlayerStore::SetString(Keys::IranPelak(car), "");
            // The restore replaces an unknown fuel level with 40, so the golden store must not
            // hold NaN for this car.
            PlayerStore::SetFloat(Keys::Benzin_Car_(car), std::numeric_limits<float>::quiet_NaN());
            PlayerStore::SetFloat(Keys::FrontHeight(car), 0);
            PlayerStore::SetFloat(Keys::RCamber(car), 0);
            PlayerStore::SetColor32(Keys::CarColor(car), Rgba(0, 0, 0, 0));
            PlayerStore::SetColor32(Keys::CarInterior(car), Rgba(0, 0, 0, 0));
            PlayerStore::SetColor32(Keys::FrontLightColor(car), Rgba(0, 0, 0, 1));  // the absent colour
            PlayerStore::SetString(Keys::Stickers(car), "");
            PlayerStore::SetString(Keys::Emojis(car), "");
            PlayerStore::SetString(Keys::CustomData(car), "");
            PlayerStore::SetInt(Keys::UpgradeRPM(car), -1);
            // Rims 0, 5, 10, 15, 20 and 25 get red with alpha 0. It is stored but does not show,
            // so the restore does not write it. The other rims of this car have no keys.
            for (int j = 0; j < kRims; j += 5)
                PlayerStore::SetColor32(Keys::CarRimColor(car, j), Rgba(255, 0, 0, 0));
            continue;
        }
        PlayerStore::SetInt(Keys::YourCars(car), kind == 5 ? 0 : 1);
        PlayerStore::SetString(Keys::IranPelak(car),
                               "۱۲ب" + std::to_string(300 + car) + "ایران" + std::to_string(car));
        PlayerStore::SetBool(Keys::NullPelak(car), flag(1));
        // Products of 0.1f, quotients such as 1000 / (car + 1) and thirds give floats with long or
        // uneven text, which pins how they are written and read back.
        PlayerStore::SetFloat(Keys::Benzin_Car_(car), 0.1f * car);
        PlayerStore::SetFloat(Keys::PenomaticCharge(car), 1000.0f / (car + 1));
        PlayerStore::SetFloat(Keys::FrontHeight(car), -0.35f + car * 0.003f);
        PlayerStore::SetFloat(Keys::RearHeight(car), -0.4f);
        PlayerStore::SetFloat(Keys::FCamber(car), 1.0f / 3);
        PlayerStore::SetFloat(Keys::RCamber(car), -2.5f - car);
        PlayerStore::SetBool(Keys::Remap(car), flag(0));
        PlayerStore::SetBool(Keys::UseRemap(car), flag(2));
        PlayerStore::SetBool(Keys::Nitro(car), flag(1));
        PlayerStore::SetBool(Keys::UseNitro(car), flag(0));
        PlayerStore::SetBool(Keys::Smoker(car), flag(2));
        PlayerStore::SetBool(Keys::UseSmoker(car), flag(1));
        PlayerStore::SetBool(Keys::BackFire(car), flag(0));
        PlayerStore::SetBool(Keys::UseBackFire(car), flag(2));
        PlayerStore::SetBool(Keys::Turbo(car), flag(1));
        PlayerStore::SetBool(Keys::UseTurbo(car), flag(0));
        PlayerStore::SetBool(Keys::Peno(car), flag(2));
        PlayerStore::SetBool(Keys::UsePeno(car), flag(1));
        // Cars of kind 4 have no upgrade keys at all. They build as -1, and the restore then
        // leaves the keys unset.
        if (kind != 4) {
            PlayerStore::SetInt(Keys::UpgradeRPM(car), 6500 + 10 * car);
            PlayerStore::SetInt(Keys::RPM_Step(car), car % 5);
            PlayerStore::SetInt(Keys::UpgradeSpeed(car), 180 + car);
            // Kind 3 stores a step of 0, which is not the same as unset: 0 is left out of the
            // document, reads back as 0 and is written.
            PlayerStore::SetInt(Keys::SPEED_Step(car), kind == 3 ? 0 : (car + 1) % 5);
        }
        PlayerStore::SetInt(Keys::RimCar(car), car % kRims);
        PlayerStore::SetInt(Keys::SpoilerCar(car), car % kSpoilers);
        PlayerStore::SetInt(Keys::Poosteh(car), car % kWraps);
        PlayerStore::SetColor32(Keys::CarColor(car), Rgba(250 - car, car * 5, 17, 255));
        // Without the key the build falls back to the default glass colour, so kind 5 brings that
        // default into the document.
        if (kind != 5) PlayerStore::SetColor32(Keys::CarGlass(car), Rgba(0, 0, car, 90));
        PlayerStore::SetColor32(Keys::CarInterior(car), Rgba(60, car, 30, 255));
        PlayerStore::SetColor32(Keys::FrontLightColor(car), Rgba(255, 240, car * 3, 255));
        if (kind != 3) PlayerStore::SetColor32(Keys::FlusherLightColor(car), Rgba(10, 100, 255, 128));
        PlayerStore::SetBool(Keys::BuyedStickers(car), flag(0));
        PlayerStore::SetBool(Keys::InteriorBuy(car), flag(1));
        PlayerStore::SetBool(Keys::PoliceLightBuyed(car), flag(2));
        PlayerStore::SetString(Keys::Stickers(car), "4,0,0,9,0,0,0,0,0," + std::to_string(car));
        PlayerStore::SetInt(Keys::CoverSteering(car), car % 4);
        if (kind != 4) PlayerStore::SetString(Keys::Emojis(car), "2,0,0,1,0," + std::to_string(car % 6));
        PlayerStore::SetInt(Keys::PoliceLights(car), car % 3);
        PlayerStore::SetString(Keys::CustomData(car), "0:1:2:1:" + std::to_string(car % 3));
        const int items = kind == 3 ? 3 : 1;  // a partly filled car has only some item keys
        // With a stride of 3, a car of kind 3 has keys for rims 0, 3, ... 27, spoilers 0 to 9 and
        // wraps 0 to 12. The items between them are read as absent.
        for (int j = 0; j < kRims; j += items) {
            PlayerStore::SetBool(Keys::CarRingBuyed(car, j), (car + j) % 4 == 0);
            // Every fifth rim has alpha 0, so its bought flag is restored but its colour is not.
            PlayerStore::SetColor32(Keys::CarRimColor(car, j), Rgba(j * 9, car, 200, j % 5 == 0 ? 0 : 255));
        }
        for (int j = 0; j < kSpoilers; j += items) {
            PlayerStore::SetBool(Keys::CarSpoilerBuyed(car, j), (car + j) % 2 == 0);
            PlayerStore::SetColor32(Keys::CarSpoilerColor(car, j), Rgba(car, j * 20, 5, 255));
        }
        for (int j = 0; j < kWraps; j += items) {
            PlayerStore::SetBool(Keys::CarPoostehBuyed(car, j), j % 3 == 0);
            PlayerStore::SetColor32(Keys::CarPoostehColor(car, j), Rgba(3, j, car, 1 + j));
        }
    }
}

// Holds the state that the two routines work on. The context refers to data, so the test reads the
// finished snapshot here. versionData ends up as VersionSave in the document.
struct GoldenHost : Component {
    MyGameData data;
    int versionData = 12;
    Ref<Text> loadingText;
    SnapshotContext context() {
        // The loading text stays unset, {} takes the default sizes and both callbacks do nothing,
        // since these tests look only at the results.
        return {data, versionData, loadingText, {}, [] {}, [] {}};
    }
};

class SnapshotGoldenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Any name but FirstScene will do: a restore that ends in FirstScene goes on to open
        // LoadGarage.
        SceneManager::Register("GoldenScene", [](Scene& s) { s.add("Canvas"); });
        SceneManager::LoadScene("GoldenScene");
        engine->Step();
        host = &SceneManager::PersistentScene().add("SaveManager").add<GoldenHost>();
        engine->Step();
    }
    void Run(RoutineHandle h) {
        // The limit turns a routine that never ends into a failure instead of a hang. A build of
        // 47 cars needs 95 frames.
        for (int frames = 0; IsRunning(h) && frames < 1000; ++frames) engine->Step();
        ASSERT_FALSE(IsRunning(h));
    }

    test::TestEngine engine;
    GoldenHost* host = nullptr;
};

TEST_F(SnapshotGoldenTest, FullStoreBuildsTheGoldenDocument) {
    PopulateStore();
    Run(host->StartRoutine(MakeData(host->context())));
    // The build stamps the current time. It must be replaced after the routine has ended, or the
    // document would differ on every run.
    host->data.SaveTime = "03/21/2027 08:15:42";
    ExpectGolden("snapshot-47-cars.json", SnapshotToJson(host->data));
}

TEST_F(SnapshotGoldenTest, GoldenDocumentRestoresTheGoldenKeys) {
    // The restore starts from the recorded file, not from a new build, so a change in building
    // cannot hide a change in restoring. When recording, the test above has to run first to write
    // this file.
    const std::string doc = ReadFile(GoldenPath("snapshot-47-cars.json"));
    ASSERT_FALSE(doc.empty());
    Run(host->StartRoutine(LoadNewData(host->context(), doc)));
    ExpectGolden("snapshot-47-cars.store.txt", StoreText());
}

}  // namespace
