#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.hpp"
#include "platform/core/Object.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/TextEditing.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

TEST(GraphemeTest, MarksStayWithTheirLetterAndTheHalfSpaceStandsAlone) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> boundaries;
    };
    const Case cases[] = {
        {"empty", "", {0}},
        {"letters", "سلام", {0, 2, 4, 6, 8}},
        {"kasra on beh", "بِ", {0, 4}},
        {"shadda and fatha", "بَّا", {0, 6, 8}},
        {"half-space", "می‌خواهم", {0, 2, 4, 7, 9, 11, 13, 15, 17}},
        {"crlf", "a\r\nb", {0, 1, 3, 4}},
        {"flag pairs", "\U0001F1EE\U0001F1F7\U0001F1EE\U0001F1F7", {0, 8, 16}},
        {"joined emoji", "\U0001F468\u200D\U0001F527x", {0, 11, 12}},
        {"broken utf-8",
         "a\xFF"
         "b",
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphemeBoundaries(c.text), c.boundaries);
    }
    EXPECT_EQ(SnapCaret("بِ", 2), 0);  // between a letter and its mark is no caret position
    EXPECT_EQ(NextCaretPosition("بِa", 0), 4);
    EXPECT_EQ(PreviousCaretPosition("بِa", 5), 4);
    EXPECT_EQ(PreviousCaretPosition("بِa", 4), 0);
    EXPECT_EQ(NextCaretPosition("ab", 99), 2);
}

TEST(GraphemeTest, BackspaceDeletesTheLogicallyPreviousGrapheme) {
    struct Case {
        const char* name;
        std::string text;
        int caret;
        std::string after;
        int caretAfter;
    };
    const Case cases[] = {
        {"after a mark: letter and mark", "کتابِ من", 10, "کتا من", 6},
        {"after the half-space: only it", "می‌خواهم", 7, "میخواهم", 4},
        {"before the half-space", "می‌خواهم", 4, "م‌خواهم", 2},
        {"at the start: nothing", "سلام", 0, "سلام", 0},
        {"inside a grapheme snaps back first", "بِ", 3, "بِ", 0},
        {"past the end", "ab", 50, "a", 1},
        {"a flag at once", "x\U0001F1EE\U0001F1F7", 9, "x", 1},
        {"a line break in one go", "a\r\n", 3, "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string t = c.text;
        EXPECT_EQ(DeletePreviousGrapheme(t, c.caret), c.caretAfter);
        EXPECT_EQ(t, c.after);
    }
    std::string t = "بِa";
    EXPECT_EQ(DeleteNextGrapheme(t, 0), 0);
    EXPECT_EQ(t, "a");
}

TEST(CaretTest, ArrowsMoveAsTheLineIsDrawn) {
    ASSERT_TRUE(TextSystem::Get().ready());
    struct Case {
        const char* text;
        TextDirection dir;
        int start;
        bool toRight;
        std::vector<int> steps;  // the caret after each press, the last press at the edge
    };
    const Case cases[] = {
        // Persian line with a Latin word: leftwards through the Persian logically forward (the
        // lam-alef ligature has a stop inside), then through the Latin word logically backward.
        {"سلام abc", TextDirection::RightToLeft, 0, false, {2, 4, 6, 8, 12, 11, 10, 9, 9}},
        {"سلام abc", TextDirection::RightToLeft, 9, true, {10, 11, 12, 8, 6, 4, 2, 0, 0}},
        // Latin line with a Persian word.
        {"abc سلام", TextDirection::LeftToRight, 0, true, {1, 2, 3, 12, 10, 8, 6, 4, 4}},
        // Digits keep their order inside Persian: rightwards over "10" is logically forward,
        // then on through the Persian logically backward.
        {"از 10", TextDirection::RightToLeft, 5, true, {6, 7, 4, 2, 0, 0}},
        // Around a half-space both positions can be reached.
        {"می‌خواهم", TextDirection::RightToLeft, 2, false, {4, 7, 9}},
        {"می‌خواهم", TextDirection::RightToLeft, 9, true, {7, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.toRight ? " right from " : " left from ") +
                     std::to_string(c.start));
        TextStyle s;
        s.fontSize = 20;
        s.direction = c.dir;
        TextLayout l = TextSystem::Get().LayoutUncached(c.text, s);
        std::vector<int> got;
        int caret = c.start;
        float x = CaretVisualX(l, c.text, caret);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            caret = MoveCaretVisual(l, c.text, caret, c.toRight);
            got.push_back(caret);
            float nx = CaretVisualX(l, c.text, caret);
            if (c.toRight)
                EXPECT_GE(nx, x - 0.01f);
            else
                EXPECT_LE(nx, x + 0.01f);
            x = nx;
        }
        EXPECT_EQ(got, c.steps);
    }
}

