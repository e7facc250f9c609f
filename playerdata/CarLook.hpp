#pragma once
// One car id's record: its looks, tuning, extras and purchases, as the player store keeps them
// and the save snapshot carries them. The fields are declared once, in VisitCarRecord, each
// with its document name, the store key that holds it, the value read when that key is absent
// and the rule for writing it back from a document. The snapshot's JSON writer and reader,
// the store mapping below and the dressers all work from that one list, so a new field is one
// line here and nowhere else.
//
// Each field also names the value the game reads when the key is absent, where it differs from
// the snapshot's: LoadCarLook gives the store's defaults, ReadCarData the snapshot's.
//
// The record comes in two forms that differ only in how a colour is held:
//   CarData  - colours as the snapshot's "RRGGBBAA" text, exactly as a document holds them;
//   CarLook  - colours as colours, plus the car id and the paints of the fitted rim, spoiler
//              and wrap: everything a dresser paints a car with, and what travels as the
//              networked car's synchronised variables (their names are given per field).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Math.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

// How a document's value goes back into the store.
enum class RestoreRule {
    Always,
    UnlessMinusOne,   // -1: the saving device never upgraded the car, so this one keeps its own
    UnlessZero,       // 0 is "never set" for the stance: the garage seeds the catalogue's value
    UnlessUnpainted,  // "00000000": never painted, so the model keeps its own colour
    FuelOrUnknown,    // not a number: the tank reads as the unknown-fuel amount
    ListOrDefault,    // an empty list is written as the default list
};

using CarKeyFn = std::string (*)(int car);

// One field: its member name in the document, its store key, the snapshot's value when the
// key is absent, how a restore writes it, the networked car's variable that carries it (null
// when it does not travel), and the game's value for an absent key when it is not the
// snapshot's.
template <class T>
struct CarField {
    const char* name;
    CarKeyFn key;
    T absent;
    RestoreRule restore = RestoreRule::Always;
    const char* synced = nullptr;
    std::optional<T> onRead{};

    T readDefault() const { return onRead ? *onRead : absent; }
};
using IntField = CarField<int>;
using BoolField = CarField<bool>;
using FloatField = CarField<float>;
using StringField = CarField<std::string_view>;
struct ColorField : CarField<Color32> {};  // held as text or as a colour, by the record's form

inline constexpr float kFuelWhenUnknown = 40.0f;  // litres
inline constexpr Color32 kUnpainted{0, 0, 0, 0};
inline constexpr Color32 kWhite32{255, 255, 255, 255};
inline constexpr Color32 kStockGlass{0, 0, 0, 61};  // black, alpha 0.24
// What the game reads for a value the model brings itself when the store has none: the
// model's own paint, stance, fuel tank and upgrade limits. The dresser keeps the model's.
inline constexpr Color32 kModelsOwnPaint = kUnpainted;
inline constexpr float kModelsOwnFuel = -1.0f;

template <class ColorT>
struct BasicCarLook {
    int Bought = 0;
    std::string IranianPelak;
    bool WithoutPelak = false;
    float HaveFuel = 0;
    float PenumaticCharge = 0;
    float FrontHeight = 0;
    float RearHeight = 0;
    float FrontCamber = 0;
    float RearCamber = 0;
    bool Remap = false;
    bool UseRemap = false;
    bool Nitro = false;
    bool UseNitro = false;
    bool Smoker = false;
    bool UseSmoker = false;
    bool Backfire = false;
    bool UseBackfire = false;
    bool Turbo = false;
    bool UseTurbo = false;
    bool Penumatic = false;
    bool UsePenumatic = false;
    int UpgradeRpm = 0;
    int UpgradeSpeed = 0;
    int RpmStep = 0;
    int SpeedStep = 0;
    int RimSelected = 0;
    int SpoilerSelected = 0;
    int DecalSelected = 0;
    ColorT BodyColor{};
    ColorT GlassColor{};
    ColorT InteriorColor{};
    ColorT FrontLightColor{};
    ColorT FlusherLightColor{};
    bool StickersBought = false;
    bool InteriorBought = false;
    bool PoliceLightBought = false;
    std::string Stickers{kDefaultStickers};
    int CoverSteeringBought = 0;  // the chosen steering-wheel cover, not a purchase flag
    std::string Emojies{kDefaultEmojis};
    int PoliceLightSelected = 0;
    std::string CustomData{kDefaultCustomData};

