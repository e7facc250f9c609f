// Building the snapshot from the player store and restoring a document into it, frame by
// frame, the way the save manager runs them at launch.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kits/Analytics.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SaveSnapshot.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The save's sizes, and the pacing that follows from them: one frame for the header, then two
// for each car id (its values, then its rims, spoilers and wraps).
constexpr SnapshotSizes kSizes{};
// Taken from the same default sizes that the host passes on, so the expected counts follow the
// catalogue when it grows.
constexpr int kCars = kSizes.carsValue;
// With 47 cars this is 94, and a whole build or restore takes one frame more, 95.
constexpr int kCarFrames = 2 * kCars;

// Stands in for the save manager: the fields the routines work on.
struct SnapshotHost : Component {
    MyGameData data;
    int versionData = 0;
    Ref<Text> loadingText;
    SnapshotSizes sizes;
    // Counts the calls of the finishing callbacks, so a test can tell that one ran exactly once
    // and not too early.
    int built = 0;
    int restored = 0;
    SnapshotContext context() {
        // The callbacks capture this, and the routines write to data through the context, so the
        // host has to outlive every routine started with it. SetUp puts it in the persistent scene
        // for that reason.
        return {data, versionData, loadingText, sizes, [this] { ++built; }, [this] { ++restored; }};
    }
};

// Every key of the player store with its type and value, for comparing whole stores.
std::map<std::string, std::string> StoreDump() {
    std::map<std::string, std::string> out;
    // The type goes into the text as well, so an int restored as a float counts as a difference
    // even when the number is the same.
    for (const std::string& key : PlayerStore::Keys()) {
        switch (*PlayerStore::TypeOf(key)) {
            case StoreType::Int:
                out[key] = "int " + std::to_string(PlayerStore::GetInt(key));
                break;
            case StoreType::Float: {
                char buf[32];
                // The shortest exact text, so two floats give the same entry only when they are
                // the same value.
                auto end = std::to_chars(buf, buf + sizeof buf, PlayerStore::GetFloat(key)).ptr;
                out[key] = "float " + std::string(buf, end);
                break;
            }
            case StoreType::String:
                out[key] = "string " + PlayerStore::GetString(key);
                break;
            case StoreType::Color:
                out[key] = "color " + ColorToSnapshotString(PlayerStore::GetColor32(key)) + ".";
                break;
        }
    }
    return out;
}

