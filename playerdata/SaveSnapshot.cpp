#include "playerdata/SaveSnapshot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "kits/Analytics.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {
namespace {

// ------------------------------------------------------------------------- writing

// The shortest text that reads back as the same float, as a double: 0.24f is written 0.24,
// not 0.23999999463558197.
Json FloatValue(float f) {
    // JSON has no number for NaN or the infinities, so they travel as strings; Reader::ToFloat
    // accepts exactly these three spellings.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    // The plain widening is the fallback if to_chars fails. Normally d is replaced by the double
    // nearest to the short text, which ToFloat later narrows to a float again.
    double d = f;
    if (ec == std::errc{}) std::from_chars(buf, end, d);
    return d;
}

// Members holding their type's default are left out; strings are always written.
class Writer {
  public:
    // Holds a reference and writes straight into the object, so the object must outlive the
    // writer.
    explicit Writer(Json& j) : j_(j) {}
    void Int(const char* name, int v) {
        // A zero left out here comes back as whatever the freshly made struct holds, because
        // Reader skips missing members. A field with a non-zero initial value would therefore not
        // read back as 0.
        if (v != 0) j_[name] = v;
    }
    void Bool(const char* name, bool v) {
        if (v) j_[name] = true;
    }
    void Float(const char* name, float v) {
        if (v != 0.0f) j_[name] = FloatValue(v);  // NaN is not 0, so it is written
    }
    void String(const char* name, const std::string& v) { j_[name] = v; }
    template <class T, class Fn>
    void Array(const char* name, const std::optional<std::vector<T>>& v, Fn element) {
        // An absent array leaves no member at all, while an empty one is written as []. Reader
        // keeps the two apart in the same way.
        if (!v) return;
        Json a = Json::array();
        for (const auto& e : *v) a.push_back(element(e));
        j_[name] = std::move(a);
    }

  private:
    Json& j_;
};

Json BoolElement(bool b) {
    return b;
}
Json StringElement(const std::string& s) {
    return s;
}

// The car record's fields, by kind, as members of one object.
struct CarJsonWriter {
    // CarData::visit calls this with a field descriptor and its value, and the descriptor's type
    // picks the overload. A new kind of field needs an overload here and in CarJsonReader. Colours
    // go out as the strings the record already holds.
    Writer& w;
    void operator()(const IntField& f, int v) const { w.Int(f.name, v); }
    void operator()(const BoolField& f, bool v) const { w.Bool(f.name, v); }
    void operator()(const FloatField& f, float v) const { w.Float(f.name, v); }
    void operator()(const StringField& f, const std::string& v) const { w.String(f.name, v); }
    void operator()(const ColorField& f, const std::string& v) const { w.String(f.name, v); }
};

Json CarToJson(const CarData& c) {
    Json j = Json::object();
    Writer w(j);
    CarJsonWriter writer{w};
    c.visit(writer);
    return j;
}

// The three item records share one shape: owned flags, then colours.
Json ItemsToJson(const char* boughtName, const std::optional<std::vector<bool>>& bought,
                 const char* colorName, const std::optional<std::vector<std::string>>& colors) {
    // The two arrays run in parallel: index j is the same item in both. Two rims with the first
    // owned and neither painted give RimBought [true, false] and RimColor with two empty strings.
    Json j = Json::object();
    Writer w(j);
    w.Array(boughtName, bought, BoolElement);
    w.Array(colorName, colors, StringElement);
    return j;
}

// An empty record is written as null, not dropped, to keep the positions. If car 3 were left out,
// the record of car 4 would be restored as car 3.
template <class T, class Fn>
Json NullableElement(const std::optional<T>& e, Fn toJson) {
    return e ? toJson(*e) : Json(nullptr);
}

// ------------------------------------------------------------------------- reading

[[noreturn]] void Fail(const std::string& where, const char* expected) {
    // The path comes first, so a message points at the exact value, such as
    // "RimsData[3].RimBought[2]: expected true or false".
    throw SnapshotParseError(where + ": expected " + expected);
}

// Reads the members of one object; a missing member leaves the field as it is.
class Reader {
  public:
    // Keeps a reference to the JSON value, which must outlive the reader, but its own copy of the
    // path. The document itself has an empty path, so errors name it "document".
    Reader(const Json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) Fail(path_.empty() ? "document" : path_, "an object");
    }
    void Int(const char* name, int& out) const {
        // A missing member is accepted, but one that is present with the wrong type throws. A
        // misspelt name therefore raises no error and just leaves the initial value.
        if (const Json* v = find(name)) out = ToInt(*v, where(name));
    }
    void Bool(const char* name, bool& out) const {
        if (const Json* v = find(name)) out = ToBool(*v, where(name));
    }
    void Float(const char* name, float& out) const {
        if (const Json* v = find(name)) out = ToFloat(*v, where(name));
    }
    void String(const char* name, std::string& out) const {
        if (const Json* v = find(name)) out = ToString(*v, where(name));
    }
    template <class T, class Fn>
    void Array(const char* name, std::optional<std::vector<T>>& out, Fn element) const {
        const Json* v = find(name);
        if (!v) return;
        std::string at = where(name);
        // An explicit null clears the field, whereas a missing member leaves it as it was. For a
        // fresh struct whose array starts empty the two end alike.
        if (v->is_null()) {
            out.reset();
            return;
        }
        if (!v->is_array()) Fail(at, "an array");
        // Elements are appended as they convert, so a bad one throws with the array half filled.
        // That does no harm to callers, as SnapshotFromJson fills a local object that is lost with
        // the exception.
        out.emplace();
        out->reserve(v->size());
        for (size_t i = 0; i < v->size(); ++i)
            out->push_back(element((*v)[i], at + "[" + std::to_string(i) + "]"));
    }