    bool operator==(const BasicCarLook&) const = default;

    template <class V>
    void visit(V&& v) {
        VisitCarRecord(*this, v);
    }
    template <class V>
    void visit(V&& v) const {
        VisitCarRecord(*this, v);
    }
};

// The fields in document order. `r` is a record of either form, const or not; `v` is called
// as v(field, member) for each.
template <class Record, class V>
void VisitCarRecord(Record& r, V& v) {
    using R = RestoreRule;
    v(IntField{"Bought", Keys::YourCars, 0}, r.Bought);
    v(StringField{"IranianPelak", Keys::IranPelak, "", R::Always, "PelakText"}, r.IranianPelak);
    // The snapshot says false; the game shows no plate on a car never given one.
    v(BoolField{"WithoutPelak", Keys::NullPelak, false, R::Always, "PelakNull", true}, r.WithoutPelak);
    v(FloatField{"HaveFuel", Keys::Benzin_Car_, kFuelWhenUnknown, R::FuelOrUnknown, nullptr, kModelsOwnFuel},
      r.HaveFuel);
    v(FloatField{"PenumaticCharge", Keys::PenomaticCharge, Keys::Defaults::PenomaticCharge},
      r.PenumaticCharge);
    v(FloatField{"FrontHeight", Keys::FrontHeight, 0, R::UnlessZero, "Height_Front"}, r.FrontHeight);
    v(FloatField{"RearHeight", Keys::RearHeight, 0, R::UnlessZero, "Height_Rear"}, r.RearHeight);
    v(FloatField{"FrontCamber", Keys::FCamber, 0, R::UnlessZero, "Camber_Front"}, r.FrontCamber);
    v(FloatField{"RearCamber", Keys::RCamber, 0, R::UnlessZero, "Camber_Rear"}, r.RearCamber);
    v(BoolField{"Remap", Keys::Remap, false}, r.Remap);
    v(BoolField{"UseRemap", Keys::UseRemap, false}, r.UseRemap);
    v(BoolField{"Nitro", Keys::Nitro, false}, r.Nitro);
    v(BoolField{"UseNitro", Keys::UseNitro, false}, r.UseNitro);
    v(BoolField{"Smoker", Keys::Smoker, false}, r.Smoker);
    v(BoolField{"UseSmoker", Keys::UseSmoker, false}, r.UseSmoker);
    v(BoolField{"Backfire", Keys::BackFire, false}, r.Backfire);
    v(BoolField{"UseBackfire", Keys::UseBackFire, false}, r.UseBackfire);
    v(BoolField{"Turbo", Keys::Turbo, false}, r.Turbo);
    v(BoolField{"UseTurbo", Keys::UseTurbo, false}, r.UseTurbo);
    v(BoolField{"Penumatic", Keys::Peno, false}, r.Penumatic);
    v(BoolField{"UsePenumatic", Keys::UsePeno, false}, r.UsePenumatic);
    // -1 in a document: never upgraded. The game reads an absent limit as 0, the model's own.
    v(IntField{"UpgradeRpm", Keys::UpgradeRPM, -1, R::UnlessMinusOne, nullptr, 0}, r.UpgradeRpm);
    v(IntField{"UpgradeSpeed", Keys::UpgradeSpeed, -1, R::UnlessMinusOne, nullptr, 0}, r.UpgradeSpeed);
    v(IntField{"RpmStep", Keys::RPM_Step, -1, R::UnlessMinusOne, nullptr, 0}, r.RpmStep);
    v(IntField{"SpeedStep", Keys::SPEED_Step, -1, R::UnlessMinusOne, nullptr, 0}, r.SpeedStep);
    v(IntField{"RimSelected", Keys::RimCar, 0, R::Always, "Rim_Id"}, r.RimSelected);
    v(IntField{"SpoilerSelected", Keys::SpoilerCar, 0, R::Always, "Spoiler_Id"}, r.SpoilerSelected);
    v(IntField{"DecalSelected", Keys::Poosteh, 0, R::Always, "Poosteh_Id"}, r.DecalSelected);
    v(ColorField{{"BodyColor", Keys::CarColor, kUnpainted, R::UnlessUnpainted, "BodyColor"}}, r.BodyColor);
    // The snapshot's stock tint; the game keeps the model's own glass.
    v(ColorField{{"GlassColor", Keys::CarGlass, kStockGlass, R::Always, "GlassColor", kModelsOwnPaint}},
      r.GlassColor);
    v(ColorField{{"InteriorColor", Keys::CarInterior, kUnpainted, R::UnlessUnpainted, "InteriorColor"}},
      r.InteriorColor);
    v(ColorField{{"FrontLightColor", Keys::FrontLightColor, kWhite32, R::Always, "F_LightColor"}},
      r.FrontLightColor);
    v(ColorField{{"FlusherLightColor", Keys::FlusherLightColor, kWhite32, R::Always, "F_FlusherColor"}},
      r.FlusherLightColor);
    v(BoolField{"StickersBought", Keys::BuyedStickers, false}, r.StickersBought);
    v(BoolField{"InteriorBought", Keys::InteriorBuy, false}, r.InteriorBought);
    v(BoolField{"PoliceLightBought", Keys::PoliceLightBuyed, false}, r.PoliceLightBought);
    v(StringField{"Stickers", Keys::Stickers, kDefaultStickers, R::ListOrDefault, "stickerDefault"},
      r.Stickers);
    v(IntField{"CoverSteeringBought", Keys::CoverSteering, 0, R::Always, "steerCoverInt"},
      r.CoverSteeringBought);
    v(StringField{"Emojies", Keys::Emojis, kDefaultEmojis, R::ListOrDefault, "emojiInt"}, r.Emojies);
    v(IntField{"PoliceLightSelected", Keys::PoliceLights, 0, R::Always, "policeLightInt"},
      r.PoliceLightSelected);
    // Written as it stands, even empty; the game reads an empty one as the default.
    v(StringField{"CustomData", Keys::CustomData, kDefaultCustomData, R::Always, "customData"}, r.CustomData);
}