Color32 Rgba(int r, int g, int b, int a) {
    return Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

// A player deep into the game: every key the snapshot covers holds a value of its own, none
// of them one the restore skips (-1 upgrades, zero stance, unpainted colours).
void PopulateStore() {
    PlayerStore::SetInt(Keys::Coins, 123456);
    PlayerStore::SetInt(Keys::Diamonds, 77);
    PlayerStore::SetBool(Keys::InstaGetCoin, true);
    // False is stored, not left unset: the restore writes this key in either case, and the dumps
    // are compared key by key.
    PlayerStore::SetBool(Keys::TelegGetCoin, false);
    PlayerStore::SetInt(Keys::GameTime, 1);
    PlayerStore::SetInt(Keys::GameMode, 2);
    PlayerStore::SetInt(Keys::GameTraffic, 1);
    PlayerStore::SetInt(Keys::SavedCar, 12);
    // FullStoreSurvivesBuildAndRestore sets the host's versionData to this same 7. The snapshot
    // takes its version from the host, and the restore writes it back under this key.
    PlayerStore::SetInt(Keys::VersionData, 7);
    PlayerStore::SetInt(Keys::numberKeyUseds, 3);
    for (int n = 0; n < 3; ++n) PlayerStore::SetString(Keys::stringKeyUseds(n), "GIFT-" + std::to_string(n));
    for (int car = 0; car < kCars; ++car) {
        // Neighbouring k give opposite values, so for car 0 Remap is true and UseRemap false, and
        // for car 1 the reverse. A mix-up of an owned flag and its in-use flag therefore changes
        // the dump.
        auto flag = [car](int k) { return (car + k) % 2 == 0; };
        PlayerStore::SetInt(Keys::YourCars(car), car % 3 == 0 ? 1 : 0);
        PlayerStore::SetString(Keys::IranPelak(car), "۱۲ب" + std::to_string(100 + car) + "ایران۴۴");
        PlayerStore::SetBool(Keys::NullPelak(car), flag(1));
        PlayerStore::SetFloat(Keys::Benzin_Car_(car), 3.7f + car);
        PlayerStore::SetFloat(Keys::PenomaticCharge(car), 999.5f - car);
        // Has to stay off 0, which the restore skips. It starts at -0.35 and rises by 0.001 a car,
        // reaching zero only at car 350.
        PlayerStore::SetFloat(Keys::FrontHeight(car), -0.35f + car * 0.001f);
        PlayerStore::SetFloat(Keys::RearHeight(car), -0.31f);
        PlayerStore::SetFloat(Keys::FCamber(car), 2.5f);
        PlayerStore::SetFloat(Keys::RCamber(car), -1.25f - car);
        PlayerStore::SetBool(Keys::Remap(car), flag(0));
        PlayerStore::SetBool(Keys::UseRemap(car), flag(1));
        PlayerStore::SetBool(Keys::Nitro(car), flag(2));
        PlayerStore::SetBool(Keys::UseNitro(car), flag(3));
        PlayerStore::SetBool(Keys::Smoker(car), flag(4));
        PlayerStore::SetBool(Keys::UseSmoker(car), flag(5));
        PlayerStore::SetBool(Keys::BackFire(car), flag(6));
        PlayerStore::SetBool(Keys::UseBackFire(car), flag(7));
        PlayerStore::SetBool(Keys::Turbo(car), flag(8));
        PlayerStore::SetBool(Keys::UseTurbo(car), flag(9));
        PlayerStore::SetBool(Keys::Peno(car), flag(10));
        PlayerStore::SetBool(Keys::UsePeno(car), flag(11));
        // No value here is -1, the one the restore skips. A step of 0 is fine, since 0 is written.
        PlayerStore::SetInt(Keys::UpgradeRPM(car), 7000 + car);
        PlayerStore::SetInt(Keys::RPM_Step(car), car % 5);
        PlayerStore::SetInt(Keys::UpgradeSpeed(car), 200 + car);
        PlayerStore::SetInt(Keys::SPEED_Step(car), (car + 2) % 5);
        PlayerStore::SetInt(Keys::RimCar(car), car % kSizes.rimsValue);
        PlayerStore::SetInt(Keys::SpoilerCar(car), car % kSizes.spoilersValue);
        PlayerStore::SetInt(Keys::Poosteh(car), car % kSizes.decalsValue);
        PlayerStore::SetColor32(Keys::CarColor(car), Rgba(200, car, 10, 255));
        PlayerStore::SetColor32(Keys::CarGlass(car), Rgba(0, 0, 0, 100 + car));
        PlayerStore::SetColor32(Keys::CarInterior(car), Rgba(90, 60, car, 255));
        PlayerStore::SetColor32(Keys::FrontLightColor(car), Rgba(255, 250, 200 + car, 255));
        PlayerStore::SetColor32(Keys::FlusherLightColor(car), Rgba(0, 128, 255, 255));
        PlayerStore::SetBool(Keys::BuyedStickers(car), flag(12));
        PlayerStore::SetBool(Keys::InteriorBuy(car), flag(13));
        PlayerStore::SetBool(Keys::PoliceLightBuyed(car), flag(14));
        PlayerStore::SetString(Keys::Stickers(car), "3,0,0,7,0,0,0,0,0," + std::to_string(car));
        PlayerStore::SetInt(Keys::CoverSteering(car), car % 4);
        PlayerStore::SetString(Keys::Emojis(car), "1,2,0,0,0," + std::to_string(car % 6));
        PlayerStore::SetInt(Keys::PoliceLights(car), car % 3);
        PlayerStore::SetString(Keys::CustomData(car), "1:0:2:0:" + std::to_string(car % 4));
        for (int j = 0; j < kSizes.rimsValue; ++j) {
            PlayerStore::SetBool(Keys::CarRingBuyed(car, j), (car + j) % 3 == 0);
            // Alpha starts at 1, because a rim colour with alpha 0 would not be restored and the
            // dumps would differ.
            PlayerStore::SetColor32(Keys::CarRimColor(car, j), Rgba(j * 9, car, 255 - j, 1 + j));
        }
        for (int j = 0; j < kSizes.spoilersValue; ++j) {
            PlayerStore::SetBool(Keys::CarSpoilerBuyed(car, j), (car + j) % 4 == 0);
            PlayerStore::SetColor32(Keys::CarSpoilerColor(car, j), Rgba(car, j, 7, 255));
        }
        for (int j = 0; j < kSizes.decalsValue; ++j) {
            PlayerStore::SetBool(Keys::CarPoostehBuyed(car, j), j % 2 == 0);
            PlayerStore::SetColor32(Keys::CarPoostehColor(car, j), Rgba(1, 2, j, 200));
        }
    }
}

// A document with `cars` cars whose every member is given; rims and the rest follow.
std::string Document(int cars, const std::string& car = R"({"Bought":1})", const std::string& extra = "") {
    // The extra text goes in right after VersionSave and has to bring its own leading comma. The
    // same car text is repeated for every car.
    std::string doc = R"({"Coins":900,"VersionSave":5)" + extra + R"(,"CarsData":[)";
    for (int i = 0; i < cars; ++i) doc += (i ? "," : "") + car;
    doc += R"(],"RimsData":[)";
    // One bought rim without a colour for each car. CarRingBuyed(car, 0) is thus a sign that the
    // car's items have been restored. The spoiler and wrap lists are empty but present, as missing
    // ones would be reported as failures.
    for (int i = 0; i < cars; ++i)
        doc += std::string(i ? "," : "") + R"({"RimBought":[true],"RimColor":[""]})";
    doc += R"(],"SpoilersData":[)";
    for (int i = 0; i < cars; ++i)
        doc += std::string(i ? "," : "") + R"({"SpoilerBought":[],"SpoilerColor":[]})";
    doc += R"(],"DecalsData":[)";
    for (int i = 0; i < cars; ++i) doc += std::string(i ? "," : "") + R"({"DecalBought":[],"DecalColor":[]})";
    return doc + "]}";
}

std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    // Failed steps are recorded as analytics events whose name is the message, then " Er in ", the
    // part that failed, and the place. The order of recording is kept, so tests can compare whole
    // lists.
    for (const AnalyticsEvent& e : Analytics::Recorded())
        if (e.kind == "error" && e.detail == "Warning") out.push_back(e.name);
    return out;
}