    static int ToInt(const Json& v, const std::string& at) {
        // Unsigned values are capped before the cast to signed. Without the cap
        // 18446744073709551615 would turn into -1 and pass the range check; capped at INT64_MAX it
        // fails that check and is refused.
        if (v.is_number_integer()) {
            int64_t n = v.is_number_unsigned()
                            ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                            : v.get<int64_t>();
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return static_cast<int>(n);
        } else if (v.is_number_float()) {
            // A number written with a fraction or exponent is accepted if it is whole and in
            // range: 3.0 gives 3 and 1e3 gives 1000, while 3.5 is refused. The range test has to
            // come before the cast, since casting a double outside int is undefined.
            double d = v.get<double>();
            if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() &&
                d <= std::numeric_limits<int>::max())
                return static_cast<int>(d);
        }
        // Reached by wrong types and by numbers that failed the checks above. Fail does not
        // return, so no value is needed after it.
        Fail(at, "a 32-bit integer");
    }
    static bool ToBool(const Json& v, const std::string& at) {
        if (!v.is_boolean()) Fail(at, "true or false");
        return v.get<bool>();
    }
    static float ToFloat(const Json& v, const std::string& at) {
        if (v.is_number()) return static_cast<float>(v.get<double>());
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
            if (s == "Infinity") return std::numeric_limits<float>::infinity();
            if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
        }
        Fail(at, "a number");
    }
    static std::string ToString(const Json& v, const std::string& at) {
        // Null counts as the empty string, unlike in ToInt, ToBool and ToFloat, where it is an
        // error.
        if (v.is_null()) return {};
        if (!v.is_string()) Fail(at, "a string");
        return v.get<std::string>();
    }

  private:
    const Json* find(const char* name) const {
        auto it = j_.find(name);
        return it == j_.end() ? nullptr : &*it;
    }
    // Builds the dotted path: "CoinColor" style names stand alone at the top level, and inside
    // "RimsData[3]" the member RimBought becomes "RimsData[3].RimBought".
    std::string where(const char* name) const { return path_.empty() ? name : path_ + "." + name; }

    const Json& j_;
    std::string path_;
};

