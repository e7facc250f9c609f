/*
 * Converts fixed-length integer lists and colours to and from text. The list readers and writers
 * are thin wrappers that fix a length and separator, then hand over to ParseIntList or
 * FormatIntList, so a reader and its writer must keep the same pair. Colours take a separate path
 * through hex digits. Nothing here keeps state or reports an error: bad input turns into zeros.
 */
#include "playerdata/Encodings.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace kavrel {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The whole field must be one number that fits an int: "12x", an empty field and an overflowing
// value all give 0.
int parseInt(std::string_view field) {
    field = trim(field);
    // from_chars rejects a leading plus sign, so it is dropped first.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc{} || end != field.data() + field.size()) return 0;
    return v;
}

template <size_t N>
std::array<int, N> parseList(std::string_view text, char separator) {
    std::array<int, N> out{};
    ParseIntList(text, separator, out);
    return out;
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

}  // namespace

// Each slot of `out` is zeroed first, so a short list leaves zeros at the end: "3,,x,7" read into
// five slots gives 3, 0, 0, 7, 0.
void ParseIntList(std::string_view text, char separator, std::span<int> out) {
    std::fill(out.begin(), out.end(), 0);
    if (trim(text).empty()) return;
    size_t i = 0;
    while (i < out.size()) {
        size_t cut = text.find(separator);
        // With no separator left, `cut` is npos and substr takes the rest as the last field.
        out[i++] = parseInt(text.substr(0, cut));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
}

// `count` alone sets the length: {4, 7} with a count of 3 gives "4,7,0".
std::string FormatIntList(std::span<const int> values, char separator, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += separator;
        out += std::to_string(i < values.size() ? values[i] : 0);
    }
    return out;
}

StickerList ParseStickers(std::string_view text) {
    return parseList<kStickerAreas>(text, ',');
}
std::string FormatStickers(std::span<const int> stickers) {
    return FormatIntList(stickers, ',', kStickerAreas);
}

EmojiList ParseEmojis(std::string_view text) {
    return parseList<kEmojiPositions>(text, ',');
}
std::string FormatEmojis(std::span<const int> emojis) {
    return FormatIntList(emojis, ',', kEmojiPositions);
}

BodyKitData ParseCustomData(std::string_view text) {
    return parseList<kBodyKitGroups>(text, ':');
}
std::string FormatCustomData(std::span<const int> groups) {
    return FormatIntList(groups, ':', kBodyKitGroups);
}

std::string ColorToSnapshotString(Color32 c) {
    // This colour does not round-trip: the empty string reads back as (0,0,0,0).
    if (c == Color32{0, 0, 0, 1}) return "";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : {c.r, c.g, c.b, c.a}) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

Color32 ColorFromSnapshotString(std::string_view text) {
    std::array<int, 8> d{};
    // Checking the length first also keeps the index into `d` below 8.
    if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) return {0, 0, 0, 0};
    for (size_t i = 0; i < text.size(); ++i) {
        auto v = hexDigit(text[i]);
        if (!v) return {0, 0, 0, 0};
        d[i] = *v;
    }
    auto byte = [](int hi, int lo) { return static_cast<uint8_t>(hi * 16 + lo); };
    if (text.size() <= 4) {  // one digit per channel, doubled: "F80" is FF8800
        uint8_t a = text.size() == 4 ? byte(d[3], d[3]) : 255;
        return {byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2]), a};
    }
    uint8_t a = text.size() == 8 ? byte(d[6], d[7]) : 255;
    return {byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5]), a};
}

}  // namespace kavrel