TEST(CaretTest, CaretSitsAtTheLeadingEdgeOfTheNextLetter) {
    TextStyle s;
    s.fontSize = 20;
    s.boxWidth = 200;
    s.alignment = TextAnchor::UpperRight;
    const std::string text = "سلام";
    TextLayout l = TextSystem::Get().LayoutUncached(text, s);
    EXPECT_NEAR(CaretVisualX(l, text, 0), 200, 0.5f);  // before the first letter: right edge
    EXPECT_NEAR(CaretVisualX(l, text, 8), 200 - l.lineInfo[0].x1 + l.lineInfo[0].x0, 0.5f);  // after the last
    // Inside the lam-alef ligature a caret gets its share of the glyph.
    float lam = CaretVisualX(l, text, 2), mid = CaretVisualX(l, text, 4), alef = CaretVisualX(l, text, 6);
    EXPECT_GT(lam, mid);
    EXPECT_GT(mid, alef);
    // Typed spaces at the end move the caret on although they move no letter.
    TextLayout spaced = TextSystem::Get().LayoutUncached(text + "  ", s);
    EXPECT_LT(CaretVisualX(spaced, text + "  ", 10), CaretVisualX(spaced, text + "  ", 8) - 2);
    // An empty field's caret waits at the start of the line.
    TextLayout empty = TextSystem::Get().LayoutUncached("", s);
    s.direction = TextDirection::RightToLeft;
    TextLayout emptyRtl = TextSystem::Get().LayoutUncached("", s);
    EXPECT_NEAR(CaretVisualX(emptyRtl, "", 0), 200, 0.5f);
    EXPECT_EQ(empty.lines, 1);
}

TEST(CaretTest, ATapPutsTheCaretAtTheNearestBoundaryOfItsLine) {
    TextStyle s;
    s.fontSize = 20;
    s.boxWidth = 300;
    s.alignment = TextAnchor::UpperRight;
    const std::string text = "سلام abc\nدنیا";
    TextLayout l = TextSystem::Get().LayoutUncached(text, s);
    ASSERT_EQ(l.lines, 2);
    float y0 = l.lineInfo[0].top + 2, y1 = l.lineInfo[1].top + 2;
    // Every boundary's own x leads back to it, on its own line.
    for (int b : GraphemeBoundaries(text)) {
        int line = 0;
        float x = CaretVisualX(l, text, b, &line);
        int got = CaretFromPoint(l, text, {x, line == 0 ? y0 : y1});
        EXPECT_NEAR(CaretVisualX(l, text, got), x, 0.01f) << b;
    }
    EXPECT_EQ(CaretFromPoint(l, text, {299, y0}), 0);   // right of the first line: its start
    EXPECT_EQ(CaretFromPoint(l, text, {299, y1}), 13);  // the second line's start, after the break
    EXPECT_EQ(CaretFromPoint(l, text, {-50, 1e4f}), static_cast<int>(text.size()));  // below, far left
    EXPECT_EQ(CaretFromPoint(TextLayout{}, "", {5, 5}), 0);
}

