/*
 * Pins down the text forms of fixed-size values: ten stickers and six emojis joined by commas,
 * five body kit numbers joined by colons, and colours as hex digits. Reading turns unusable input
 * into zeros instead of failing, and writing fills up or cuts to the full count. Values therefore
 * survive being written and read back, except the colour (0,0,0,1), which is written as an empty
 * string and read as (0,0,0,0).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playerdata/Encodings.hpp"

using namespace kavrel;

namespace {

TEST(EncodingsTest, StickerListsReadForgivinglyAndAlwaysWriteTen) {
    struct Case {
        std::string text;
        StickerList list;
    };
    // A bad entry keeps its place, so the numbers after it don't shift. In "1,x,3,,5, 6
    // ,99999999999,-2" the x and the gap become 0, the spaces around 6 are ignored, the number too
    // large for an int becomes 0 rather than the largest int, and -2 is kept.
    const std::vector<Case> cases = {
        {"0,0,0,0,0,0,0,0,0,0", {}},
        {"", {}},
        {"  ", {}},
        {"3,0,12,0,0,0,0,0,0,7", {3, 0, 12, 0, 0, 0, 0, 0, 0, 7}},
        {"1,2,3", {1, 2, 3}},                                             // a short list: the rest are 0
        {"1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // extras ignored
        {"1,x,3,,5, 6 ,99999999999,-2", {1, 0, 3, 0, 5, 6, 0, -2}},       // bad numbers read as 0
        {"garbage", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseStickers(c.text), c.list) << '"' << c.text << '"';

    EXPECT_EQ(FormatStickers(StickerList{}), kDefaultStickers);
    EXPECT_EQ(FormatStickers(std::vector<int>{4, 5}), "4,5,0,0,0,0,0,0,0,0");  // a car with two areas
    EXPECT_EQ(FormatStickers(std::vector<int>(12, 1)), "1,1,1,1,1,1,1,1,1,1");
    const StickerList some{9, 0, 1, 0, 0, 2, 0, 0, 0, 3};
    EXPECT_EQ(ParseStickers(FormatStickers(some)), some);
}

TEST(EncodingsTest, EmojiListsAreSixNumbers) {
    EXPECT_EQ(ParseEmojis(""), EmojiList{});
    EXPECT_EQ(ParseEmojis(kDefaultEmojis), EmojiList{});
    EXPECT_EQ(ParseEmojis("1,2,3,4,5,6,7"), (EmojiList{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(FormatEmojis(EmojiList{}), "0,0,0,0,0,0");
    EXPECT_EQ(FormatEmojis(std::vector<int>{2}), "2,0,0,0,0,0");
}

TEST(EncodingsTest, BodyKitDataIsFiveNumbersJoinedByColons) {
    EXPECT_EQ(ParseCustomData(""), BodyKitData{});
    EXPECT_EQ(ParseCustomData(kDefaultCustomData), BodyKitData{});
    const BodyKitData kit = ParseCustomData("1:2:0:3:4");
    EXPECT_EQ(kit[BodyKit::FrontBumper], 1);
    EXPECT_EQ(kit[BodyKit::RearBumper], 2);
    EXPECT_EQ(kit[BodyKit::SideSkirt], 0);
    EXPECT_EQ(kit[BodyKit::Hood], 3);
    EXPECT_EQ(kit[BodyKit::Wing], 4);
    EXPECT_EQ(ParseCustomData("1,2,3,4,5"), BodyKitData{});  // wrong separator: one unreadable number
    EXPECT_EQ(FormatCustomData(kit), "1:2:0:3:4");
    EXPECT_EQ(FormatCustomData(BodyKitData{}), "0:0:0:0:0");
}

TEST(EncodingsTest, ColourStrings) {
    struct Write {
        Color32 c;
        const char* text;
    };
    // Two digits per channel, alpha last: 61 is 3 * 16 + 13, hence 3D. Only the exact colour
    // (0,0,0,1) becomes empty; (0,0,1,1) is written in full.
    for (auto w : {Write{{0, 0, 0, 1}, ""},  // the store's absent colour
                   Write{{0, 0, 0, 0}, "00000000"}, Write{{0, 0, 0, 61}, "0000003D"},
                   Write{{255, 255, 255, 255}, "FFFFFFFF"}, Write{{0xAB, 0x0C, 0xD1, 0x02}, "AB0CD102"},
                   Write{{0, 0, 1, 1}, "00000101"}})
        EXPECT_EQ(ColorToSnapshotString(w.c), w.text);

    struct Read {
        const char* text;
        Color32 c;
    };
    // Short forms double each digit, so F80 reads as FF, 88, 00, and a missing alpha counts as
    // 255. A leading #, a digit that isn't hex or another length, such as 7 or 9, gives all zeros.
    for (auto r : {Read{"", {0, 0, 0, 0}},  // not the absent colour (0,0,0,1)
                   Read{"FF000000", {255, 0, 0, 0}}, Read{"ab0cd102", {0xAB, 0x0C, 0xD1, 0x02}},
                   Read{"0000003D", {0, 0, 0, 61}}, Read{"FF8800", {255, 0x88, 0, 255}},
                   Read{"F80", {255, 0x88, 0, 255}}, Read{"F808", {255, 0x88, 0, 0x88}},
                   Read{"#FF000000", {0, 0, 0, 0}}, Read{"GG000000", {0, 0, 0, 0}},
                   Read{"FF00000", {0, 0, 0, 0}}, Read{"red", {0, 0, 0, 0}}, Read{"FF0000001", {0, 0, 0, 0}}})
        EXPECT_EQ(ColorFromSnapshotString(r.text), r.c) << r.text;

    for (Color32 c : {Color32{1, 2, 3, 4}, Color32{255, 255, 255, 255}, Color32{0, 0, 0, 0}})
        EXPECT_EQ(ColorFromSnapshotString(ColorToSnapshotString(c)), c);
}

}  // namespace
