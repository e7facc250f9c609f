#include "playerdata/CarLook.hpp"

#include <cmath>

#include "platform/store/Store.hpp"

namespace kavrel {
namespace {

struct StoreReader {
    int car;
    void operator()(const IntField& f, int& out) const { out = PlayerStore::GetInt(f.key(car), f.absent); }
    void operator()(const BoolField& f, bool& out) const { out = PlayerStore::GetBool(f.key(car), f.absent); }
    void operator()(const FloatField& f, float& out) const {
        out = PlayerStore::GetFloat(f.key(car), f.absent);
    }
    void operator()(const StringField& f, std::string& out) const {
        out = PlayerStore::GetString(f.key(car), f.absent);
    }
    // A colour never set reads as the field's absent colour; the store's own absent colour
    // (0,0,0,1) is written as the empty string.
    void operator()(const ColorField& f, std::string& out) const {
        out = ColorToSnapshotString(PlayerStore::GetColor32(f.key(car), f.absent));
    }
};

// A skipped write leaves the key as it was, so the value already in the store survives. A record
// with UpgradeRpm -1 restored over a stored 3 leaves the 3.
struct StoreWriter {
    int car;
    void operator()(const IntField& f, int v) const {
        if (f.restore == RestoreRule::UnlessMinusOne && v == -1) return;
        PlayerStore::SetInt(f.key(car), v);
    }
    void operator()(const BoolField& f, bool v) const { PlayerStore::SetBool(f.key(car), v); }
    void operator()(const FloatField& f, float v) const {
        if (f.restore == RestoreRule::UnlessZero && v == 0) return;
        // The check uses isnan because NaN never compares equal, even to itself.
        if (f.restore == RestoreRule::FuelOrUnknown && std::isnan(v)) v = kFuelWhenUnknown;
        PlayerStore::SetFloat(f.key(car), v);
    }
    void operator()(const StringField& f, const std::string& v) const {
        if (f.restore == RestoreRule::ListOrDefault && v.empty())
            PlayerStore::SetString(f.key(car), f.absent);
        else
            PlayerStore::SetString(f.key(car), v);
    }
    // An empty or unreadable text is written as (0,0,0,0).
    void operator()(const ColorField& f, const std::string& v) const {
        // Compares the text before decoding, so only this exact spelling counts as unpainted.
        if (f.restore == RestoreRule::UnlessUnpainted && v == "00000000") return;
        PlayerStore::SetColor32(f.key(car), ColorFromSnapshotString(v));
    }
};

// The game's reader: the store's defaults, colours as colours, empty lists as their defaults.
struct LookReader {
    int car;
    void operator()(const IntField& f, int& out) const {
        out = PlayerStore::GetInt(f.key(car), f.readDefault());
    }
    void operator()(const BoolField& f, bool& out) const {
        out = PlayerStore::GetBool(f.key(car), f.readDefault());
    }
    void operator()(const FloatField& f, float& out) const {
        out = PlayerStore::GetFloat(f.key(car), f.readDefault());
    }
    void operator()(const StringField& f, std::string& out) const {
        out = PlayerStore::GetString(f.key(car), f.readDefault());
        if (out.empty()) out = f.readDefault();
    }
    void operator()(const ColorField& f, Color& out) const {
        const std::string key = f.key(car);
        out = PlayerStore::HasKey(key) ? PlayerStore::GetColor(key) : f.readDefault().ToColor();
    }
};

// Writes only what a read of the absent key would not give.
struct LookWriter {
    int car;
    template <class Field, class T>
    bool skip(const Field& f, const T& v) const {
        return !PlayerStore::HasKey(f.key(car)) && v == f.readDefault();
    }
    void operator()(const IntField& f, int v) const {
        if (!skip(f, v)) PlayerStore::SetInt(f.key(car), v);
    }
    void operator()(const BoolField& f, bool v) const {
        if (!skip(f, v)) PlayerStore::SetBool(f.key(car), v);
    }
    void operator()(const FloatField& f, float v) const {
        if (!skip(f, v)) PlayerStore::SetFloat(f.key(car), v);
    }
    void operator()(const StringField& f, const std::string& v) const {
        if (!skip(f, std::string_view(v))) PlayerStore::SetString(f.key(car), v);
    }
    void operator()(const ColorField& f, Color v) const {
        if (!PlayerStore::HasKey(f.key(car)) && Color32::From(v) == f.readDefault()) return;
        PlayerStore::SetColor(f.key(car), v);
    }
};

// Writes the chosen members only, whatever the store held.
struct ChosenWriter {
    int car;
    const void* const* chosen;
    size_t count;
    bool picked(const void* member) const {
        for (size_t i = 0; i < count; ++i)
            if (chosen[i] == member) return true;
        return false;
    }
    void operator()(const IntField& f, const int& v) const {
        if (picked(&v)) PlayerStore::SetInt(f.key(car), v);
    }
    void operator()(const BoolField& f, const bool& v) const {
        if (picked(&v)) PlayerStore::SetBool(f.key(car), v);
    }
    void operator()(const FloatField& f, const float& v) const {
        if (picked(&v)) PlayerStore::SetFloat(f.key(car), v);
    }
    void operator()(const StringField& f, const std::string& v) const {
        if (picked(&v)) PlayerStore::SetString(f.key(car), v);
    }
    void operator()(const ColorField& f, const Color& v) const {
        if (picked(&v)) PlayerStore::SetColor(f.key(car), v);
    }
};

Color StoredOr(const std::string& key, Color fallback) {
    return PlayerStore::HasKey(key) ? PlayerStore::GetColor(key) : fallback;
}

}  // namespace

CarLook LoadCarLook(int car) {
    CarLook look;
    LookReader reader{car};
    look.visit(reader);
    look.Car_Id = car;
    look.Rim_Color = look.RimSelected == 0
                         ? Color::white()
                         : StoredOr(Keys::CarRimColor(car, look.RimSelected), Color::white());
    look.Spoiler_Color = look.SpoilerSelected == 0
                             ? look.BodyColor
                             : StoredOr(Keys::CarSpoilerColor(car, look.SpoilerSelected), Color::white());
    look.PoostehColor = StoredOr(Keys::CarPoostehColor(car, look.DecalSelected), Color::black());
    return look;
}

void SaveCarLook(int car, const CarLook& look) {
    LookWriter writer{car};
    look.visit(writer);
    // The fitted items' paints, by the same rule; rim 0 is always white and spoiler 0 follows
    // the body.
    auto paint = [](const std::string& key, Color value, Color absent) {
        if (PlayerStore::HasKey(key) || Color32::From(value) != Color32::From(absent))
            PlayerStore::SetColor(key, value);
    };
    if (look.RimSelected != 0)
        paint(Keys::CarRimColor(car, look.RimSelected), look.Rim_Color, Color::white());
    if (look.SpoilerSelected != 0)
        paint(Keys::CarSpoilerColor(car, look.SpoilerSelected), look.Spoiler_Color, Color::white());
    else if (!IsModelsOwn(look.Spoiler_Color))
        PlayerStore::SetColor(Keys::CarSpoilerColor(car, 0), look.Spoiler_Color);
    paint(Keys::CarPoostehColor(car, look.DecalSelected), look.PoostehColor, Color::black());
}

namespace detail {
void SaveChosenCarLook(int car, const CarLook& look, const void* const* chosen, size_t count) {
    ChosenWriter writer{car, chosen, count};
    look.visit(writer);
    if (writer.picked(&look.Rim_Color))
        PlayerStore::SetColor(Keys::CarRimColor(car, look.RimSelected), look.Rim_Color);
    if (writer.picked(&look.Spoiler_Color))
        PlayerStore::SetColor(Keys::CarSpoilerColor(car, look.SpoilerSelected), look.Spoiler_Color);
    if (writer.picked(&look.PoostehColor))
        PlayerStore::SetColor(Keys::CarPoostehColor(car, look.DecalSelected), look.PoostehColor);
}
}  // namespace detail

CarData ReadCarData(int car) {
    CarData record;
    StoreReader reader{car};
    record.visit(reader);
    return record;
}

void WriteCarData(int car, const CarData& record) {
    StoreWriter writer{car};
    record.visit(writer);
}

}  // namespace kavrel