struct CarJsonReader {
    // The reading twin of CarJsonWriter: visit passes the same descriptors with writable fields,
    // so car member names come from one table and cannot drift apart.
    const Reader& r;
    void operator()(const IntField& f, int& out) const { r.Int(f.name, out); }
    void operator()(const BoolField& f, bool& out) const { r.Bool(f.name, out); }
    void operator()(const FloatField& f, float& out) const { r.Float(f.name, out); }
    void operator()(const StringField& f, std::string& out) const { r.String(f.name, out); }
    void operator()(const ColorField& f, std::string& out) const { r.String(f.name, out); }
};

CarData CarFromJson(const Json& j, const std::string& at) {
    // Starts from a default record, so a car saved without some members gets the initial values
    // for them.
    CarData c;
    Reader r(j, at);
    CarJsonReader reader{r};
    c.visit(reader);
    return c;
}

bool BoolFromJson(const Json& v, const std::string& at) {
    return Reader::ToBool(v, at);
}
std::string StringFromJson(const Json& v, const std::string& at) {
    return Reader::ToString(v, at);
}

// The member pointers say which two arrays of the record to fill, so one function serves rims,
// spoilers and wraps although their field names differ.
template <class Items>
Items ItemsFromJson(const Json& j, const std::string& at, const char* boughtName,
                    std::optional<std::vector<bool>> Items::*bought, const char* colorName,
                    std::optional<std::vector<std::string>> Items::*colors) {
    Items items;
    Reader r(j, at);
    r.Array(boughtName, items.*bought, BoolFromJson);
    r.Array(colorName, items.*colors, StringFromJson);
    return items;
}

// A null element of a record array stays empty, as a failed build step leaves it.
template <class T, class Fn>
std::optional<T> NullableFromJson(const Json& v, const std::string& at, Fn fromJson) {
    if (v.is_null()) return std::nullopt;
    return fromJson(v, at);
}

// ------------------------------------------------------------------------- the routines

constexpr const char* kBuildLabel = " Er in : ";
constexpr const char* kMainLabel = " Er in Main : ";
constexpr const char* kGiftsLabel = " Er in Gifts : ";
constexpr const char* kCarLabel = " Er in Car Data : ";
constexpr const char* kOthersLabel = " Er in Others : ";

// The event text: message, label, where it happened (our stand-in for a stack trace), and
// the exception's extra data, of which ours carry none.
std::string FailureText(const std::exception& e, std::string_view label, const std::string& where) {
    // The label carries its own spaces, so the parts are joined as they are: "CarsData is missing"
    // with kBuildLabel gives "CarsData is missing Er in : at MakeData, car 3".
    std::string text = e.what();
    text += label;
    text += where;
    return text;
}

void Report(const std::exception& e, std::string_view label, const std::string& where) {
    Analytics::ErrorEvent(ErrorSeverity::Warning, FailureText(e, label, where));
}

void Show(const SnapshotContext& ctx, const std::string& text) {
    if (Text* t = ctx.loadingText.get()) t->text = text;
}

std::string ProgressText(std::string_view stem, int carIndex) {
    // About 100/48 per car: index 0 shows 0, index 10 gives 20.83 and shows 21, index 46 gives
    // 95.818 and shows 96. Index 48 rounds to 100 and gets a waiting text in place of the number.
    long p = std::lround(carIndex * 2.083);
    if (p == 100) return "صبور باشید ...";
    return std::string(stem) + std::to_string(p) + "... ";
}

// Array access that says what was missing, for the analytics event.
template <class T>
T& ElementAt(std::optional<std::vector<T>>& arr, int i, const char* name) {
    // Throwing here keeps a missing or short array from becoming an out-of-range access; the
    // routines catch it around the step. The T& result cannot refer to an element of vector<bool>,
    // which is why the owned flags are indexed directly instead.
    if (!arr) throw std::runtime_error(std::string(name) + " is missing");
    if (i < 0 || static_cast<size_t>(i) >= arr->size())
        throw std::runtime_error(std::string(name) + " has no element " + std::to_string(i));
    return (*arr)[static_cast<size_t>(i)];
}
template <class T>
T& Present(std::optional<T>& v, const char* name, int i) {
    // Tells an empty record apart from an absent one: ElementAt reports a missing array or
    // position, this reports a position that holds null.
    if (!v) throw std::runtime_error(std::string(name) + "[" + std::to_string(i) + "] is null");
    return *v;
}