// Runs the two routines on a host in the persistent scene, one engine step at a time, while
// collecting the log and the analytics events. Each test starts in FirstScene, the one scene from
// which a restore opens the garage.
class SnapshotRoutineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Analytics::Clear();
        // The listener captures this and fills log, so TearDown has to remove it before the
        // fixture is destroyed.
        logId_ = Log::AddListener([this](LogType, const std::string& line) { log.push_back(line); });
        SceneManager::Register("FirstScene", [](Scene& s) { s.add("Canvas"); });
        SceneManager::Register("LoadGarage", [](Scene& s) { s.add("LoadingScreen"); });
        SceneManager::LoadScene("FirstScene");
        engine->Step();
        GameObject& manager = SceneManager::PersistentScene().add("SaveManager");
        host = &manager.add<SnapshotHost>();
        text = &manager.add("LoadingText").add<RtlText>();
        // Given as a plain Text reference, while the tests read what was shown through text.
        host->loadingText = *text;
        engine->Step();
    }
    void TearDown() override { Log::RemoveListener(logId_); }

    // StartRoutine runs the routine up to its first wait at once. The loading text and the empty
    // arrays are therefore in place before any frame is stepped.
    RoutineHandle StartBuild() { return host->StartRoutine(MakeData(host->context())); }
    RoutineHandle StartRestore(std::string doc) {
        return host->StartRoutine(LoadNewData(host->context(), doc));
    }
    // Steps frames until the routine ends; the number of frames it took.
    int RunToEnd(RoutineHandle h) {
        int frames = 0;
        // A routine that never ends gives 1000 here, which fails the tests that check the number
        // of frames.
        while (IsRunning(h) && frames < 1000) {
            engine->Step();
            ++frames;
        }
        return frames;
    }
    std::string Build() {
        RunToEnd(StartBuild());
        // The document carries the time of this build, so two builds can only be compared after
        // their SaveTime has been made equal. host->data stays filled for further checks.
        return SnapshotToJson(host->data);
    }
    void Restore(const std::string& doc) { RunToEnd(StartRestore(doc)); }
    bool Logged(const std::string& line) const {
        // Matches a whole line, not a part of one.
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    test::TestEngine engine;
    SnapshotHost* host = nullptr;
    RtlText* text = nullptr;
    std::vector<std::string> log;

  private:
    int logId_ = 0;
};

// --- building ---

TEST_F(SnapshotRoutineTest, FreshStoreBuildsTheStartingDocument) {
    host->versionData = 1;
    RoutineHandle h = StartBuild();
    RunToEnd(h);
    EXPECT_EQ(host->built, 1);
    EXPECT_TRUE(Logged("SendData"));

    // Only the form of the time can be checked. It is then replaced by a fixed one so that the
    // rest can be compared as text.
    EXPECT_TRUE(std::regex_match(host->data.SaveTime, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")))
        << host->data.SaveTime;
    host->data.SaveTime = "12/17/2026 23:54:07";
    // What a car builds to when it has no keys: 40 fuel, a charge of 1000, -1 for the four upgrade
    // values and a dark glass of low alpha. None of these equals the record's own default, so all
    // of them appear.
    std::string car =
        R"({"IranianPelak":"","HaveFuel":40.0,"PenumaticCharge":1000.0,"UpgradeRpm":-1,"UpgradeSpeed":-1,)"
        R"("RpmStep":-1,"SpeedStep":-1,"BodyColor":"00000000","GlassColor":"0000003D",)"
        R"("InteriorColor":"00000000","FrontLightColor":"FFFFFFFF","FlusherLightColor":"FFFFFFFF",)"
        R"("Stickers":"0,0,0,0,0,0,0,0,0,0","Emojies":"0,0,0,0,0,0","CustomData":"0:0:0:0:0"})";
    auto repeat = [](const std::string& element, int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + element;
        return out + "]";
    };
    // Inside a list, false and the empty string are written out, unlike a false member of a
    // record. Each list therefore has one entry for every item in the catalogue.
    auto items = [&](const char* bought, const char* colors, int n) {
        return std::string("{\"") + bought + "\":" + repeat("false", n) + ",\"" + colors +
               "\":" + repeat("\"\"", n) + "}";
    };
    std::string expected =
        R"({"Coins":5000,"Diamonds":10,"GiftsUsed":[],"LastCarSelected":-1,)"
        R"("SaveTime":"12/17/2026 23:54:07","VersionSave":1,"CarsData":)" +
        repeat(car, kCars) +
        ",\"RimsData\":" + repeat(items("RimBought", "RimColor", kSizes.rimsValue), kCars) +
        ",\"SpoilersData\":" + repeat(items("SpoilerBought", "SpoilerColor", kSizes.spoilersValue), kCars) +
        ",\"DecalsData\":" + repeat(items("DecalBought", "DecalColor", kSizes.decalsValue), kCars) + "}";
    EXPECT_EQ(SnapshotToJson(host->data), expected);
    // Building reads; it writes nothing.
    EXPECT_TRUE(PlayerStore::Keys().empty());
}

TEST_F(SnapshotRoutineTest, BuildTakesOneStepPerCarValuesAndOnePerItems) {
    RoutineHandle h = StartBuild();
    // Counts the slots that hold a record. The arrays have their full length from the start and
    // are filled one slot at a time.
    auto filled = [](const auto& arr) {
        return int(std::count_if(arr->begin(), arr->end(), [](const auto& e) { return e.has_value(); }));
    };
    ASSERT_TRUE(host->data.CarsData && host->data.RimsData);
    EXPECT_EQ(filled(host->data.CarsData), 0);
    // Odd frames fill a car's values, even ones its items. After frame 1 there is 1 car and no
    // rims, after frame 2 there is 1 of each, and after frame 3 there are 2 cars and 1 set of
    // rims.
    for (int k = 1; k <= kCarFrames; ++k) {
        engine->Step();
        ASSERT_EQ(filled(host->data.CarsData), (k + 1) / 2) << "frame " << k;
        ASSERT_EQ(filled(host->data.RimsData), k / 2) << "frame " << k;
        ASSERT_EQ(filled(host->data.SpoilersData), k / 2) << "frame " << k;
        ASSERT_EQ(filled(host->data.DecalsData), k / 2) << "frame " << k;
        ASSERT_EQ(host->built, 0);
    }
    // One more frame, in which nothing is filled, calls the callback and ends the routine.
    engine->Step();
    EXPECT_EQ(host->built, 1);
    EXPECT_FALSE(IsRunning(h));
}

TEST_F(SnapshotRoutineTest, BuildShowsItsProgressOnTheLoadingText) {
    std::vector<std::string> shown;
    RoutineHandle h = StartBuild();
    shown.push_back(text->text);
    while (IsRunning(h)) {
        engine->Step();
        if (shown.back() != text->text) shown.push_back(text->text);
    }
    // The last figure goes when the build ends.
    ASSERT_EQ(shown.size(), size_t(kCars) + 2);
    EXPECT_EQ(shown.back(), "");
    EXPECT_EQ(shown[0], "ذخیره اطلاعات ... ");
    EXPECT_EQ(shown[1], "ذخیره اطلاعات 0... ");
    EXPECT_EQ(shown[2], "ذخیره اطلاعات 2... ");
    EXPECT_EQ(shown[3], "ذخیره اطلاعات 4... ");
    EXPECT_EQ(shown[25], "ذخیره اطلاعات 50... ");
    EXPECT_EQ(shown[kCars], "ذخیره اطلاعات 96... ");
}

TEST_F(SnapshotRoutineTest, BuildWithoutLoadingTextStillRuns) {
    host->loadingText.reset();
    // The number of frames is the same with no text to write to.
    EXPECT_EQ(RunToEnd(StartBuild()), 1 + kCarFrames);
    EXPECT_EQ(host->built, 1);
}

TEST_F(SnapshotRoutineTest, FailedBuildStepIsReportedAndTheBuildGoesOn) {
    RoutineHandle h = StartBuild();
    // Ten frames finish cars 0 to 4, values and items. Car 5 is next, and it finds a snapshot
    // without arrays, which is why the first warning names it.
    for (int k = 0; k < 10; ++k) engine->Step();
    // The save manager's snapshot is replaced under the running build (a restore landing).
    host->data = MyGameData{};
    RunToEnd(h);
    EXPECT_EQ(host->built, 1);
    std::vector<std::string> warnings = Warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front(), "CarsData is missing Er in : at MakeData, car 5");
    // Every later step fails on its own and is reported in turn, yet the routine still reaches its
    // callback.
    for (const std::string& w : warnings) EXPECT_NE(w.find(" Er in : "), std::string::npos) << w;
}

TEST_F(SnapshotRoutineTest, BrokenGiftCountDoesNotCostTheCars) {
    // A negative count gives an empty list. The count itself is kept as it is, goes through the
    // document and comes back as -2, without a warning and without stopping the cars.
    PlayerStore::SetInt(Keys::numberKeyUseds, -2);
    PlayerStore::SetInt(Keys::YourCars(9), 1);
    std::string doc = Build();
    EXPECT_TRUE(Warnings().empty());
    ASSERT_TRUE(host->data.GiftsUsed.has_value());
    EXPECT_TRUE(host->data.GiftsUsed->empty());
    EXPECT_EQ(host->data.GiftUsedNumber, -2);
    EXPECT_EQ(host->data.CarsData->at(9)->Bought, 1);
    // Emptied so that the values checked below can only come from the document.
    PlayerStore::DeleteAll();
    Restore(doc);
    EXPECT_EQ(PlayerStore::GetInt(Keys::numberKeyUseds), -2);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(9)), 1);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SnapshotRoutineTest, HugeGiftCountIsListedOnlyAsFarAsIsSane) {
    PlayerStore::SetInt(Keys::numberKeyUseds, 2000000000);
    PlayerStore::SetString(Keys::stringKeyUseds(0), "NOWRUZ");
    Build();
    ASSERT_TRUE(host->data.GiftsUsed.has_value());
    // The list has an upper bound, as two billion entries could not be built. The count is still
    // saved in full.
    EXPECT_LE(host->data.GiftsUsed->size(), 10000u);
    EXPECT_EQ(host->data.GiftsUsed->at(0), "NOWRUZ");
    EXPECT_EQ(host->data.GiftUsedNumber, 2000000000);
}

