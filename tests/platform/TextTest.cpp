#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/core/Object.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/detail/GreyImage.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/LogCapture.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

TextSystem& TS() {
    return TextSystem::Get();
}

// A box width of 0 leaves the text unwrapped, and Draw then sizes its picture from the layout
// itself.
TextStyle Style(float size, float boxWidth = 0, TextAnchor align = TextAnchor::UpperRight,
                TextDirection dir = TextDirection::Auto) {
    TextStyle s;
    s.fontSize = size;
    s.boxWidth = boxWidth;
    s.alignment = align;
    s.direction = dir;
    return s;
}

text::GreyImage Draw(const TextLayout& l, const TextStyle& s) {
    // Origin {2, 2} plus 4 extra pixels leaves a margin of 2 on each side, so edges that reach
    // slightly outside the layout still land in the picture. A 260 wide box gives a 264 wide
    // picture.
    int w = static_cast<int>(std::ceil(s.boxWidth > 0 ? s.boxWidth : l.size.x)) + 4;
    int h = static_cast<int>(std::ceil(l.size.y)) + 4;
    return text::Rasterise(l, TS().atlas(), w, h, {2, 2});
}

// Pixels that differ clearly (not by a shade of antialiasing) between two pictures of one size.
int Differing(const text::GreyImage& a, const text::GreyImage& b) {
    int n = 0;
    // Each comparison adds 0 or 1. The bytes are widened to int before subtracting, so the
    // difference may be negative until abs. Values 200 and 152 differ by 48 and are not counted;
    // 200 and 151 are. The loop runs over a's pixels and indexes b with the same i, so both
    // pictures need the same size.
    for (size_t i = 0; i < a.pixels.size(); ++i) n += std::abs(a.pixels[i] - b.pixels[i]) > 48;
    return n;
}

// The quads drawing the bytes [begin, end) of the text.
std::vector<GlyphQuad> QuadsOf(const TextLayout& l, int begin, int end) {
    // The result keeps the layout's quad order, not the order of the text. A glyph made from
    // several letters has a single cluster, so it is found only by a range that holds that byte.
    std::vector<GlyphQuad> out;
    for (const GlyphQuad& q : l.quads)
        if (q.cluster >= begin && q.cluster < end) out.push_back(q);
    return out;
}

float Right(const std::vector<GlyphQuad>& qs) {
    // An empty list returns this start value, which lies left of any real edge. Callers that need
    // a real edge have to know that the range drew something.
    float r = -1e9f;
    for (auto& q : qs) r = std::max(r, q.box.x + q.box.width);
    return r;
}
float Left(const std::vector<GlyphQuad>& qs) {
    // Mirror of Right: an empty list returns 1e9, right of any real edge.
    float l = 1e9f;
    for (auto& q : qs) l = std::min(l, q.box.x);
    return l;
}

// Gives a byte offset, not a letter index: in "مرحله ۳۴ از 10" the "۳" is at 11, after five
// two-byte letters and a space. It finds the first occurrence, and the part must be present for
// the result to be usable as an offset.
int Find(const std::string& s, const std::string& part) {
    return static_cast<int>(s.find(part));
}

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TS().SetFonts("", "");  // the system's fonts, whatever an earlier test set
        // A fatal failure in SetUp makes GoogleTest skip the test body, so without fonts each test
        // here reports this one message instead of a trail of layout failures.
        ASSERT_TRUE(TS().ready()) << "the Noto Sans Arabic and DejaVu Sans fonts must be installed";
    }
};

// --- reference pictures ----------------------------------------------------------------

struct PictureCase {
    // Also the PNG's file name, both among the references and in the output folder, so it must be
    // unique, and renaming a case means renaming its reference.
    const char* name;
    const char* text;
    // 0 lets the picture take the width of the laid out text.
    float boxWidth;
};