std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's tm and not a shared static one. With a four-digit year the
    // text takes 19 characters plus the terminator, well within the buffer.
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
    return buf;
}

// A device uses a handful of gift codes; a count far beyond that is damage (or a hostile
// document restored earlier) and must not make the build allocate billions of strings.
constexpr int kMaxGiftsListed = 10000;

// Owned flags and colours of `count` items; a colour never set reads as the store's absent
// colour and so becomes the empty string.
template <class Items, class BoughtKey, class ColorKey>
Items ReadItems(int car, int count, std::optional<std::vector<bool>> Items::*bought,
                std::optional<std::vector<std::string>> Items::*colors, BoughtKey boughtKey,
                ColorKey colorKey) {
    Items items;
    // Sizes both arrays to count up front, all false and all empty, and then fills them by index
    // through references into items. A count below zero would become a huge size; MakeData clamps
    // it beforehand.
    auto& b = (items.*bought).emplace(static_cast<size_t>(count));
    auto& c = (items.*colors).emplace(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        b[static_cast<size_t>(j)] = PlayerStore::GetBool(boughtKey(car, j));
        c[static_cast<size_t>(j)] = ColorToSnapshotString(PlayerStore::GetColor32(colorKey(car, j)));
    }
    return items;
}

// Owned flags always; a colour only when there is one and it is not fully transparent, so an
// item never painted keeps the garage's seeded colour.
template <class BoughtKey, class ColorKey>
void WriteItems(int car, std::optional<std::vector<bool>>& bought, const char* boughtName,
                std::optional<std::vector<std::string>>& colors, const char* colorName, BoughtKey boughtKey,
                ColorKey colorKey) {
    // Flags drive the loop, so the colour array must be at least as long. With three flags and two
    // colours, all three flags and the first two colours are handled, then ElementAt throws for
    // index 2.
    if (!bought) throw std::runtime_error(std::string(boughtName) + " is missing");
    for (int j = 0; j < static_cast<int>(bought->size()); ++j) {
        PlayerStore::SetBool(boughtKey(car, j), (*bought)[static_cast<size_t>(j)]);
        const std::string& text = ElementAt(colors, j, colorName);
        if (text.empty()) continue;
        Color32 color = ColorFromSnapshotString(text);
        if (color.a != 0) PlayerStore::SetColor32(colorKey(car, j), color);
    }
}

}  // namespace

// ------------------------------------------------------------------------- the document

Json SnapshotToJsonValue(const MyGameData& d) {
    // Each name here must be repeated in SnapshotFromJson with the same spelling and type. The
    // order of the calls does not matter there, as members are looked up by name.
    Json j = Json::object();
    Writer w(j);
    w.Int("Coins", d.Coins);
    w.Int("Diamonds", d.Diamonds);
    w.Array("GiftsUsed", d.GiftsUsed, StringElement);
    w.Int("GiftUsedNumber", d.GiftUsedNumber);
    w.Bool("InstagramGift", d.InstagramGift);
    w.Bool("TelegramGift", d.TelegramGift);
    w.Int("GameMode", d.GameMode);
    w.Int("GameTime", d.GameTime);
    w.Int("GameTraffic", d.GameTraffic);
    w.Int("LastCarSelected", d.LastCarSelected);
    w.String("SaveTime", d.SaveTime);
    w.Int("VersionSave", d.VersionSave);
    w.Array("CarsData", d.CarsData, [](const auto& e) { return NullableElement(e, CarToJson); });
    w.Array("RimsData", d.RimsData, [](const auto& e) {
        return NullableElement(e, [](const RimData& r) {
            return ItemsToJson("RimBought", r.RimBought, "RimColor", r.RimColor);
        });
    });
    w.Array("SpoilersData", d.SpoilersData, [](const auto& e) {
        return NullableElement(e, [](const SpoilerData& s) {
            return ItemsToJson("SpoilerBought", s.SpoilerBought, "SpoilerColor", s.SpoilerColor);
        });
    });
    w.Array("DecalsData", d.DecalsData, [](const auto& e) {
        return NullableElement(e, [](const DecalData& s) {
            return ItemsToJson("DecalBought", s.DecalBought, "DecalColor", s.DecalColor);
        });
    });
    return j;
}