// --- the round trip ---

TEST_F(SnapshotRoutineTest, FullStoreSurvivesBuildAndRestore) {
    PopulateStore();
    host->versionData = 7;
    std::map<std::string, std::string> before = StoreDump();
    std::string doc = Build();
    EXPECT_TRUE(Warnings().empty());

    // Store, snapshot and version are all cleared, so whatever is found afterwards was carried by
    // the document alone.
    PlayerStore::DeleteAll();
    host->data = MyGameData{};
    host->versionData = 0;
    Restore(doc);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(host->versionData, 7);
    EXPECT_EQ(host->restored, 1);
    EXPECT_TRUE(Logged("Saved" + std::to_string(kCars)));

    std::map<std::string, std::string> after = StoreDump();
    // The restore also writes the save time, a key that PopulateStore does not set. It is checked
    // on its own and taken out before the two dumps are compared.
    ASSERT_EQ(after.count(Keys::TimeSave.data()), 1u);
    EXPECT_EQ(after[std::string(Keys::TimeSave)], "string " + host->data.SaveTime);
    after.erase(std::string(Keys::TimeSave));
    EXPECT_EQ(after, before);

    // Building again from the restored store gives the same document.
    std::string saveTime = host->data.SaveTime;
    std::string again = Build();
    // The second build stamped a new time. Putting back the one from the document leaves only the
    // content to differ.
    host->data.SaveTime = saveTime;
    EXPECT_EQ(SnapshotToJson(host->data), doc);
}