// Runs in one of two modes: normally each picture is compared with its stored PNG, but in update
// mode the PNGs are overwritten and nothing is compared.
TEST_F(TextTest, PicturesMatchTheReferences) {
    const PictureCase cases[] = {
        {"salam", "سلام", 0},
        {"level_digits", "مرحله ۳ از 10", 0},
        {"latin_word", "ماشین Kavrel را بخر", 0},
        {"parentheses", "قیمت (با تخفیف) ۲۰۰ سکه", 0},
        {"wrapped_paragraph",
         "با ارتقای موتور و گیربکس، سرعت نهایی ماشینت بیشتر "
         "می‌شود "
         "و "
         "در "
         "مسابقه "
         "جلو "
         "می‌افتی.",
         260},
        {"zwnj", "می‌خواهم", 0},
        {"persian_yeh_keheh", "یک کیک کوچک", 0},
    };
    // Only the variable's presence counts; setting it to 0 still turns updating on.
    const bool update = std::getenv("KAVREL_UPDATE_REFERENCES") != nullptr;
    const fs::path refs = fs::path(KAVREL_SOURCE_DIR) / "tests/platform/golden/text";
    // Pictures land in the build folder only when a case fails, so they can be looked at next to
    // the reference.
    const fs::path outDir = fs::path(KAVREL_BINARY_DIR) / "text-pictures";
    fs::create_directories(outDir);
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle s = Style(24, c.boxWidth);
        TextLayout l = TS().LayoutUncached(c.text, s);
        EXPECT_EQ(l.missingGlyphs, 0);
        text::GreyImage got = Draw(l, s);
        fs::path ref = refs / (std::string(c.name) + ".png");
        if (update) {
            std::string error;
            ASSERT_TRUE(WritePng(ref.string(), got, &error)) << error;
            continue;
        }
        text::GreyImage want;
        std::string error;
        // An unreadable reference ends the whole test, so the cases after it do not run; a
        // mismatch further down only moves on to the next case or is recorded.
        ASSERT_TRUE(ReadPng(ref.string(), want, &error))
            << error << " (scripts/update-text-references.sh makes the references)";
        fs::path actual = outDir / (std::string(c.name) + ".png");
        // Sizes must match before pixels are compared, because the loop below walks got's size and
        // reads want at the same coordinates.
        if (want.width != got.width || want.height != got.height) {
            WritePng(actual.string(), got);
            ADD_FAILURE() << "size " << got.width << "x" << got.height << ", reference " << want.width << "x"
                          << want.height << "; this run's picture: " << actual;
            continue;
        }
        // The bounding box starts inside out, so the first differing pixel sets all four sides. It
        // is printed only when count is above the limit, and by then it is valid.
        int x0 = got.width, y0 = got.height, x1 = -1, y1 = -1, count = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                if (std::abs(got.at(x, y) - want.at(x, y)) > 48) {
                    ++count;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // A few pixels of antialiasing may move with another FreeType; a glyph out of place may not.
        if (count > std::max(4, got.width * got.height / 500)) {
            WritePng(actual.string(), got);
            ADD_FAILURE() << count << " pixels differ between (" << x0 << "," << y0 << ") and (" << x1 << ","
                          << y1 << "); this run's picture: " << actual << ", reference: " << ref;
        }
    }
}

// --- what the pictures are checked for ---------------------------------------------------

TEST_F(TextTest, JoinedWordDiffersFromItsIsolatedLetters) {
    // Builds a picture of the word as it would look without joining and demands that the real one
    // differs clearly from it.
    TextStyle s = Style(32);
    TextLayout joined = TS().LayoutUncached("سلام", s);
    // The same letters, each shaped on its own, set side by side from the right.
    text::GreyImage word = Draw(joined, s);
    // Starts as a black canvas of the word's exact size, so both pictures can be compared index by
    // index.
    text::GreyImage letters{word.width, word.height, std::vector<uint8_t>(word.pixels.size())};
    // The same 2 pixel margin that Draw leaves, counted from the right edge, because the first
    // letter of the word stands rightmost.
    float right = static_cast<float>(word.width) - 2;
    // The letters come in reading order, and each moves the pen left by its own width before it is
    // drawn. Taking the brighter pixel merges the letters without one wiping out its neighbour
    // where their boxes overlap.
    for (const char* letter : {"س", "ل", "ا", "م"}) {
        TextLayout one = TS().LayoutUncached(letter, s);
        right -= one.size.x;
        text::GreyImage img = text::Rasterise(one, TS().atlas(), word.width, word.height, {right, 2});
        for (size_t i = 0; i < img.pixels.size(); ++i)
            letters.pixels[i] = std::max(letters.pixels[i], img.pixels[i]);
    }
    EXPECT_GT(Differing(word, letters), 100);
    EXPECT_LT(joined.quads.size(), 4u) << "lam and alef join into one glyph";
}