std::string SnapshotToJson(const MyGameData& data) {
    // Compact output without ASCII escaping. Text that is not valid UTF-8, such as a damaged gift
    // code, gets replacement characters, where the default handler would throw and stop the save.
    // SaveManager later compares the returned text with the sent one as plain strings.
    return SnapshotToJsonValue(data).dump(-1, ' ', false, Json::error_handler_t::replace);
}

MyGameData SnapshotFromJson(std::string_view document) {
    Json j;
    try {
        // Syntax errors from the JSON library are rethrown as SnapshotParseError, the type Fail
        // uses too, so callers see one kind of error for bad syntax and bad content.
        j = Json::parse(document.begin(), document.end());
    } catch (const Json::exception& e) {
        throw SnapshotParseError(std::string("not a snapshot: ") + e.what());
    }
    MyGameData d;
    Reader r(j, "");
    r.Int("Coins", d.Coins);
    r.Int("Diamonds", d.Diamonds);
    r.Array("GiftsUsed", d.GiftsUsed, StringFromJson);
    r.Int("GiftUsedNumber", d.GiftUsedNumber);
    r.Bool("InstagramGift", d.InstagramGift);
    r.Bool("TelegramGift", d.TelegramGift);
    r.Int("GameMode", d.GameMode);
    r.Int("GameTime", d.GameTime);
    r.Int("GameTraffic", d.GameTraffic);
    r.Int("LastCarSelected", d.LastCarSelected);
    r.String("SaveTime", d.SaveTime);
    r.Int("VersionSave", d.VersionSave);
    r.Array("CarsData", d.CarsData, [](const Json& v, const std::string& at) {
        return NullableFromJson<CarData>(v, at, CarFromJson);
    });
    r.Array("RimsData", d.RimsData, [](const Json& v, const std::string& at) {
        return NullableFromJson<RimData>(v, at, [](const Json& e, const std::string& p) {
            return ItemsFromJson<RimData>(e, p, "RimBought", &RimData::RimBought, "RimColor",
                                          &RimData::RimColor);
        });
    });
    r.Array("SpoilersData", d.SpoilersData, [](const Json& v, const std::string& at) {
        return NullableFromJson<SpoilerData>(v, at, [](const Json& e, const std::string& p) {
            return ItemsFromJson<SpoilerData>(e, p, "SpoilerBought", &SpoilerData::SpoilerBought,
                                              "SpoilerColor", &SpoilerData::SpoilerColor);
        });
    });
    r.Array("DecalsData", d.DecalsData, [](const Json& v, const std::string& at) {
        return NullableFromJson<DecalData>(v, at, [](const Json& e, const std::string& p) {
            return ItemsFromJson<DecalData>(e, p, "DecalBought", &DecalData::DecalBought, "DecalColor",
                                            &DecalData::DecalColor);
        });
    });
    return d;
}

