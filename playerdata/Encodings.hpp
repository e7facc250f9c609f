#pragma once
// The text forms of composite values: the sticker and emoji lists and the body-kit data kept
// in the player store, and the colour string of the save snapshot.
//
// Lists are decimal integers joined by a separator. A reader never fails: an empty text is the
// default list, and a malformed one keeps what it can (a missing or unreadable number reads
// as 0, numbers beyond the count are ignored). A writer always writes the full count.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Math.hpp"

namespace kavrel {

// "Stickers"<car>: the sticker id on each of 10 areas, 0 for none; joined by ",".
constexpr int kStickerAreas = 10;
using StickerList = std::array<int, kStickerAreas>;
inline constexpr std::string_view kDefaultStickers = "0,0,0,0,0,0,0,0,0,0";
StickerList ParseStickers(std::string_view text);
// Areas past the car's own are written as 0; more than 10 values are cut to 10.
std::string FormatStickers(std::span<const int> stickers);

// "Emojis"<car>: the emoji shown at each of 6 positions (0 is the empty slot); joined by ",".
constexpr int kEmojiPositions = 6;
using EmojiList = std::array<int, kEmojiPositions>;
inline constexpr std::string_view kDefaultEmojis = "0,0,0,0,0,0";
EmojiList ParseEmojis(std::string_view text);
std::string FormatEmojis(std::span<const int> emojis);

// "CustomData"<car>: the variant shown in each body-kit group (0 stock); joined by ":".
namespace BodyKit {
enum Group { FrontBumper, RearBumper, SideSkirt, Hood, Wing };  // index into BodyKitData
}
constexpr int kBodyKitGroups = 5;
using BodyKitData = std::array<int, kBodyKitGroups>;
inline constexpr std::string_view kDefaultCustomData = "0:0:0:0:0";
BodyKitData ParseCustomData(std::string_view text);
std::string FormatCustomData(std::span<const int> groups);

// The general form behind the three lists.
void ParseIntList(std::string_view text, char separator, std::span<int> out);
std::string FormatIntList(std::span<const int> values, char separator, size_t count);

// Colour string of the save snapshot: "RRGGBBAA", upper case, no "#". The store's absent
// colour (0,0,0,1) is written as the empty string.
std::string ColorToSnapshotString(Color32 c);
// Read as an HTML colour with a "#" in front: RGB, RGBA, RRGGBB or RRGGBBAA hex digits, any
// case; alpha is FF when not given. Empty or unreadable text is (0,0,0,0).
Color32 ColorFromSnapshotString(std::string_view text);

}  // namespace kavrel