TEST_F(TextTest, RightToLeftLineStartsAtTheRightEdge) {
    const std::string text = "سلام دنیا";
    TextLayout l = TS().LayoutUncached(text, Style(24, 300));
    ASSERT_TRUE(l.rightToLeft);
    // Bytes 0 and 1 are the seen, one two-byte letter.
    auto first = QuadsOf(l, 0, 2);  // the first letter, logically
    ASSERT_FALSE(first.empty());
    float rightmost = -1e9f;
    for (auto& q : l.quads) rightmost = std::max(rightmost, q.box.x + q.box.width);
    EXPECT_FLOAT_EQ(Right(first), rightmost);
    // The glyph's box need not end exactly on the box's edge, so 3 pixels of play are allowed
    // around 300.
    EXPECT_NEAR(rightmost, 300, 3);
}

// Digits run left to right even though the line around them runs right to left, and this must hold
// for Persian and Latin digits alike.
TEST_F(TextTest, DigitsKeepTheirOrderInsidePersian) {
    const std::string text = "مرحله ۳۴ از 10";
    TextLayout l = TS().LayoutUncached(text, Style(24));
    EXPECT_EQ(l.missingGlyphs, 0);
    int one = Find(text, "1"), zero = Find(text, "0");
    int three = Find(text, "۳"), four = Find(text, "۴");
    // A Latin digit is one byte and a Persian digit two, hence the +1 here and the +2 on the next
    // line. Here "1" is byte 21 and "0" byte 22, while "۳" covers 11 and 12 and "۴" 13 and 14.
    EXPECT_LT(Left(QuadsOf(l, one, one + 1)), Left(QuadsOf(l, zero, zero + 1)));
    EXPECT_LT(Left(QuadsOf(l, three, three + 2)), Left(QuadsOf(l, four, four + 2)));
    // The sentence itself runs right to left: "مرحله" right of "۳۴", which is right of "10".
    EXPECT_GT(Left(QuadsOf(l, 0, 10)), Left(QuadsOf(l, three, four + 2)));
    EXPECT_GT(Left(QuadsOf(l, three, four + 2)), Left(QuadsOf(l, one, zero + 1)));
}

TEST_F(TextTest, ParenthesesMirrorInRightToLeftText) {
    // In a Persian line the opening bracket is on the right and drawn as ")" would be in Latin.
    const std::string text = "قیمت (با تخفیف)";
    TextLayout rtl = TS().LayoutUncached(text, Style(24));
    TextLayout ltr = TS().LayoutUncached("a(b)", Style(24, 0, TextAnchor::UpperLeft));
    auto open = QuadsOf(rtl, Find(text, "("), Find(text, "(") + 1);
    auto close = QuadsOf(rtl, Find(text, ")"), Find(text, ")") + 1);
    // In "a(b)" the brackets are bytes 1 and 3.
    auto latinOpen = QuadsOf(ltr, 1, 2), latinClose = QuadsOf(ltr, 3, 4);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(close.size(), 1u);
    ASSERT_EQ(latinClose.size(), 1u);
    EXPECT_GT(open[0].box.x, close[0].box.x);
    // Equal atlas rectangles mean the same glyph. Both layouts use size 24, which is needed for
    // this comparison, as another size would have its own entry in the atlas.
    EXPECT_EQ(open[0].uv, latinClose[0].uv);
    EXPECT_EQ(close[0].uv, latinOpen[0].uv);
    // The words inside sit between the brackets.
    auto inside = QuadsOf(rtl, Find(text, "با"), Find(text, ")"));
    // One pixel of overlap is allowed, since neighbouring glyph boxes may touch or cross slightly.
    EXPECT_LT(Right(inside), open[0].box.x + 1);
    EXPECT_GT(Left(inside), close[0].box.x);
}

TEST_F(TextTest, NonJoinerBreaksTheJoinAndDrawsNothing) {
    TextStyle s = Style(32);
    TextLayout with = TS().LayoutUncached("می‌خواهم", s);
    TextLayout without = TS().LayoutUncached("میخواهم", s);
    EXPECT_EQ(with.missingGlyphs, 0);
    // The meem and yeh fill bytes 0 to 3, so the three bytes of the half-space are 4 to 6.
    EXPECT_EQ(QuadsOf(with, 4, 7).size(), 0u);  // U+200C
    text::GreyImage a = Draw(with, s), b = Draw(without, s);
    ASSERT_NE(a.width, 0);
    // The yeh before the half-space takes its final form: a different, wider word.
    EXPECT_GT(with.size.x, without.size.x);
}