// The non-throwing form. The error text is set just on failure and the pointer may be null; on
// success it is left untouched.
std::optional<MyGameData> TryParseSnapshot(std::string_view document, std::string* error) {
    try {
        return SnapshotFromJson(document);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// ------------------------------------------------------------------------- build

Routine MakeData(SnapshotContext ctx) {
    const int cars = std::max(0, ctx.sizes.carsValue);
    const int rims = std::max(0, ctx.sizes.rimsValue);
    const int spoilers = std::max(0, ctx.sizes.spoilersValue);
    const int decals = std::max(0, ctx.sizes.decalsValue);

    // Balances, options and gift codes.
    try {
        ctx.data = MyGameData{};
        MyGameData& d = ctx.data;
        d.Coins = PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins);
        d.Diamonds = PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds);
        d.InstagramGift = PlayerStore::GetBool(Keys::InstaGetCoin);
        d.TelegramGift = PlayerStore::GetBool(Keys::TelegGetCoin);
        d.GameTime = PlayerStore::GetInt(Keys::GameTime);
        d.GameMode = PlayerStore::GetInt(Keys::GameMode);
        d.GameTraffic = PlayerStore::GetInt(Keys::GameTraffic);
        d.LastCarSelected = PlayerStore::GetInt(Keys::SavedCar, Keys::Defaults::SavedCar);
        d.SaveTime = LocalTimeText();
        d.GiftUsedNumber = PlayerStore::GetInt(Keys::numberKeyUseds);
        d.VersionSave = ctx.versionData;
        Show(ctx, "ذخیره اطلاعات ... ");
        // The car arrays first: whatever happens to the gift codes, the cars still get saved.
        d.CarsData.emplace(static_cast<size_t>(cars));
        d.RimsData.emplace(static_cast<size_t>(cars));
        d.SpoilersData.emplace(static_cast<size_t>(cars));
        d.DecalsData.emplace(static_cast<size_t>(cars));
        if (d.GiftUsedNumber > kMaxGiftsListed)
            Log::Warning("numberKeyUseds is " + std::to_string(d.GiftUsedNumber) + "; listing the first " +
                         std::to_string(kMaxGiftsListed));
        auto& gifts =
            d.GiftsUsed.emplace(static_cast<size_t>(std::clamp(d.GiftUsedNumber, 0, kMaxGiftsListed)));
        for (size_t n = 0; n < gifts.size(); ++n)
            gifts[n] = PlayerStore::GetString(Keys::stringKeyUseds(int(n)));
    } catch (const std::exception& e) {
        Report(e, kBuildLabel, "at MakeData, header");
    }
    co_await EndOfFrame{};

    for (int i = 0; i < cars; ++i) {
        // The car's own values.
        try {
            Show(ctx, ProgressText("ذخیره اطلاعات ", i));
            ElementAt(ctx.data.CarsData, i, "CarsData") = ReadCarData(i);
        } catch (const std::exception& e) {
            Report(e, kBuildLabel, "at MakeData, car " + std::to_string(i));
        }
        co_await EndOfFrame{};

        // Its rims, spoilers and wraps.
        try {
            ElementAt(ctx.data.RimsData, i, "RimsData") = ReadItems<RimData>(
                i, rims, &RimData::RimBought, &RimData::RimColor, Keys::CarRingBuyed, Keys::CarRimColor);
            ElementAt(ctx.data.SpoilersData, i, "SpoilersData") =
                ReadItems<SpoilerData>(i, spoilers, &SpoilerData::SpoilerBought, &SpoilerData::SpoilerColor,
                                       Keys::CarSpoilerBuyed, Keys::CarSpoilerColor);
            ElementAt(ctx.data.DecalsData, i, "DecalsData") =
                ReadItems<DecalData>(i, decals, &DecalData::DecalBought, &DecalData::DecalColor,
                                     Keys::CarPoostehBuyed, Keys::CarPoostehColor);
        } catch (const std::exception& e) {
            Report(e, kBuildLabel, "at MakeData, items of car " + std::to_string(i));
        }
        co_await EndOfFrame{};
    }

    // The progress belongs to the loading screen; it must not outlive the build.
    Show(ctx, "");
    Log::Info("SendData");
    if (ctx.onBuilt) ctx.onBuilt();
}

// ------------------------------------------------------------------------- restore