// The snapshot's form.
using CarData = BasicCarLook<std::string>;

// The dressers' form. The fitted rim's, spoiler's and wrap's paints are kept in the store with
// the items ("Car"<car>"RimColor"<rim> ...), not with the car, so they are not fields of the
// record; with the car id they make up the rest of the networked car's variables.
// A colour of (0,0,0,0) stands for the model's own paint (kModelsOwnPaint), a ride height of
// 0 for the model's own stance, upgrade limits of 0 for the model's own, a fuel below 0 for
// the model's own tank.
struct CarLook : BasicCarLook<Color> {
    int Car_Id = 0;
    Color Rim_Color = Color::white();
    Color Spoiler_Color = Color::white();
    Color PoostehColor = Color::white();

    bool operator==(const CarLook&) const = default;
};

inline bool IsModelsOwn(Color c) {
    return c == Color::clear();
}

// --- the store mapping ---

// Every field from its key; an absent key reads as the field's absent value.
CarData ReadCarData(int car);
// Every field back into its key, by the field's restore rule.
void WriteCarData(int car, const CarData& record);

// The one reader of a car's looks for the game: every field from its key with the store's
// defaults (an empty list reads as its default), the car id, and the paints of the fitted
// items: rim 0 always white, another rim its stored colour or white; spoiler 0 the body
// colour, another its stored colour or white; the wrap its stored colour or black.
CarLook LoadCarLook(int car);
// The matching write: every field and the fitted items' paints into their keys. Nothing is
// written that reading the absent key would give anyway, so the garage's seeding still sees
// which keys were never set.
void SaveCarLook(int car, const CarLook& look);

namespace detail {
void SaveChosenCarLook(int car, const CarLook& look, const void* const* chosen, size_t count);
}

// A choice the player made: only the named fields of `look` (members of CarLook, such as
// &CarLook::BodyColor) are written, each into its key whatever the store held, so a choice
// equal to what an absent key reads as is still kept and the garage's seeding leaves it alone.
// Rim_Color, Spoiler_Color and PoostehColor go into the keys of the fitted rim, spoiler and wrap.
template <class... Member>
void SaveCarLook(int car, const CarLook& look, Member... chosen) {
    static_assert(sizeof...(Member) > 0, "name the fields chosen");
    const void* fields[] = {static_cast<const void*>(&(look.*chosen))...};
    detail::SaveChosenCarLook(car, look, fields, sizeof...(Member));
}

// The record read, `change` applied to it, and the fields it names written back as above.
template <class Change, class... Member>
CarLook ChooseCarLook(int car, Change&& change, Member... chosen) {
    CarLook look = LoadCarLook(car);
    change(look);
    SaveCarLook(car, look, chosen...);
    return look;
}

}  // namespace kavrel