TEST_F(TextTest, PersianYehAndKehehAreNotTheirArabicForms) {
    TextStyle s = Style(32);
    // The third pair joins both letters, so keheh is also compared in its initial form and yeh in
    // its final form, not only standing alone.
    for (auto [persian, arabic] : {std::pair{"ی", "ي"}, std::pair{"ک", "ك"}, std::pair{"کی", "كي"}}) {
        SCOPED_TRACE(persian);
        TextLayout p = TS().LayoutUncached(persian, s);
        TextLayout a = TS().LayoutUncached(arabic, s);
        EXPECT_EQ(p.missingGlyphs, 0);
        text::GreyImage pi = Draw(p, s);
        // The Arabic form is drawn on a canvas of the Persian picture's size, because Differing
        // needs equal sizes and the two words may have different widths.
        text::GreyImage ai = text::Rasterise(a, TS().atlas(), pi.width, pi.height, {2, 2});
        EXPECT_GT(Differing(pi, ai), 20);
    }
}

TEST_F(TextTest, WidgetsAskForTheirStyle) {
    GameObject o("Helper");
    auto& tip = o.add<RtlText>();
    tip.fontSize = 20;
    tip.alignment = TextAnchor::MiddleRight;
    // The last argument scales the font: 20 times 1.5 gives 30. The widget's alignment is passed
    // on unchanged.
    TextStyle s = StyleOf(tip, {300, 60}, 1.5f);
    EXPECT_FLOAT_EQ(s.fontSize, 30);
    EXPECT_EQ(s.direction, TextDirection::RightToLeft);
    EXPECT_TRUE(s.persianDigits);
    EXPECT_EQ(s.alignment, TextAnchor::MiddleRight);
    tip.keepLatinDigits = true;
    EXPECT_FALSE(StyleOf(tip, {300, 60}).persianDigits);
    auto& plain = o.add("Plain").add<Text>();
    EXPECT_EQ(StyleOf(plain, {}).direction, TextDirection::Auto);
    EXPECT_FALSE(StyleOf(plain, {}).persianDigits);

    // Persian digits are drawn in place of Latin ones, still pointing at the text's own bytes.
    TextStyle digits = Style(24);
    digits.persianDigits = true;
    TextLayout latin = TS().LayoutUncached("سکه 120", digits);
    TextLayout persian = TS().LayoutUncached("سکه ۱۲۰", Style(24));
    ASSERT_EQ(latin.quads.size(), persian.quads.size());
    // Only the atlas rectangles are compared. The clusters differ by design, because "120" takes
    // three bytes and "۱۲۰" takes six.
    for (size_t i = 0; i < latin.quads.size(); ++i) EXPECT_EQ(latin.quads[i].uv, persian.quads[i].uv);
    // "سکه" and the space fill bytes 0 to 6, so "1" is byte 7 and "2" is byte 8 of the text as it
    // was passed in, although Persian digits are drawn.
    auto one = QuadsOf(latin, 7, 8), two = QuadsOf(latin, 8, 9);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_LT(one[0].box.x, two[0].box.x);
}

// --- lines and alignment -----------------------------------------------------------------

TEST_F(TextTest, ParagraphsAlignToTheirStartOrEnd) {
    struct Case {
        const char* text;
        TextAnchor align;
        TextDirection dir;
        // Tells which edge of the 400 wide box the first line must touch; the other edge depends
        // on the text's width and is not checked.
        bool atRight;
    };
    const Case cases[] = {
        {"سلام", TextAnchor::UpperRight, TextDirection::Auto, true},          // start of a Persian label
        {"سلام", TextAnchor::UpperLeft, TextDirection::Auto, false},          // its end
        {"hello", TextAnchor::UpperLeft, TextDirection::Auto, false},         // start of a Latin label
        {"hello", TextAnchor::UpperRight, TextDirection::RightToLeft, true},  // a Persian widget's start
        {"سلام\nhello", TextAnchor::UpperRight, TextDirection::Auto, true},   // the Persian line...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout l = TS().LayoutUncached(c.text, Style(24, 400, c.align, c.dir));
        // Must be fatal, because the checks below index the first line.
        ASSERT_GE(l.lineInfo.size(), 1u);
        if (c.atRight)
            EXPECT_NEAR(l.lineInfo[0].x1, 400, 0.5f);
        else
            EXPECT_NEAR(l.lineInfo[0].x0, 0, 0.5f);
    }
    // ...and in that label the Latin paragraph starts on its own side, the left.
    TextLayout mixed = TS().LayoutUncached("سلام\nhello", Style(24, 400));
    ASSERT_EQ(mixed.lines, 2);
    EXPECT_NEAR(mixed.lineInfo[1].x0, 0, 0.5f);
    TextLayout centred = TS().LayoutUncached("سلام", Style(24, 400, TextAnchor::MiddleCenter));
    // The two edges add up to the box width exactly when the line's middle is at 200: a line from
    // 170 to 230 gives 400.
    EXPECT_NEAR(centred.lineInfo[0].x0 + centred.lineInfo[0].x1, 400, 0.5f);
}

