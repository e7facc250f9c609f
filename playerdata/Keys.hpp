#pragma once
// Every key name of the player store and the settings store. Callers never build a key by
// hand: a typo in a key is a save file that silently forgets.
//
// Naming: a key's function or constant carries the key's own literal parts, joined, with the
// game's spellings ("RingBuyed", "Poosteh", "Benzin_Car_", "NewChallange": kept for saves and
// the wire, see GLOSSARY.md), and takes the numbers in the order they appear in the key:
//   "YourCars"<car>                 -> Keys::YourCars(car)
//   "Car"<car>"RingBuyed"<rim>      -> Keys::CarRingBuyed(car, rim)
//   "Car"<car>"Poosteh"<wrap>"Color" -> Keys::CarPoostehColor(car, wrap)
//   "NewChallange"<n>"Step"         -> Keys::NewChallangeStep(n)
// A key without numbers is a constant: Keys::Coins is "Coins".
// The purchase flows also read better with the item names used by the screens, so the per-car
// item keys have those names too (Keys::rimBought is Keys::CarRingBuyed).
// The showroom's global keys live in Keys::Showroom, the settings store's in Keys::Settings.
#include <string>
#include <string_view>

namespace kavrel::Keys {

namespace detail {
inline void append(std::string& out, std::string_view part) {
    out += part;
}
inline void append(std::string& out, int number) {
    out += std::to_string(number);
}
template <class... Parts>
std::string join(const Parts&... parts) {
    std::string out;
    out.reserve(32);
    (append(out, parts), ...);
    return out;
}
}  // namespace detail

// --- global keys ---
inline constexpr std::string_view Coins = "Coins";
inline constexpr std::string_view Diamonds = "Diamonds";
inline constexpr std::string_view SavedCar = "SavedCar";
inline constexpr std::string_view SelectedCar = "SelectedCar";
inline constexpr std::string_view SelectedCarMulti = "SelectedCarMulti";
inline constexpr std::string_view SingleMap = "SingleMap";
inline constexpr std::string_view TimerPlaying = "TimerPlaying";
inline constexpr std::string_view GameMode = "GameMode";
inline constexpr std::string_view GameTimes = "GameTimes";
inline constexpr std::string_view GameTime = "GameTime";
inline constexpr std::string_view GameTraffic = "GameTraffic";
inline constexpr std::string_view WeatherGame = "WeatherGame";
inline constexpr std::string_view VersionData = "VersionData";
// The version of the last snapshot sent to the cloud save, written before it leaves: a store
// whose answer was lost may have been kept, so the next save goes past it.
inline constexpr std::string_view VersionSent = "VersionSent";
inline constexpr std::string_view TimeSave = "TimeSave";
inline constexpr std::string_view numberKeyUseds = "numberKeyUseds";
inline std::string stringKeyUseds(int n) {
    return detail::join("stringKeyUseds", n);
}
inline constexpr std::string_view InstaGetCoin = "InstaGetCoin";
inline constexpr std::string_view TelegGetCoin = "TelegGetCoin";
inline constexpr std::string_view CarSound = "CarSound";
inline constexpr std::string_view UiSound = "UiSound";
inline constexpr std::string_view SteerSens = "SteerSens";
inline constexpr std::string_view Controller = "Controller";
inline constexpr std::string_view DeviceController = "DeviceController";
// The player's binding of one of their actions (InputMap), as its binding text.
inline std::string InputBinding(std::string_view action) {
    return "InputBinding" + std::string(action);
}
inline constexpr std::string_view Graphic = "Graphic";
inline constexpr std::string_view GearboxType = "GearboxType";
inline constexpr std::string_view GasPedal = "GasPedal";

// Parking challenges.
inline std::string NewChallange(int n) {
    return detail::join("NewChallange", n);
}
inline std::string NewChallangeStep(int n) {
    return detail::join("NewChallange", n, "Step");
}
inline std::string NewChallangeGetReward(int n) {
    return detail::join("NewChallange", n, "GetReward");
}

// Markers of the one-time migrations.
inline constexpr std::string_view upcars = "upcars";
inline constexpr std::string_view elxOp = "elxOp";
inline constexpr std::string_view syncRim = "syncRim";
inline constexpr std::string_view remapNewSetting = "remapNewSetting";

// --- per-car keys (<car> is the car id, not the catalogue index) ---
inline std::string YourCars(int car) {
    return detail::join("YourCars", car);
}
inline std::string Benzin_Car_(int car) {
    return detail::join("Benzin_Car_", car);
}
inline std::string PenomaticCharge(int car) {
    return detail::join("PenomaticCharge", car);
}
inline std::string RimCar(int car) {
    return detail::join("RimCar", car);
}
inline std::string SpoilerCar(int car) {
    return detail::join("SpoilerCar", car);
}
inline std::string Poosteh(int car) {
    return detail::join("Poosteh", car);
}
inline std::string NullPelak(int car) {
    return detail::join("NullPelak", car);
}
inline std::string IranPelak(int car) {
    return detail::join("IranPelak", car);
}
inline std::string FrontHeight(int car) {
    return detail::join("FrontHeight", car);
}
inline std::string RearHeight(int car) {
    return detail::join("RearHeight", car);
}
inline std::string FCamber(int car) {
    return detail::join("FCamber", car);
}
inline std::string RCamber(int car) {
    return detail::join("RCamber", car);
}

// Extras bought, and switched on.
inline std::string Remap(int car) {
    return detail::join("Remap", car);
}
inline std::string Nitro(int car) {
    return detail::join("Nitro", car);
}
inline std::string Smoker(int car) {
    return detail::join("Smoker", car);
}
inline std::string Turbo(int car) {
    return detail::join("Turbo", car);
}
inline std::string BackFire(int car) {
    return detail::join("BackFire", car);
}
inline std::string Peno(int car) {
    return detail::join("Peno", car);
}
inline std::string UseRemap(int car) {
    return detail::join("UseRemap", car);
}
inline std::string UseNitro(int car) {
    return detail::join("UseNitro", car);
}
inline std::string UseSmoker(int car) {
    return detail::join("UseSmoker", car);
}
inline std::string UseTurbo(int car) {
    return detail::join("UseTurbo", car);
}
inline std::string UseBackFire(int car) {
    return detail::join("UseBackFire", car);
}
inline std::string UsePeno(int car) {
    return detail::join("UsePeno", car);
}

// Engine and gearbox upgrades.
inline std::string UpgradeRPM(int car) {
    return detail::join("UpgradeRPM", car);
}
inline std::string RPM_Step(int car) {
    return detail::join("RPM_Step", car);
}
inline std::string UpgradeSpeed(int car) {
    return detail::join("UpgradeSpeed", car);
}
inline std::string SPEED_Step(int car) {
    return detail::join("SPEED_Step", car);
}

// Stickers, interior, police lights, body kits.
inline std::string BuyedStickers(int car) {
    return detail::join("BuyedStickers", car);
}
inline std::string Stickers(int car) {
    return detail::join("Stickers", car);
}
inline std::string InteriorBuy(int car) {
    return detail::join("InteriorBuy", car);
}
inline std::string Emojis(int car) {
    return detail::join("Emojis", car);
}
inline std::string CoverSteering(int car) {
    return detail::join("CoverSteering", car);
}
inline std::string PoliceLightBuyed(int car) {
    return detail::join("PoliceLightBuyed", car);
}
inline std::string PoliceLights(int car) {
    return detail::join("PoliceLights", car);
}
inline std::string CustomData(int car) {
    return detail::join("CustomData", car);
}

// Colours.
inline std::string CarColor(int car) {
    return detail::join("Car", car, "Color");
}
inline std::string CarGlass(int car) {
    return detail::join("Car", car, "Glass");
}
inline std::string CarInterior(int car) {
    return detail::join("Car", car, "Interior");
}
inline std::string FrontLightColor(int car) {
    return detail::join("FrontLight", car, "Color");
}
inline std::string FlusherLightColor(int car) {
    return detail::join("FlusherLight", car, "Color");
}

// --- per-car, per-item keys ---
inline std::string CarRingBuyed(int car, int rim) {
    return detail::join("Car", car, "RingBuyed", rim);
}
inline std::string CarRimColor(int car, int rim) {
    return detail::join("Car", car, "RimColor", rim);
}
inline std::string CarSpoilerBuyed(int car, int sp) {
    return detail::join("Car", car, "SpoilerBuyed", sp);
}
inline std::string CarSpoilerColor(int car, int sp) {
    return detail::join("Car", car, "SpoilerColor", sp);
}
inline std::string CarPoostehBuyed(int car, int wrap) {
    return detail::join("Car", car, "PoostehBuyed", wrap);
}
inline std::string CarPoostehColor(int car, int wrap) {
    return detail::join("Car", car, "Poosteh", wrap, "Color");
}

// The same keys by item name.
inline std::string rimBought(int car, int rim) {
    return CarRingBuyed(car, rim);
}
inline std::string RimBought(int car, int rim) {
    return CarRingBuyed(car, rim);
}
inline std::string RimColor(int car, int rim) {
    return CarRimColor(car, rim);
}
inline std::string SpoilerBought(int car, int sp) {
    return CarSpoilerBuyed(car, sp);
}
inline std::string SpoilerColor(int car, int sp) {
    return CarSpoilerColor(car, sp);
}
inline std::string PoostehBought(int car, int wrap) {
    return CarPoostehBuyed(car, wrap);
}
inline std::string PoostehColor(int car, int wrap) {
    return CarPoostehColor(car, wrap);
}

// --- showroom and its tuning screen: global keys, not per car ---
namespace Showroom {
inline std::string RingBuyed(int rim) {
    return detail::join("RingBuyed", rim);
}
inline std::string SpoilerBuyed(int sp) {
    return detail::join("SpoilerBuyed", sp);
}
inline std::string PoostehBuyed(int wrap) {
    return detail::join("PoostehBuyed", wrap);
}
inline std::string RimColor(int rim) {
    return detail::join("RimColor", rim);
}
inline std::string SpoilerColor(int sp) {
    return detail::join("SpoilerColor", sp);
}
inline std::string RimColorInt(int rim) {
    return detail::join("RimColorInt", rim);
}
inline std::string SpoilerColorInt(int sp) {
    return detail::join("SpoilerColorInt", sp);
}
inline std::string PoostehColor(int car) {
    return detail::join("Poosteh", car, "Color");
}
inline std::string FHeight(int car) {
    return detail::join("FHeight", car);
}
inline std::string RHeight(int car) {
    return detail::join("RHeight", car);
}
inline std::string Pelak(int car) {
    return detail::join("Pelak", car);
}
inline constexpr std::string_view FirstCar = "FirstCar";
inline constexpr std::string_view Name = "Name";
inline constexpr std::string_view Controll = "Controll";
// The wheel screen of the tuning screen.
inline constexpr std::string_view Car = "Car";
inline std::string CarRim(int car) {
    return detail::join("Car", car, "Rim");
}
inline std::string CarRimColor(int car, int rim) {
    return detail::join("Car", car, "Rim", rim, "Color");
}
inline std::string RimColors(int n) {
    return detail::join("RimColors", n);
}
}  // namespace Showroom

// --- the settings store (a separate file; "SelectedCar" there is not the player store's) ---
namespace Settings {
inline constexpr std::string_view SelectedCar = "SelectedCar";
inline constexpr std::string_view GameServicePlayerName = "GameServicePlayerName";
}  // namespace Settings

// --- defaults on read that more than one screen uses ---
namespace Defaults {
inline constexpr int Coins = 5000;
inline constexpr int Diamonds = 10;
inline constexpr int SavedCar = -1;  // never chose a car: first play
inline constexpr std::string_view SingleMap = "map0";
inline constexpr float CarSound = 1.0f;
inline constexpr float UiSound = 1.0f;
inline constexpr float SteerSens = 1.0f;
inline constexpr float PenomaticCharge = 1000.0f;  // full
inline constexpr std::string_view GameServicePlayerName = "Player";
}  // namespace Defaults

}  // namespace kavrel::Keys
