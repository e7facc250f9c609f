#pragma once
// The garage's catalogues: cars, rims, spoilers and wraps, plus the coin prices of the upgrade
// ladders. They are data files in the data folder (cars.json, rims.json, spoilers.json,
// wraps.json, upgrades.json), read once at start; `SharedData` copies the records into the
// garage scene and the content builds every car's model from the same files.
//
// The data folder is the Config key "data_dir", else the data shipped with the executable.
//
// A broken file is fatal for the garage: the loader logs one clear line per fault, naming the
// file, the entry and the field ("…/cars.json: entry 3: field 'car_Cost' must be …"), and the
// whole catalogue reads as empty, so the garage shows no car rather than a half-priced shop.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/SaveFormat.hpp"

namespace kavrel {

class Button;
class Material;
class Sprite;
using MaterialPtr = std::shared_ptr<Material>;

// --- the records the garage screens use ---------------------------------------------------

// One car of the car catalogue. Entry i holds the car whose model has car id i.
struct CarManager {
    std::string garageCarName;  // model resource "GarageCars/" + this
    int car_Cost = 0;
    int bought = 0;   // 1 when owned; refreshed from the store whenever a car is shown
    int buyWith = 0;  // 0 coins, 1 diamonds
    bool specialCar = false;
    std::shared_ptr<Sprite> CompanyLogo;
    std::string CompanyName;
    std::string CarName;
    int DefaultSpeed = 0, MaxSpeed = 0;
    int DefaultRPM = 0, MaxRPM = 0;
    int CurrentSpeed = 0, CurrentRPM = 0;
    float defaultHeight = -0.35f;
    float minHeight = -0.4f, maxHeight = -0.2f;
    float steering = 0, com = 0;  // 0..1 fills of the upgrade screen's bars
    bool canRemap = false;
    int remapSpeed = 0;
};

struct RimManager {
    Color rim_Color = Color::white();
    MaterialPtr RimMaterial;  // taken from the shown model when it loads
    int buyWith = 0;          // 0 coins, 1 diamonds
    bool bought = false;
    bool selected = false;
    int rim_Id = 0;
    int rim_Cost = 0;
    Ref<Button> rim_Button;
};

// Spoilers are always priced in coins.
struct SpoilerManager {
    Color spoiler_Color = Color::white();
    MaterialPtr SpoilerMaterial;
    bool bought = false;
    bool selected = false;
    int spoiler_Id = 0;
    int spoiler_Cost = 0;
    Ref<Button> spoiler_Button;
};

// A wrap ("Poosteh"); always priced in coins.
struct DecalManager {
    Color decal_Color = Color::white();
    bool bought = false;
    bool selected = false;
    int decal_Id = 0;
    int decal_Cost = 0;
    Ref<Button> decal_Button;
};

// A colour swatch button of the colour pickers.
class ColorValue : public Component {
  public:
    Color colors = Color::white();
};

// --- what the content needs to build the models --------------------------------------------

enum class DriveLayout { FWD, RWD, AWD };
enum class BodyStyle { Sedan, Hatchback, Suv, Pickup, Coupe };

const char* DriveLayoutName(DriveLayout d);  // "FWD", "RWD", "AWD"
const char* BodyStyleName(BodyStyle s);      // "sedan", "hatchback", "suv", "pickup", "coupe"

// A car's body as the model builder lofts it (carbodies.json): the shape that tells one car
// from another. Shares are of the car's length (from the nose) and height (from the road).
enum class BodyClass { Sedan, Hatchback, Estate, Pickup, Van, Suv, Coupe, Sports };
enum class LampShape { Rect, Round, TwinRound, Slim, Swept };
enum class GrilleShape { None, Bar, Wide, Split, Twin, Mesh };
const char* BodyClassName(BodyClass c);  // "sedan", ..., "coupe", "sports"

struct LampLook {
    LampShape shape = LampShape::Rect;
    float width = 0.3f, height = 0.12f;  // metres
};

struct CarBodyProfile {
    BodyClass bodyClass = BodyClass::Sedan;
    float track = 1.4f;          // metres between the wheel centres across the car
    float frontOverhang = 0.8f;  // metres from the nose to the front axle
    float clearance = 0.15f;     // metres from the road to the sill at the stock ride height
    float belt = 0.62f;          // share of the height where the side windows start
    // The side silhouette's top line from nose to tail as (share of length, share of height),
    // and where on it the glass starts and ends: the windscreen's foot and head, the rear
    // window's head and foot.
    std::vector<Vector2> silhouette;
    int windscreenFoot = 0, windscreenHead = 0, rearWindowHead = 0, rearWindowFoot = 0;
    float noseTaper = 0.9f, tailTaper = 0.94f;  // plan-view width share at the two ends
    float tumblehome = 0.82f;                   // the roof's width share of the body's
    float arch = 1.15f;                         // wheel-arch radius over the wheel radius
    LampLook headlamp, taillamp;
    GrilleShape grille = GrilleShape::Wide;
    float grilleWidth = 0.6f, grilleHeight = 0.14f;  // metres
    bool fourDoors = true;
};

// The model side of a car entry: its own colours, size and dashboard, in metres and degrees.
struct CarModelData {
    int carId = 0;
    std::string maker;  // key into CatalogueData::makers
    BodyStyle style = BodyStyle::Sedan;
    DriveLayout drive = DriveLayout::RWD;
    Color bodyColor = Color::white();
    Color glassColor{0, 0, 0, 0.24f};
    Color interiorColor{0.15f, 0.15f, 0.15f, 1};
    float length = 4.2f, width = 1.7f, height = 1.45f, wheelbase = 2.5f, wheelRadius = 0.31f;
    // Dashboard end angles as modelled, and those of a fully upgraded car.
    float maxSpeedAngle = 240, maxRPMAngle = 240;
    int MaxUpSpeedAngle = 270, MaxUpRpmAngle = 270;
    int stickerAreas = 10;  // 1..10
    bool bodyKit = true;    // carries the five body-kit groups
    // Optional in the data: dashboard emoji positions (0..6), a steering-wheel cover, and an
    // interior-colour point the interior view offers.
    int emojiSlots = 6;
    bool steeringCover = true;
    bool interiorColorArrow = true;
    CarBodyProfile body;
};

// A maker's badge, a small vector emblem: an outline shape filled with `color`, edged with
// `edge`, and a motif drawn over it in `ink`.
enum class EmblemShape { Circle, Oval, Shield, Diamond, Hexagon, Wings, Rounded };
enum class EmblemMotif { Star, Rings, Bars, Chevrons, Diamonds, Crescent, Bolt, Cross, Wave, Triangle };
struct EmblemLook {
    EmblemShape shape = EmblemShape::Circle;
    EmblemMotif motif = EmblemMotif::Star;
    int count = 1;  // points of a star, rings, bars, chevrons or diamonds
    Color edge = Color::white(), ink = Color::white();
};

struct CarMaker {
    std::string key;   // the maker's Latin key, which the cars name ("IKCO")
    std::string name;  // Persian display name ("ایران خودرو")
    Color color = Color::white();
    EmblemLook emblem;
};

// The look of a rim or spoiler model (the builder's recipe; prices live in the records).
enum class RimShape { Straight, Split, Twisted, Mesh, Disc, Turbine, Star };
struct RimLook {
    int spokes = 5;
    float dish = 0.5f;  // 0 flat face .. 1 deep dish
    RimShape shape = RimShape::Straight;
};
struct SpoilerLook {
    float width = 1.0f;   // share of the car's width
    float height = 0.1f;  // metres above the boot lid
    float chord = 0.25f;  // metres front to back
};
// Wrap texture patterns the content can draw.
inline constexpr std::array<const char*, 13> kWrapPatterns = {
    "plain",  "stripes", "racing", "checker", "flames",  "camo", "dots",
    "carbon", "zigzag",  "waves",  "tiger",   "digital", "stars"};
bool IsWrapPattern(std::string_view name);

// A wrap texture's recipe: a pattern name and its size factor.
struct WrapLook {
    std::string pattern = "plain";
    int scale = 1;
};

struct UpgradePrices {
    std::array<int, 4> RpmUpgradeCost{};  // coins for steps 1..4 (index = level before buying)
    std::array<int, 4> SpeedUpgradeCost{};
};

// The catalogues are bounded by the save's sizes (kMaxCarIds, kRimCount, kSpoilerCount,
// kWrapCount in playerdata/SaveFormat.hpp): entries beyond them would not survive a cloud restore.
inline constexpr int kMinCars = 32;  // the migrations and gift codes name car ids up to 31

struct CatalogueData {
    std::vector<CarManager> Cars;
    std::vector<CarModelData> Models;  // Models[i] belongs to Cars[i]
    std::vector<CarMaker> makers;
    std::vector<int> carSpawnSort;
    std::vector<RimManager> Rims;
    std::vector<RimLook> rimLooks;
    std::vector<SpoilerManager> Spoilers;
    std::vector<SpoilerLook> spoilerLooks;
    std::vector<DecalManager> Decals;
    std::vector<WrapLook> wrapLooks;
    UpgradePrices upgrades;

    bool ok = false;
    std::vector<std::string> errors;  // the lines that were logged

    const CarMaker* makerOf(const CarModelData& m) const;
};

class Catalogue {
  public:
    // Config "data_dir", else GameFiles::DataDir().
    static std::string DataDir();
    // Reads every catalogue file of `dir`. On any fault every error is logged, `out` is left
    // empty apart from `errors`, and the result is false.
    static bool Load(const std::string& dir, CatalogueData& out);
    // This run's catalogue, read from DataDir() on first use.
    static const CatalogueData& Get();
    // Reads DataDir() again (tests, a changed data folder). Returns whether it loaded.
    static bool Reload();
};

}  // namespace kavrel