TEST_F(TextTest, LinesBreakOnShapedWidths) {
    const std::string text =
        "با ارتقای موتور و گیربکس، سرعت نهایی ماشینت بیشتر "
        "می‌شود";
    TextLayout one = TS().LayoutUncached(text, Style(24));
    TextLayout wrapped = TS().LayoutUncached(text, Style(24, 200));
    EXPECT_EQ(one.lines, 1);
    // More than two lines, so that the loop below also sees a line that is neither the first nor
    // the last.
    EXPECT_GT(wrapped.lines, 2);
    ASSERT_EQ(static_cast<int>(wrapped.lineInfo.size()), wrapped.lines);
    for (size_t i = 0; i < wrapped.lineInfo.size(); ++i) {
        const TextLine& line = wrapped.lineInfo[i];
        SCOPED_TRACE(i);
        // Half a pixel of slack for rounding in the summed glyph widths.
        EXPECT_LE(line.x1 - line.x0, 200.5f);
        EXPECT_NEAR(line.x1, 200, 0.5f);  // every line of the paragraph aligned to its start
        if (i > 0) {
            EXPECT_EQ(line.begin, wrapped.lineInfo[i - 1].end);  // nothing lost between lines
            EXPECT_GT(line.top, wrapped.lineInfo[i - 1].top);
            EXPECT_NE(text[line.begin], ' ');  // breaks after spaces, not before
        }
    }
    // Together with the begin and end check in the loop, this shows that the lines cover the text
    // up to its last byte. The space at a break belongs to the line before it.
    EXPECT_EQ(wrapped.lineInfo.back().end, static_cast<int>(text.size()));
    EXPECT_EQ(wrapped.quads.size(), one.quads.size());  // the same glyphs, only placed anew

    // A word wider than the box is cut rather than overflowing it; nothing is lost.
    TextLayout cut = TS().LayoutUncached("Supercalifragilistic", Style(24, 60, TextAnchor::UpperLeft));
    EXPECT_GT(cut.lines, 2);
    for (const TextLine& line : cut.lineInfo) EXPECT_LE(line.x1 - line.x0, 60.5f);
    // The word has 20 letters and each gets its own quad, so cutting it neither drops nor doubles
    // a letter.
    EXPECT_EQ(cut.quads.size(), 20u);
    // A long word that runs into invisible characters still ends, and is still cut.
    const std::string hiddenText = std::string(36, 'f') + std::string(70, '\0') + std::string(22, 'f');
    TextLayout hidden = TS().LayoutUncached(hiddenText, Style(28, 204));
    EXPECT_GT(hidden.lines, 1);
    // Compared with the unwrapped layout, not a fixed number, so the check does not depend on how
    // many quads the font makes from a run of f.
    EXPECT_EQ(hidden.quads.size(), TS().LayoutUncached(hiddenText, Style(28)).quads.size());
}

// --- the cache and the atlas -------------------------------------------------------------