TEST_F(SnapshotRoutineTest, CarNeverShownComesBackWithAPlate) {
    std::string doc = Build();
    // Restoring a fresh store's snapshot writes keys that were absent before, such as coins, fuel
    // and the plate flag. Values that mean nothing was chosen leave their keys unset.
    Restore(doc);
    // The absent key read as true (no plate); the snapshot carried false.
    EXPECT_TRUE(PlayerStore::HasKey(Keys::NullPelak(3)));
    EXPECT_FALSE(PlayerStore::GetBool(Keys::NullPelak(3), true));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 5000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 10);
    // The fallback of 99 tells a stored -1 from a key that was never written.
    EXPECT_EQ(PlayerStore::GetInt(Keys::SavedCar, 99), -1);
    // Upgrades never bought stay unset, so the upgrades screen seeds the catalogue's values.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::UpgradeRPM(3)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::SPEED_Step(3)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::FrontHeight(3)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarColor(3)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRimColor(3, 0)));
    EXPECT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(3)), 40.0f);
    // The default glass colour 0000003D read back: hex 3D is 61.
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarGlass(3)), Rgba(0, 0, 0, 61));
}

TEST_F(SnapshotRoutineTest, LastCarSelectedRoundTrips) {
    for (int saved : {0, -1, 5}) {
        PlayerStore::DeleteAll();
        PlayerStore::SetInt(Keys::SavedCar, saved);
        std::string doc = Build();
        // Only 0 is left out of the document. A missing member reads back as 0, so the restore
        // still writes 0, and the fallback of 99 below shows that it did.
        EXPECT_EQ(doc.find("LastCarSelected") != std::string::npos, saved != 0) << saved;
        PlayerStore::DeleteAll();
        Restore(doc);
        EXPECT_EQ(PlayerStore::GetInt(Keys::SavedCar, 99), saved);
    }
}

// --- restoring: the write rules ---

TEST_F(SnapshotRoutineTest, RestoreWriteRules) {
    // A row gives the JSON of one car, the keys set before the restore and the checks on car 0
    // afterwards. Every member that the JSON omits arrives with its new-record value.
    struct Case {
        const char* name;
        std::string car;
        std::function<void()> before;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {"upgrade -1 keeps the key", R"({"UpgradeRpm":-1,"RpmStep":-1,"UpgradeSpeed":-1,"SpeedStep":-1})",
         [] {
             PlayerStore::SetInt(Keys::UpgradeRPM(0), 7200);
             PlayerStore::SetInt(Keys::SPEED_Step(0), 3);
         },
         [] {
             // -1 means never upgraded, so a key on the device keeps its value and an absent one
             // stays absent.
             EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeRPM(0)), 7200);
             EXPECT_EQ(PlayerStore::GetInt(Keys::SPEED_Step(0)), 3);
             EXPECT_FALSE(PlayerStore::HasKey(Keys::RPM_Step(0)));
         }},
        {"upgrade 0 overwrites", R"({})", [] { PlayerStore::SetInt(Keys::UpgradeRPM(0), 7200); },
         [] {
             // The members are missing, so they read as 0, and 0 is written over the 7200. The
             // fallback of -5 rules out a key that is merely absent.
             EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeRPM(0), -5), 0);
             EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(0), -5), 0);
         }},
        {"fuel NaN is 40", R"({"HaveFuel":"NaN"})", [] { PlayerStore::SetFloat(Keys::Benzin_Car_(0), 3); },
         [] { EXPECT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(0)), 40.0f); }},
        {"fuel kept", R"({"HaveFuel":12.5})", [] {},
         [] { EXPECT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(0)), 12.5f); }},
        {"fuel 0 left out is 0", R"({})", [] { PlayerStore::SetFloat(Keys::Benzin_Car_(0), 3); },
         [] { EXPECT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(0), -1), 0.0f); }},
        {"zero stance keeps the key", R"({"RearCamber":1.5})",
         [] {
             PlayerStore::SetFloat(Keys::FrontHeight(0), -0.3f);
             PlayerStore::SetFloat(Keys::RCamber(0), 0.5f);
         },
         [] {
             // FrontHeight is missing and reads as 0, so the stored -0.3 stays. RearCamber is 1.5
             // and replaces 0.5. RearHeight is 0 with nothing stored, so no key is made.
             EXPECT_EQ(PlayerStore::GetFloat(Keys::FrontHeight(0)), -0.3f);
             EXPECT_EQ(PlayerStore::GetFloat(Keys::RCamber(0)), 1.5f);
             EXPECT_FALSE(PlayerStore::HasKey(Keys::RearHeight(0)));
         }},
        {"unpainted body and interior keep theirs", R"({"BodyColor":"00000000","InteriorColor":"00000000"})",
         [] { PlayerStore::SetColor32(Keys::CarColor(0), Rgba(9, 9, 9, 255)); },
         [] {
             // Eight zeros mean unpainted. The colour on the device wins, and where there is none
             // no key is written.
             EXPECT_EQ(PlayerStore::GetColor32(Keys::CarColor(0)), Rgba(9, 9, 9, 255));
             EXPECT_FALSE(PlayerStore::HasKey(Keys::CarInterior(0)));
         }},
        {"painted body", R"({"BodyColor":"12AB34FF","InteriorColor":"102030FF"})", [] {},
         [] {
             EXPECT_EQ(PlayerStore::GetColor32(Keys::CarColor(0)), Rgba(0x12, 0xAB, 0x34, 255));
             EXPECT_EQ(PlayerStore::GetColor32(Keys::CarInterior(0)), Rgba(0x10, 0x20, 0x30, 255));
         }},
        {"lights and glass always written", R"({"FrontLightColor":"","GlassColor":"nonsense"})",
         [] { PlayerStore::SetColor32(Keys::FrontLightColor(0), Rgba(255, 255, 255, 255)); },
         [] {
             // Here an empty, missing or unreadable colour turns into transparent black and
             // replaces even a stored white. This is the opposite of the rule for body and
             // interior.
             EXPECT_EQ(PlayerStore::GetColor32(Keys::FrontLightColor(0)), Rgba(0, 0, 0, 0));
             EXPECT_EQ(PlayerStore::GetColor32(Keys::FlusherLightColor(0)), Rgba(0, 0, 0, 0));
             EXPECT_EQ(PlayerStore::GetColor32(Keys::CarGlass(0)), Rgba(0, 0, 0, 0));
         }},
        {"empty lists become the default lists", R"({"Stickers":"","Emojies":"","CustomData":""})", [] {},
         [] {
             EXPECT_EQ(PlayerStore::GetString(Keys::Stickers(0)), "0,0,0,0,0,0,0,0,0,0");
             EXPECT_EQ(PlayerStore::GetString(Keys::Emojis(0)), "0,0,0,0,0,0");
             // CustomData has no such replacement: the empty string itself is written, which the
             // fallback "x" proves.
             EXPECT_EQ(PlayerStore::GetString(Keys::CustomData(0), "x"), "");
         }},
        {"plain values",
         R"({"Bought":1,"WithoutPelak":true,"IranianPelak":"۲۲ج۵۵۵","UseTurbo":true,)"
         R"("CoverSteeringBought":2,"PoliceLightSelected":1,"PenumaticCharge":250.5})",
         [] {},
         [] {
             EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(0)), 1);
             EXPECT_TRUE(PlayerStore::GetBool(Keys::NullPelak(0)));
             EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(0)), "۲۲ج۵۵۵");
             EXPECT_TRUE(PlayerStore::GetBool(Keys::UseTurbo(0)));
             // Turbo is missing from the JSON and reads as false. The key must exist and hold
             // false, hence the fallback of true on the next check.
             EXPECT_TRUE(PlayerStore::HasKey(Keys::Turbo(0)));
             EXPECT_FALSE(PlayerStore::GetBool(Keys::Turbo(0), true));
             EXPECT_EQ(PlayerStore::GetInt(Keys::CoverSteering(0)), 2);
             EXPECT_EQ(PlayerStore::GetInt(Keys::PoliceLights(0)), 1);
             EXPECT_EQ(PlayerStore::GetFloat(Keys::PenomaticCharge(0)), 250.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerStore::DeleteAll();
        c.before();
        // The first restore asks for LoadGarage, since it runs in FirstScene. The host lives in
        // the persistent scene, so the later rows can go on using it.
        Restore(Document(1, c.car));
        c.check();
    }
    // Nothing clears the events between rows, so this covers all of them.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SnapshotRoutineTest, ItemColoursNeedAColourThatShows) {
    std::string doc =
        R"({"CarsData":[{}],"RimsData":[{"RimBought":[true,false,true,true],)"
        R"("RimColor":["FF0000FF","FF000000","","zz"]}],)"
        R"("SpoilersData":[{"SpoilerBought":[false,true],"SpoilerColor":["00FF0080","00FF0000"]}],)"
        R"("DecalsData":[{"DecalBought":[true],"DecalColor":["0000FF01"]}]})";
    // A known colour on each rim shows which ones the restore wrote over.
    for (int j = 0; j < 4; ++j) PlayerStore::SetColor32(Keys::CarRimColor(0, j), Rgba(1, 1, 1, 255));
    Restore(doc);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(0, 0)));
    // The fallback of true separates a stored false from a missing key.
    EXPECT_FALSE(PlayerStore::GetBool(Keys::CarRingBuyed(0, 1), true));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(0, 0)), Rgba(255, 0, 0, 255));
    // Red with alpha 00, an empty string and text that is no colour leave the stored colour.
    for (int j = 1; j < 4; ++j)
        EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(0, j)), Rgba(1, 1, 1, 255)) << j;
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarSpoilerColor(0, 0)), Rgba(0, 255, 0, 128));
    // Alpha 00 means that no colour shows, so no key is made. The bought flag of the same item is
    // written all the same.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarSpoilerColor(0, 1)));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarSpoilerBuyed(0, 1)));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarPoostehBuyed(0, 0)));
    // Alpha 01 is enough for the colour to be written; only 00 is passed over.
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarPoostehColor(0, 0)), Rgba(0, 0, 255, 1));
}

