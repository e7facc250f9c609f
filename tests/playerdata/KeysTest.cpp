// Key names are the save format: a renamed key is progress the player loses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "playerdata/Keys.hpp"

using namespace kavrel;

namespace {

// Each entry pairs a key as Keys builds it with the literal text a save file holds. Spellings such
// as NewChallange, BuyedStickers and Controll belong to the format: correcting one in Keys fails
// here, because a value stored under the old name would no longer be found. Only listed keys are
// checked, so a new key needs its own entry. Showroom keys have a namespace of their own because
// names repeat: S::RimColor(4) gives RimColor4, while Keys::RimColor(12, 4) gives Car12RimColor4.
TEST(KeysTest, EveryKeyIsSpelledAsTheSaveFilesSpellIt) {
    namespace S = Keys::Showroom;
    // The number's place differs from key to key, so no single rule builds them all: RimCar7 ends
    // with it, Car12Color has it in the middle. With two numbers the car comes first, so (12, 4)
    // gives Car12RingBuyed4, yet the Poosteh colour puts the item before the last word: (3, 12)
    // gives Car3Poosteh12Color. The two arguments always differ, so swapping them would show. Some
    // texts appear under two functions, such as CarRingBuyed and rimBought; both must build the
    // same key, or one would miss what the other stored.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // global
        {std::string(Keys::Coins), "Coins"},
        {std::string(Keys::Diamonds), "Diamonds"},
        {std::string(Keys::SavedCar), "SavedCar"},
        {std::string(Keys::SelectedCar), "SelectedCar"},
        {std::string(Keys::SelectedCarMulti), "SelectedCarMulti"},
        {std::string(Keys::SingleMap), "SingleMap"},
        {std::string(Keys::TimerPlaying), "TimerPlaying"},
        {std::string(Keys::GameMode), "GameMode"},
        {std::string(Keys::GameTimes), "GameTimes"},
        {std::string(Keys::GameTime), "GameTime"},
        {std::string(Keys::GameTraffic), "GameTraffic"},
        {std::string(Keys::WeatherGame), "WeatherGame"},
        {std::string(Keys::VersionData), "VersionData"},
        {std::string(Keys::TimeSave), "TimeSave"},
        {std::string(Keys::numberKeyUseds), "numberKeyUseds"},
        {Keys::stringKeyUseds(0), "stringKeyUseds0"},
        {std::string(Keys::InstaGetCoin), "InstaGetCoin"},
        {std::string(Keys::TelegGetCoin), "TelegGetCoin"},
        {std::string(Keys::CarSound), "CarSound"},
        {std::string(Keys::UiSound), "UiSound"},
        {std::string(Keys::SteerSens), "SteerSens"},
        {std::string(Keys::Controller), "Controller"},
        {std::string(Keys::DeviceController), "DeviceController"},
        {std::string(Keys::Graphic), "Graphic"},
        {std::string(Keys::GearboxType), "GearboxType"},
        {std::string(Keys::GasPedal), "GasPedal"},
        {Keys::NewChallange(3), "NewChallange3"},
        {Keys::NewChallangeStep(3), "NewChallange3Step"},
        {Keys::NewChallangeGetReward(11), "NewChallange11GetReward"},
        {std::string(Keys::upcars), "upcars"},
        {std::string(Keys::elxOp), "elxOp"},
        {std::string(Keys::syncRim), "syncRim"},
        {std::string(Keys::remapNewSetting), "remapNewSetting"},
        // per car
        {Keys::YourCars(12), "YourCars12"},
        {Keys::YourCars(0), "YourCars0"},
        {Keys::Benzin_Car_(7), "Benzin_Car_7"},
        {Keys::PenomaticCharge(7), "PenomaticCharge7"},
        {Keys::RimCar(7), "RimCar7"},
        {Keys::SpoilerCar(7), "SpoilerCar7"},
        {Keys::Poosteh(7), "Poosteh7"},
        {Keys::NullPelak(7), "NullPelak7"},
        {Keys::IranPelak(7), "IranPelak7"},
        {Keys::FrontHeight(7), "FrontHeight7"},
        {Keys::RearHeight(7), "RearHeight7"},
        {Keys::FCamber(7), "FCamber7"},
        {Keys::RCamber(7), "RCamber7"},
        {Keys::Remap(7), "Remap7"},
        {Keys::Nitro(7), "Nitro7"},
        {Keys::Smoker(7), "Smoker7"},
        {Keys::Turbo(7), "Turbo7"},
        {Keys::BackFire(7), "BackFire7"},
        {Keys::Peno(7), "Peno7"},
        {Keys::UseRemap(7), "UseRemap7"},
        {Keys::UseNitro(7), "UseNitro7"},
        {Keys::UseSmoker(7), "UseSmoker7"},
        {Keys::UseTurbo(7), "UseTurbo7"},
        {Keys::UseBackFire(7), "UseBackFire7"},
        {Keys::UsePeno(7), "UsePeno7"},
        {Keys::UpgradeRPM(7), "UpgradeRPM7"},
        {Keys::RPM_Step(7), "RPM_Step7"},
        {Keys::UpgradeSpeed(7), "UpgradeSpeed7"},
        {Keys::SPEED_Step(7), "SPEED_Step7"},
        {Keys::BuyedStickers(7), "BuyedStickers7"},
        {Keys::Stickers(7), "Stickers7"},
        {Keys::InteriorBuy(7), "InteriorBuy7"},
        {Keys::Emojis(7), "Emojis7"},
        {Keys::CoverSteering(7), "CoverSteering7"},
        {Keys::PoliceLightBuyed(7), "PoliceLightBuyed7"},
        {Keys::PoliceLights(7), "PoliceLights7"},
        {Keys::CustomData(7), "CustomData7"},
        {Keys::CarColor(12), "Car12Color"},
        {Keys::CarGlass(12), "Car12Glass"},
        {Keys::CarInterior(12), "Car12Interior"},
        {Keys::FrontLightColor(12), "FrontLight12Color"},
        {Keys::FlusherLightColor(12), "FlusherLight12Color"},
        // per car, per item
        {Keys::CarRingBuyed(12, 4), "Car12RingBuyed4"},
        {Keys::rimBought(12, 4), "Car12RingBuyed4"},
        {Keys::RimBought(1, 23), "Car1RingBuyed23"},
        {Keys::CarRimColor(12, 4), "Car12RimColor4"},
        {Keys::RimColor(12, 4), "Car12RimColor4"},
        {Keys::CarSpoilerBuyed(3, 9), "Car3SpoilerBuyed9"},
        {Keys::SpoilerBought(3, 9), "Car3SpoilerBuyed9"},
        {Keys::CarSpoilerColor(3, 9), "Car3SpoilerColor9"},
        {Keys::SpoilerColor(3, 9), "Car3SpoilerColor9"},
        {Keys::CarPoostehBuyed(3, 12), "Car3PoostehBuyed12"},
        {Keys::PoostehBought(3, 12), "Car3PoostehBuyed12"},
        {Keys::CarPoostehColor(3, 12), "Car3Poosteh12Color"},
        {Keys::PoostehColor(3, 12), "Car3Poosteh12Color"},
        // showroom
        {S::RingBuyed(4), "RingBuyed4"},
        {S::SpoilerBuyed(4), "SpoilerBuyed4"},
        {S::PoostehBuyed(4), "PoostehBuyed4"},
        {S::RimColor(4), "RimColor4"},
        {S::SpoilerColor(4), "SpoilerColor4"},
        {S::RimColorInt(4), "RimColorInt4"},
        {S::SpoilerColorInt(4), "SpoilerColorInt4"},
        {S::PoostehColor(5), "Poosteh5Color"},
        {S::FHeight(5), "FHeight5"},
        {S::RHeight(5), "RHeight5"},
        {S::Pelak(5), "Pelak5"},
        {std::string(S::FirstCar), "FirstCar"},
        {std::string(S::Name), "Name"},
        {std::string(S::Controll), "Controll"},
        {std::string(S::Car), "Car"},
        {S::CarRim(5), "Car5Rim"},
        {S::CarRimColor(5, 2), "Car5Rim2Color"},
        {S::RimColors(2), "RimColors2"},
        // settings store
        {std::string(Keys::Settings::SelectedCar), "SelectedCar"},
        {std::string(Keys::Settings::GameServicePlayerName), "GameServicePlayerName"},
    };
    // A mismatch doesn't stop the loop, so one run reports all the wrong keys, each with both
    // texts. The comparison is exact, including case and underscores: upcars and numberKeyUseds
    // start with a small letter, and Benzin_Car_7 keeps both underscores. Each pair is compared on
    // its own, so two keys with the same text go unnoticed. SelectedCar is listed twice, once
    // among the global keys and once for the settings store, and both entries pass.
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

}  // namespace