TEST_F(TextTest, UnchangedLabelIsNotLaidOutAgain) {
    // Only the addresses of these variables matter: they stand for two widgets and serve as the
    // cache keys.
    int labelA = 0, labelB = 0;
    TextStyle s = Style(20);
    // The counter runs on from earlier tests, so only differences from this value mean anything.
    uint64_t before = TS().layoutsBuilt();
    const TextLayout* first = &TS().Layout(&labelA, "سکه", s);
    EXPECT_EQ(TS().layoutsBuilt(), before + 1);
    // The same address, not just equal content: a hit hands back the stored layout itself.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(&TS().Layout(&labelA, "سکه", s), first);
    EXPECT_EQ(TS().layoutsBuilt(), before + 1);

    TS().Layout(&labelB, "سکه", s);  // another label: its own layout
    EXPECT_EQ(TS().layoutsBuilt(), before + 2);
    TS().Layout(&labelA, "الماس", s);          // a new text
    TS().Layout(&labelA, "الماس", Style(22));  // a new style
    // The new text takes the counter from 2 to 3 above the start and the new size from 3 to 4. The
    // same label with either one changed is laid out again.
    EXPECT_EQ(TS().layoutsBuilt(), before + 4);
    TS().Forget(&labelA);
    TS().Layout(&labelA, "الماس", Style(22));
    EXPECT_EQ(TS().layoutsBuilt(), before + 5);
    // The keys are addresses of local variables. Once the test returns, another variable may get
    // the same address, and a leftover entry could then be taken for its own.
    TS().Forget(&labelA);
    TS().Forget(&labelB);
}

TEST_F(TextTest, CachedLayoutStaysRightWhenTheAtlasGrows) {
    int label = 0;
    TextStyle s = Style(24);
    const TextLayout& l = TS().Layout(&label, "کاورل Kavrel", s);
    // Drawn while the atlas still has its first height, as the picture to match after it has
    // grown.
    text::GreyImage before = Draw(l, s);
    int height = TS().atlas().height;
    uint64_t version = TS().atlas().version;
    // Many sizes of many glyphs fill the first page.
    for (int size = 30; TS().atlas().height == height && size < 200; size += 4)
        TS().LayoutUncached("ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی ABCDEFGHIJKLMNOPQRSTUVWXYZ", Style(size));
    ASSERT_GT(TS().atlas().height, height);
    EXPECT_GT(TS().atlas().version, version);
    // Read after the filling loop, so whatever the loop built does not count.
    uint64_t built = TS().layoutsBuilt();
    const TextLayout& again = TS().Layout(&label, "کاورل Kavrel", s);
    EXPECT_EQ(TS().layoutsBuilt(), built) << "a taller atlas needs no new shaping";
    // Draw fetches the atlas again, so this renders the cached layout against the taller one.
    // Quads still placed by the old height would sample the wrong rows.
    EXPECT_EQ(Differing(before, Draw(again, s)), 0);
    TS().Forget(&label);
}

// --- bad input and missing fonts ---------------------------------------------------------

TEST_F(TextTest, BrokenTextStillLaysOut) {
    // In order: a lead byte alone, bytes that never occur in UTF-8, a three-byte sequence cut
    // short, an encoded surrogate, a leading NUL, nothing at all, only line breaks, direction
    // overrides, and a mix of control characters.
    for (std::string bad :
         {std::string("\xD8"), std::string("a\xFF\xFE b"), std::string("\xE2\x80"),
          std::string("\xED\xA0\x80"), std::string(1, '\0') + "سلام", std::string(), std::string("\n\n"),
          std::string("\u202Eسلام\u202C abc"), std::string("a\tb\r\n\x7F")}) {
        TextLayout l = TS().LayoutUncached(bad, Style(16, 50));
        EXPECT_GE(l.lines, 1);
        EXPECT_EQ(l.missingGlyphs, 0) << "controls take no glyph; broken bytes show the replacement mark";
        for (const GlyphQuad& q : l.quads) {
            EXPECT_GE(q.cluster, 0);
            // Callers use the cluster to index the text, so it must lie inside it. For the empty
            // string no cluster can pass, so there must be no quads.
            EXPECT_LT(q.cluster, static_cast<int>(bad.size()));
        }
    }
    // Each break starts a new line, so two breaks give three lines, the last one empty.
    EXPECT_EQ(TS().LayoutUncached("\n\n", Style(16)).lines, 3);
}

TEST_F(TextTest, MissingFontsAreLoggedNotFatal) {
    // Must exist before SetFonts is called, so that the errors logged there are caught.
    test::LogCapture log(LogType::Error);
    TS().SetFonts("/nonexistent/persian.ttf", "/nonexistent/latin.ttf");
    EXPECT_FALSE(TS().ready());
    int label = 0;
    // Without fonts the call still has to return a usable layout, only one with nothing to draw.
    const TextLayout& l = TS().Layout(&label, "سلام", Style(20));
    EXPECT_TRUE(l.quads.empty());
    EXPECT_TRUE(log.has("no font found"));
    EXPECT_TRUE(log.has("/nonexistent/persian.ttf"));
    TS().Forget(&label);

    // One font is enough: it serves every script it has glyphs for.
    TS().SetFonts("/nonexistent/persian.ttf", "");
    EXPECT_TRUE(TS().ready());
    EXPECT_EQ(TS().LayoutUncached("abc", Style(20)).missingGlyphs, 0);
    // The TextSystem outlives this test, so usable fonts are put back for tests that run later
    // without this fixture.
    TS().SetFonts("", "");
}