TEST_F(SnapshotRoutineTest, MainValuesAndVersionComeFromTheDocument) {
    Restore(
        R"({"Coins":42,"Diamonds":3,"GiftsUsed":["A","B"],"GiftUsedNumber":2,"InstagramGift":true,)"
        R"("GameMode":1,"GameTime":1,"GameTraffic":1,"LastCarSelected":4,"SaveTime":"01/02/2027 03:04:05",)"
        R"("VersionSave":9})");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 42);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 3);
    EXPECT_EQ(PlayerStore::GetString(Keys::stringKeyUseds(1)), "B");
    EXPECT_EQ(PlayerStore::GetInt(Keys::numberKeyUseds), 2);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::InstaGetCoin));
    // Left out of the document and so read as false, but the key is still written.
    EXPECT_TRUE(PlayerStore::HasKey(Keys::TelegGetCoin));
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameTime), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameTraffic), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SavedCar), 4);
    EXPECT_EQ(PlayerStore::GetString(Keys::TimeSave), "01/02/2027 03:04:05");
    EXPECT_EQ(PlayerStore::GetInt(Keys::VersionData), 9);
    // The version goes both to the store and to the host's own field, so the next build carries it
    // on.
    EXPECT_EQ(host->versionData, 9);
    EXPECT_TRUE(Logged("Saved0"));
    EXPECT_TRUE(Warnings().empty());
}

// --- restoring: how many cars, and how fast ---

