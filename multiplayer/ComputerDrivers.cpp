#include "multiplayer/ComputerDrivers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "car/CarPlate.hpp"
#include "catalogue/Catalogue.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "playerdata/Encodings.hpp"

namespace kavrel {

namespace {

// Gives an index from 0 to count - 1. A count of 1 or less gives 0 without a draw, which covers an
// empty catalogue and keeps the distribution's upper bound from falling below its lower one.
int Pick(std::mt19937& random, int count) {
    if (count <= 1) return 0;
    return std::uniform_int_distribution<int>(0, count - 1)(random);
}

float Between(std::mt19937& random, float lo, float hi) {
    // Written as a negation so that a NaN bound also returns lo, along with an empty or reversed
    // range.
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// In whole bytes, so a paint reads the same as one a player picked and stored.
Color Bytes(Color c) {
    // Clamps, then rounds to the nearest of 255 steps: 0.5 becomes 127.5 + 0.5 = 128, stored as
    // 128 / 255, about 0.502.
    auto q = [](float v) {
        return static_cast<float>(static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f)) / 255;
    };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

Color Paint(std::mt19937& random, float minSaturation, float minValue) {
    return Bytes(Color::HSVToRGB(Between(random, 0, 1), Between(random, minSaturation, 1),
                                 Between(random, minValue, 1)));
}

// The plate's letter codes, as the plate itself knows them.
std::vector<char> PlateLetters() {
    std::vector<char> out;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (CarPlate::LetterIndex(c) >= 0) out.push_back(c);
    return out;
}

// Builds eight characters: a digit from 1 to 9, a digit, a letter, then five digits, for example
// 47B12345. The letter list is built on the first call and reused.
std::string PlateText(std::mt19937& random) {
    static const std::vector<char> letters = PlateLetters();
    std::string t;
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            t += letters.empty()
                     ? 'A'
                     : letters[static_cast<size_t>(Pick(random, static_cast<int>(letters.size())))];
        else
            t += static_cast<char>('0' + Pick(random, i == 0 ? 9 : 10) + (i == 0 ? 1 : 0));  // no leading 0
    }
    return t;
}

}  // namespace

CarLook RandomCarLook(int carId, const CatalogueData& catalogue, const ComputerDressRanges& ranges,
                      std::mt19937& random) {
    CarLook l;
    l.Car_Id = carId;
    l.RimSelected = Pick(random, static_cast<int>(catalogue.Rims.size()));
    l.SpoilerSelected = Pick(random, static_cast<int>(catalogue.Spoilers.size()));
    l.DecalSelected = Pick(random, static_cast<int>(catalogue.Decals.size()));

    l.BodyColor = Paint(random, 0.3f, 0.3f);
    l.Rim_Color = Paint(random, 0, 0.5f);
    // No spoiler shows the body's paint on the stock lip, as a player's car does.
    l.Spoiler_Color = l.SpoilerSelected == 0 ? l.BodyColor : Paint(random, 0.3f, 0.3f);
    l.PoostehColor = Paint(random, 0.5f, 0.5f);
    Color glass = Paint(random, 0, 0);
    glass.r *= 0.3f, glass.g *= 0.3f, glass.b *= 0.3f;
    glass.a = Between(random, 0.2f, 0.7f);
    // Darkening the channels and drawing a new alpha leave the byte steps that Paint rounded to,
    // so the colour is rounded again.
    l.GlassColor = Bytes(glass);
    l.InteriorColor = Paint(random, 0, 0.1f);
    l.FrontLightColor = Paint(random, 0, 0.9f);
    l.FlusherLightColor = Paint(random, 0, 0.9f);

    // Height range for a carId that is no index into the catalogue; a known car replaces it with
    // its own limits.
    float lo = -0.4f, hi = -0.2f;
    if (carId >= 0 && static_cast<size_t>(carId) < catalogue.Cars.size()) {
        lo = catalogue.Cars[static_cast<size_t>(carId)].minHeight;
        hi = catalogue.Cars[static_cast<size_t>(carId)].maxHeight;
    }
    l.FrontHeight = Between(random, lo, hi);
    l.RearHeight = Between(random, lo, hi);
    l.FrontCamber = Between(random, ranges.minCamber, ranges.maxCamber);
    l.RearCamber = Between(random, ranges.minCamber, ranges.maxCamber);

    l.IranianPelak = PlateText(random);
    l.WithoutPelak = false;
    StickerList stickers{};
    // The first draw leaves about half the places at 0, and the second can give 0 too. With 5
    // sticker ids a place stays 0 with a chance of 1/2 + 1/2 * 1/5 = 0.6.
    for (int& s : stickers) s = Pick(random, 2) == 0 ? 0 : Pick(random, ranges.stickers);
    l.Stickers = FormatStickers(stickers);
    EmojiList emojis{};
    for (int& e : emojis) e = Pick(random, ranges.emojiVariants);
    l.Emojies = FormatEmojis(emojis);
    l.CoverSteeringBought = Pick(random, ranges.steeringCovers);
    l.PoliceLightSelected = Pick(random, ranges.policeLights);
    BodyKitData kit{};
    for (int& k : kit) k = Pick(random, ranges.bodyKitVariants);
    l.CustomData = FormatCustomData(kit);
    return l;
}

int ComputerDriversSetting(int freeSlots) {
    constexpr std::string_view kKey = "net_computer_drivers";
    freeSlots = std::max(0, freeSlots);
    std::optional<std::string> text = Config::Find(kKey);
    if (!text || text->empty()) return 0;
    long long n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec == std::errc::result_out_of_range) {
        // The number does not fit, so only its sign counts. It becomes -1 or one more than the
        // free slots, and the range checks below then treat it like any other value: with 4 free
        // slots, 5 is cut to 4.
        n = text->front() == '-' ? -1 : freeSlots + 1LL;
    } else if (ec != std::errc() || end != text->data() + text->size()) {
        // Text such as "3x" stops the parse before its end and is refused whole rather than read
        // as 3.
        Log::Error("net_computer_drivers: " + Log::OneLine(*text) +
                   " is not a whole number: no computer drivers");
        return 0;
    }
    if (n < 0) {
        Log::Warning("net_computer_drivers: " + Log::OneLine(*text) + " is below 0: no computer drivers");
        return 0;
    }
    if (n > freeSlots) {
        Log::Warning("net_computer_drivers: " + Log::OneLine(*text) + " is more than the room's " +
                     std::to_string(freeSlots) + " free slots: " + std::to_string(freeSlots) +
                     " computer drivers");
        return freeSlots;
    }
    // The checks above leave n between 0 and freeSlots, so the narrowing loses nothing.
    return static_cast<int>(n);
}