// --- every Persian text the game shows ---------------------------------------------------

bool HasArabicScript(const std::string& s) {
    // Scans raw bytes without decoding. That works because UTF-8 continuation bytes are 0x80 to
    // 0xBF and can never be mistaken for the lead bytes looked for here. The last byte is left
    // out, since a lead byte there has no second byte after it.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xD8 && b <= 0xDB) return true;  // U+0600..U+06FF
        // These letters take three bytes, so the second byte decides: U+FB50 is EF AD 90 and
        // U+FEFC is EF BB BC.
        if (b == 0xEF && i + 2 < s.size()) {
            auto c = static_cast<unsigned char>(s[i + 1]);
            if (c >= 0xAD && c <= 0xBB) return true;  // presentation forms
        }
    }
    return false;
}

// Turns the inside of a C++ literal into the text it stands for, as far as the game's strings
// need: \n and \t become control characters, and other escapes just lose their backslash, so \"
// becomes a plain quote.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        // Steps past the escaped character, so the second backslash of a pair cannot start another
        // escape: \\n gives a backslash and an n, not a line break.
        char e = s[++i];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    }
    return out;
}

// Walks the value depth first and appends to out, which is never cleared here. Numbers, booleans
// and null are passed over.
void CollectJson(const nlohmann::json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        if (HasArabicScript(j.get<std::string>())) out.push_back(j.get<std::string>());
    } else if (j.is_structured()) {
        for (const auto& [key, value] : j.items()) {
            // Keys count as text too. For an array, items() hands out the index as the key, which
            // is no text of the game, hence the object check.
            if (j.is_object() && HasArabicScript(key)) out.push_back(key);
            CollectJson(value, out);
        }
    }
}

TEST_F(TextTest, NoGameTextShapesToAMissingGlyph) {
    const fs::path root(KAVREL_SOURCE_DIR);
    // Group 1 is what stands between the quotes. A backslash is taken together with the character
    // after it, so \" does not end the match, and a match never crosses a line end. A text split
    // into adjacent literals is therefore checked piece by piece.
    const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::vector<std::pair<std::string, std::string>> texts;  // file, text
    for (const char* folder : {"content", "data", "shell", "garage", "car", "customize", "playerdata", "city",
                               "race", "multiplayer"}) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string body = ss.str();
            // Runs before the extension is looked at, so JSON files without Persian are never
            // parsed and cannot fail the test.
            if (!HasArabicScript(body)) continue;
            std::vector<std::string> found;
            if (ext == ".json") {
                // With exceptions off, bad JSON comes back as a discarded value, and the assertion
                // can then name the file.
                auto j = nlohmann::json::parse(body, nullptr, false);
                ASSERT_FALSE(j.is_discarded()) << entry.path();
                CollectJson(j, found);
            } else if (ext == ".cpp" || ext == ".hpp") {
                // A default constructed iterator marks the end of the matches. The iterator keeps
                // references into body and literal, so both must outlive the loop.
                for (std::sregex_iterator it(body.begin(), body.end(), literal), e; it != e; ++it)
                    if (HasArabicScript((*it)[1].str())) found.push_back(Unescape((*it)[1].str()));
            }
            for (auto& t : found) texts.emplace_back(entry.path().lexically_relative(root).string(), t);
        }
    }
    // Without this, a moved or renamed folder would leave the list empty and the loops below would
    // pass without checking anything.
    ASSERT_GT(texts.size(), 20u) << "the game's Persian texts were not found";
    // Each text is laid out in both weights, so a glyph missing from only one of them is still
    // reported, with its file and text.
    for (bool bold : {false, true})
        for (const auto& [file, t] : texts) {
            TextStyle s = Style(24, 300);
            s.bold = bold;
            EXPECT_EQ(TS().LayoutUncached(t, s).missingGlyphs, 0) << file << ": \"" << t << "\"";
        }
}

}  // namespace