TEST_F(SnapshotRoutineTest, FortyCarDocumentLeavesTheOtherCarsAlone) {
    // Cars 38 and 39 are in the document too and must be overwritten. From car 40 on, the same
    // values must survive.
    for (int car = 38; car < kCars; ++car) {
        PlayerStore::SetInt(Keys::YourCars(car), 1);
        PlayerStore::SetInt(Keys::RimCar(car), 5);
        PlayerStore::SetBool(Keys::CarRingBuyed(car, 0), false);
    }
    Restore(Document(40, R"({"RimSelected":2})"));
    for (int car = 0; car < 40; ++car) {
        // The car text has no Bought, which reads as 0. The fallback of -1 shows that the 0 was
        // really written.
        EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(car), -1), 0) << car;
        EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(car)), 2) << car;
        EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(car, 0))) << car;
    }
    for (int car = 40; car < kCars; ++car) {
        EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(car)), 1) << car;
        EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(car)), 5) << car;
        EXPECT_FALSE(PlayerStore::GetBool(Keys::CarRingBuyed(car, 0))) << car;
        // A restored car gets this key even when the flag is false, so its absence shows that the
        // restore never came to this car.
        EXPECT_FALSE(PlayerStore::HasKey(Keys::NullPelak(car))) << car;
    }
    EXPECT_TRUE(Logged("Saved40"));
}

// A copy listing thousands of cars (broken, or made by hand) restores only the car ids a save
// can hold, at the usual pace, and says what it skipped.
TEST_F(SnapshotRoutineTest, DocumentListingFarMoreCarsStopsAtTheLastCarId) {
    constexpr int listed = 20000;
    RoutineHandle h = StartRestore(Document(listed));
    // The extra cars cost no frames: the restore takes as long as that of a full save.
    EXPECT_EQ(RunToEnd(h), 1 + kCarFrames);
    EXPECT_EQ(host->restored, 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(kCars - 1)), 1);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(kCars - 1, 0)));
    // The first two ids past the end, to catch a limit that is off by one, and the last one
    // listed.
    for (int car : {kCars, kCars + 1, listed - 1}) {
        EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(car))) << car;
        EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRingBuyed(car, 0))) << car;
    }
    EXPECT_TRUE(Logged("The save lists 20000 cars; restoring the first " + std::to_string(kCars) +
                       ", skipping " + std::to_string(listed - kCars)));
    EXPECT_TRUE(Logged("Saved" + std::to_string(kCars)));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SnapshotRoutineTest, RestoreTakesOneStepPerCarValuesAndOnePerItems) {
    RoutineHandle h = StartRestore(Document(kCars));
    EXPECT_EQ(text->text, "دریافت اطلاعات از سرور ...");
    // Starting the routine sets the text but writes nothing yet.
    EXPECT_TRUE(PlayerStore::Keys().empty());
    auto count = [](auto key) {
        int n = 0;
        for (int car = 0; car < kCars; ++car) n += PlayerStore::HasKey(key(car)) ? 1 : 0;
        return n;
    };
    // Binds the item index, since count() passes only the car.
    auto rimBought = [](int car) { return Keys::CarRingBuyed(car, 0); };
    // The first frame is the header's, so cars come one frame later than in a build. Frame 2
    // writes the values of car 0, frame 3 its rims and frame 4 the values of car 1.
    for (int k = 1; k <= kCarFrames; ++k) {
        engine->Step();
        ASSERT_EQ(count(Keys::YourCars), k / 2) << "frame " << k;
        ASSERT_EQ(count(rimBought), (k - 1) / 2) << "frame " << k;
        ASSERT_EQ(host->restored, 0);
    }
    // The last car's items and the callback share this frame. The total is again 1 + kCarFrames.
    engine->Step();
    EXPECT_EQ(count(rimBought), kCars);
    EXPECT_EQ(host->restored, 1);
    EXPECT_FALSE(IsRunning(h));
}

TEST_F(SnapshotRoutineTest, RestoreShowsItsProgressOnTheLoadingText) {
    // A catalogue of 49 car ids, so the progress reaches 100.
    host->sizes.carsValue = 49;
    std::vector<std::string> shown;
    RoutineHandle h = StartRestore(Document(49));
    shown.push_back(text->text);
    while (IsRunning(h)) {
        engine->Step();
        if (shown.back() != text->text) shown.push_back(text->text);
    }
    // The last figure goes when the restore ends.
    ASSERT_EQ(shown.size(), 51u);
    EXPECT_EQ(shown.back(), "");
    EXPECT_EQ(shown[0], "دریافت اطلاعات از سرور ...");
    EXPECT_EQ(shown[1], "دریافت اطلاعات 0... ");
    EXPECT_EQ(shown[2], "دریافت اطلاعات 2... ");
    EXPECT_EQ(shown[47], "دریافت اطلاعات 96... ");
    EXPECT_EQ(shown[48], "دریافت اطلاعات 98... ");
    // Car 48 lands on exactly 100.
    EXPECT_EQ(shown[49], "صبور باشید ...");
    EXPECT_TRUE(Logged("Saved49"));
}

TEST_F(SnapshotRoutineTest, RestoreInFirstSceneOpensTheGarage) {
    Restore(Document(2));
    // The restore only asks for the scene; it becomes the active one on the next step.
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
}

TEST_F(SnapshotRoutineTest, RestoreElsewhereStaysThere) {
    SceneManager::Register("Garage", [](Scene& s) { s.add("Hub"); });
    SceneManager::LoadScene("Garage");
    engine->Step();
    Restore(Document(2));
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Garage");
    // The callback does not depend on the scene; only the move to the garage does.
    EXPECT_EQ(host->restored, 1);
}

// --- restoring: failures ---