Routine LoadNewData(SnapshotContext ctx, std::string myData) {
    Show(ctx, "دریافت اطلاعات از سرور ...");
    co_await EndOfFrame{};

    // Balances, options and the version. Nothing is written unless the whole document reads.
    bool parsed = false;
    int version = 0;
    try {
        MyGameData d = SnapshotFromJson(myData);
        myData = {};
        ctx.data = std::move(d);
        parsed = true;
        const MyGameData& m = ctx.data;
        PlayerStore::SetInt(Keys::Coins, m.Coins);
        PlayerStore::SetInt(Keys::Diamonds, m.Diamonds);
        PlayerStore::SetBool(Keys::InstaGetCoin, m.InstagramGift);
        PlayerStore::SetBool(Keys::TelegGetCoin, m.TelegramGift);
        PlayerStore::SetInt(Keys::GameTime, m.GameTime);
        PlayerStore::SetInt(Keys::GameMode, m.GameMode);
        PlayerStore::SetInt(Keys::GameTraffic, m.GameTraffic);
        PlayerStore::SetInt(Keys::SavedCar, m.LastCarSelected);
        PlayerStore::SetString(Keys::TimeSave, m.SaveTime);
        PlayerStore::SetInt(Keys::numberKeyUseds, m.GiftUsedNumber);
        ctx.versionData = version = m.VersionSave;
    } catch (const std::exception& e) {
        Log::Error(std::string("Cloud save: the received document cannot be read: ") + e.what());
        Report(e, kMainLabel, "at LoadNewData, main values");
    }

    int cars = 0;
    if (parsed) {
        // Gift codes used; a short list ends it.
        for (int n = 0; n < ctx.data.GiftUsedNumber; ++n) {
            try {
                PlayerStore::SetString(Keys::stringKeyUseds(n),
                                       ElementAt(ctx.data.GiftsUsed, n, "GiftsUsed"));
            } catch (const std::exception& e) {
                std::string where = "at LoadNewData, gift " + std::to_string(n);
                Log::Warning(e.what());
                Log::Warning(where);
                Report(e, kGiftsLabel, where);
                break;
            }
        }

        // As many cars as the document holds, up to the car ids a save can have: a document
        // listing thousands would keep the player on the loading screen and fill the store
        // with cars no catalogue shows.
        const int listed = ctx.data.CarsData ? static_cast<int>(ctx.data.CarsData->size()) : 0;
        cars = std::min(listed, std::max(0, ctx.sizes.carsValue));
        if (listed > cars)
            Log::Warning("The save lists " + std::to_string(listed) + " cars; restoring the first " +
                         std::to_string(cars) + ", skipping " + std::to_string(listed - cars));
        for (int i = 0; i < cars; ++i) {
            Show(ctx, ProgressText("دریافت اطلاعات ", i));
            co_await EndOfFrame{};
            try {
                WriteCarData(i, Present(ElementAt(ctx.data.CarsData, i, "CarsData"), "CarsData", i));
            } catch (const std::exception& e) {
                Report(e, kCarLabel, "at LoadNewData, car " + std::to_string(i));
            }
            co_await EndOfFrame{};
            try {
                auto& r = Present(ElementAt(ctx.data.RimsData, i, "RimsData"), "RimsData", i);
                WriteItems(i, r.RimBought, "RimBought", r.RimColor, "RimColor", Keys::CarRingBuyed,
                           Keys::CarRimColor);
                auto& s = Present(ElementAt(ctx.data.SpoilersData, i, "SpoilersData"), "SpoilersData", i);
                WriteItems(i, s.SpoilerBought, "SpoilerBought", s.SpoilerColor, "SpoilerColor",
                           Keys::CarSpoilerBuyed, Keys::CarSpoilerColor);
                auto& w = Present(ElementAt(ctx.data.DecalsData, i, "DecalsData"), "DecalsData", i);
                WriteItems(i, w.DecalBought, "DecalBought", w.DecalColor, "DecalColor", Keys::CarPoostehBuyed,
                           Keys::CarPoostehColor);
            } catch (const std::exception& e) {
                Report(e, kOthersLabel, "at LoadNewData, items of car " + std::to_string(i));
            }
        }
    }

    // Only a restore that ran to its end counts as having the document's version.
    if (parsed) PlayerStore::SetInt(Keys::VersionData, version);
    Show(ctx, "");
    Log::Info("Saved" + std::to_string(cars));
    if (ctx.onRestored) ctx.onRestored();
    if (SceneManager::ActiveSceneName() == "FirstScene") SceneManager::LoadScene("LoadGarage");
}

}  // namespace kavrel