std::mt19937 ComputerDriversRandom() {
    // An unset or empty seed goes to the fresh one without a warning. The parse is unsigned, so
    // "-5" is refused and warned about.
    if (std::optional<std::string> text = Config::Find("net_computer_seed"); text && !text->empty()) {
        unsigned long long seed = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seed);
        if (ec == std::errc() && end == text->data() + text->size())
            return std::mt19937(static_cast<std::mt19937::result_type>(seed));
        Log::Warning("net_computer_seed: " + Log::OneLine(*text) +
                     " is not a whole number: a fresh seed is used");
    }
    return std::mt19937(std::random_device{}());
}

std::string ComputerDriverName(int n) {
    // Persian digits, as the rest of the room's Persian text.
    static constexpr std::array<const char*, 10> kDigits = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    // Each decimal digit picks its Persian string, so 12 looks up entries 1 and 2; a negative n is
    // shown as 0.
    std::string digits = std::to_string(std::max(0, n));
    std::string out = "ربات ";
    for (char d : digits) out += kDigits[static_cast<size_t>(d - '0')];
    return out;
}

void ComputerDriverButton::Update() {
    if (!AddComputerButton) return;
    auto* room = NetworkRoomManagerExt::Get();
    // Only a host with its own player sees it; a dedicated host fills its room from the setting.
    const bool host =
        room && room->mode() == NetMode::Host && SceneManager::ActiveSceneName() == room->roomScene;
    // Set on every update because the mode, scene and free slots can change. Without a room, host
    // is false, which also keeps the next line from reading a null room.
    AddComputerButton->object().SetActive(host);
    AddComputerButton->interactable = host && room->freeSlots() > 0;
    // The listener is added once; adding it on each update would make one click add many drivers.
    if (!wired_) {
        wired_ = true;
        AddComputerButton->onClick.AddListener([] {
            // Looks the room up and checks it again at the click, as it may have changed since the
            // button was last updated.
            auto* r = NetworkRoomManagerExt::Get();
            if (r && r->mode() == NetMode::Host && r->freeSlots() > 0) r->AddComputerDriver();
        });
    }
}

}  // namespace kavrel