TEST_F(SnapshotRoutineTest, DocumentThatDoesNotParseWritesNothing) {
    // With a full store, an unchanged dump proves that nothing was written, deleted or replaced.
    PopulateStore();
    std::string whole = Build();
    std::map<std::string, std::string> before = StoreDump();
    MyGameData kept = host->data;
    // Besides cut-off text and a server's error page, the last two documents are valid JSON with
    // one value of the wrong kind. In the final one it sits in the second car, so the whole text
    // must be read before the first key is written.
    for (std::string doc : {std::string(""), std::string("<html>502 Bad Gateway</html>"),
                            whole.substr(0, whole.size() - 3), whole.substr(0, 40), std::string("[1,2]"),
                            std::string(R"({"Coins":"lots","CarsData":[{"Bought":1}]})"),
                            std::string(R"({"Coins":1,"CarsData":[{"Bought":1},{"WithoutPelak":"yes"}]})")}) {
        SCOPED_TRACE(doc.substr(0, 60));
        Analytics::Clear();
        // A value found neither in the document nor in the store, so an overwritten version would
        // show.
        host->versionData = 8;
        host->restored = 0;
        // Every pass ends in LoadGarage, so FirstScene has to be loaded again for the scene check
        // below to mean anything.
        SceneManager::LoadScene("FirstScene");
        engine->Step();
        Restore(doc);
        EXPECT_EQ(StoreDump(), before);
        EXPECT_EQ(host->data.SaveTime, kept.SaveTime);
        EXPECT_EQ(host->versionData, 8);
        std::vector<std::string> warnings = Warnings();
        // A document that cannot be read is one failure, not one for each car.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(" Er in Main : at LoadNewData, main values"), std::string::npos)
            << warnings[0];
        // The player still gets into the game, with the progress on the device.
        EXPECT_EQ(host->restored, 1);
        engine->Step();
        EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
    }
}

TEST_F(SnapshotRoutineTest, ShortGiftListEndsTheGiftsAtTheFirstGap) {
    Restore(
        R"({"GiftsUsed":["FIRST"],"GiftUsedNumber":3,"CarsData":[{"Bought":1}],)"
        R"("RimsData":[{"RimBought":[],"RimColor":[]}],"SpoilersData":[{"SpoilerBought":[],"SpoilerColor":[]}],)"
        R"("DecalsData":[{"DecalBought":[],"DecalColor":[]}]})");
    EXPECT_EQ(PlayerStore::GetString(Keys::stringKeyUseds(0)), "FIRST");
    EXPECT_FALSE(PlayerStore::HasKey(Keys::stringKeyUseds(1)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::stringKeyUseds(2)));
    // The count comes from the document unchanged, although only one of the three gifts could be
    // written.
    EXPECT_EQ(PlayerStore::GetInt(Keys::numberKeyUseds), 3);
    // Gift 2 has no entry either but is not reported, because the loop ends at gift 1.
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"GiftsUsed has no element 1 Er in Gifts : at LoadNewData, gift 1"}));
    EXPECT_TRUE(Logged("GiftsUsed has no element 1"));
    // The cars are restored all the same.
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(0)), 1);
}

TEST_F(SnapshotRoutineTest, MissingGiftListIsOneFailure) {
    // Two gifts are counted and neither can be read, yet the first failure ends the gifts.
    Restore(R"({"GiftUsedNumber":2})");
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"GiftsUsed is missing Er in Gifts : at LoadNewData, gift 0"}));
}

TEST_F(SnapshotRoutineTest, FirstItemFailureEndsThatCarsItemsOnly) {
    // Car 0: the second rim has no colour entry, so its spoilers and wraps are not reached.
    std::string doc =
        R"({"CarsData":[{"Bought":1},{"Bought":1}],)"
        R"("RimsData":[{"RimBought":[true,true,true],"RimColor":["FF0000FF"]},{"RimBought":[true],"RimColor":[""]}],)"
        R"("SpoilersData":[{"SpoilerBought":[true],"SpoilerColor":[""]},{"SpoilerBought":[true],"SpoilerColor":[""]}],)"
        R"("DecalsData":[{"DecalBought":[true],"DecalColor":[""]},{"DecalBought":[true],"DecalColor":[""]}]})";
    // Rim 1 has a bought flag but no colour. The lookup fails there, and rim 2 and the rest of car
    // 0's items are left out. The next car starts afresh.
    Restore(doc);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(0, 0)));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(0, 0)), Rgba(255, 0, 0, 255));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(0, 1)));  // written before its colour was looked up
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRingBuyed(0, 2)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarSpoilerBuyed(0, 0)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarPoostehBuyed(0, 0)));
    // Car 1 is whole.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(1, 0)));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarSpoilerBuyed(1, 0)));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarPoostehBuyed(1, 0)));
    // One warning for the car, however many of its items were not reached.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "RimColor has no element 1 Er in Others : at LoadNewData, items of car 0"}));
}

TEST_F(SnapshotRoutineTest, EmptyCarAndMissingItemsAreReportedPerCar) {
    // Car 0 failed when it was built (null); car 2 has no item records at all.
    std::string doc = R"({"CarsData":[null,{"Bought":1},{"Bought":1}],)"
                      R"("RimsData":[{"RimBought":[true],"RimColor":[""]},null],)"
                      R"("SpoilersData":[{"SpoilerBought":[],"SpoilerColor":[]},null],)"
                      R"("DecalsData":[{"DecalBought":[],"DecalColor":[]},null]})";
    Restore(doc);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(0)));
    // Values and items are separate steps, so a car whose record is null still gets its items.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(0, 0)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(1)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(2)), 1);
    // Three different failures: a null car, a null item record and an array that ends too soon.
    // Each costs only its own step, and the messages follow the order of the cars.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "CarsData[0] is null Er in Car Data : at LoadNewData, car 0",
                              "RimsData[1] is null Er in Others : at LoadNewData, items of car 1",
                              "RimsData has no element 2 Er in Others : at LoadNewData, items of car 2",
                          }));
    // The number is that of the cars listed, including those with a step that failed.
    EXPECT_TRUE(Logged("Saved3"));
}

}  // namespace