TEST(InputEditingTest, TypingGoesInAtTheCaretWithinTheLimitAndFilter) {
    using CT = InputField::ContentType;
    struct Case {
        const char* name;
        CT type;
        int limit;
        std::string text;
        int caret;
        std::string typed;
        std::string after;
        int caretAfter;
    };
    const Case cases[] = {
        {"in the middle", CT::Standard, 0, "کد12", 4, "۳", "کد۳12", 6},
        {"limit keeps what is there", CT::Standard, 5, "کد12", 4, "۳۴۵", "کد۳12", 6},
        {"full: nothing goes in", CT::Standard, 4, "کد12", 0, "x", "کد12", 0},
        {"minus only first", CT::IntegerNumber, 0, "12", 0, "-", "-12", 1},
        {"minus not later", CT::IntegerNumber, 0, "12", 1, "-", "12", 1},
        {"letters dropped, digits kept", CT::Pin, 0, "", 0, "1a2", "12", 2},
        {"a mark joins its letter", CT::Standard, 0, "کتاب", 8, "ِ", "کتابِ", 10},
        {"caret out of range is clamped", CT::Standard, 0, "ab", 40, "c", "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject o("NameInput");
        auto& f = o.add<InputField>();
        f.contentType = c.type;
        f.characterLimit = c.limit;
        f.setText(c.text);
        f.caretPosition = c.caret;
        EditInputField(f, c.typed);
        EXPECT_EQ(f.text(), c.after);
        EXPECT_EQ(f.caretPosition, c.caretAfter);
    }
}

// The player's way: a focused field on a running engine, typing and keys through Input.
class FocusedFieldTest : public ::testing::Test {
  protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    void Press(const char* key) {
        Input::SetKey(key, true);
        engine->Step();
        Input::SetKey(key, false);
        engine->Step();
    }
    test::TestEngine engine;
};

TEST_F(FocusedFieldTest, TheFocusedFieldTakesTypingAndKeys) {
    GameObject o("Panel");
    auto& field = o.add("NameInput").add<InputField>();
    auto& other = o.add("CodeInput").add<InputField>();
    auto& label = field.object().add("Text").add<RtlText>();
    field.textComponent = label;
    std::vector<std::string> changes;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });

    Input::AddText("سلام");
    engine->Step();
    EXPECT_EQ(field.text(), "") << "nothing is focused yet";

    ASSERT_TRUE(field.Select().ok());
    Input::AddText("سلام");
    engine->Step();
    EXPECT_EQ(field.text(), "سلام");
    EXPECT_EQ(label.text, "سلام");
    EXPECT_EQ(field.caretPosition, 8);
    EXPECT_EQ(changes.size(), 1u) << "one frame's typing is one change";

    Press("home");
    EXPECT_EQ(field.caretPosition, 0);
    Press("left");  // right to left: visually left is logically on
    EXPECT_EQ(field.caretPosition, 2);
    Press("delete");
    EXPECT_EQ(field.text(), "سام");
    Press("backspace");
    EXPECT_EQ(field.text(), "ام");
    EXPECT_EQ(field.caretPosition, 0);
    Press("end");
    EXPECT_EQ(field.caretPosition, 4);

    // Selecting another field takes the keyboard away.
    ASSERT_TRUE(other.Select().ok());
    EXPECT_FALSE(field.isFocused());
    Input::AddText("x");
    engine->Step();
    EXPECT_EQ(field.text(), "ام");
    EXPECT_EQ(other.text(), "x");

    // A read-only field keeps its text; a finished edit takes no more typing.
    other.readOnly = true;
    Input::AddText("y");
    Press("backspace");
    EXPECT_EQ(other.text(), "x");
    other.readOnly = false;
    other.Submit();
    Input::AddText("z");
    engine->Step();
    EXPECT_EQ(other.text(), "x");
}

TEST_F(FocusedFieldTest, HeldBackspaceRepeatsAfterAPause) {
    GameObject o("NameInput");
    auto& field = o.add<InputField>();
    field.setText("abcdefghijklmnopqrstuvwxyz");
    field.caretPosition = 26;
    ASSERT_TRUE(field.Select().ok());

    Input::SetKey("backspace", true);
    engine->StepFrames(20);  // a third of a second: one press, no repeat yet
    EXPECT_EQ(field.text().size(), 25u);
    engine->StepFrames(40);  // held for a second in all: repeats every few frames
    size_t held = field.text().size();
    EXPECT_LT(held, 20u);
    EXPECT_GT(held, 10u);
    Input::SetKey("backspace", false);
    engine->StepFrames(30);
    EXPECT_EQ(field.text().size(), held);
    EXPECT_EQ(field.caretPosition, static_cast<int>(held));
}

}  // namespace
