#include <gtest/gtest.h>

#include "platform/automation/Automation.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class AutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::Register("ConsoleFixture", [this](Scene& s) {
            auto& canvas = s.add("Canvas");
            auto& shop = canvas.add("CarShop_Panel");
            auto& buy = shop.add("BuyButton").add<Button>();
            buy.onClick.AddListener([this] { ++clicks; });
            auto& hub = canvas.add("Under_Panel");
            // Repeats the button name on purpose, for the lookup tests. This one is shown but not
            // interactable, which separates "not pressable" from "not shown".
            hub.add("BuyButton").add<Button>().interactable = false;
            auto& hidden = canvas.add("NoCoinWindow");
            hidden.add("OkButton").add<Button>();
            // Only the window is switched off. OkButton stays active itself and is hidden through
            // its parent.
            hidden.SetActive(false);
            auto& slider = canvas.add("Front_Height").add<Slider>();
            slider.setMinValue(-1);
            slider.setMaxValue(1);
            canvas.add("Title").add<Text>().text = "گاراژ";
            canvas.add("Name").add<InputField>().characterLimit = 5;
        });
        SceneManager::LoadScene("ConsoleFixture");
        engine->Step();
    }
    test::TestEngine engine;
    // Must stay declared after the engine: members are built in order, and the console is handed a
    // reference to it.
    Automation console{*engine};
    int clicks = 0;
};

TEST_F(AutomationTest, PressAnswersWhyAButtonCannotBeClicked) {
    EXPECT_EQ(console.Execute("press CarShop_Panel/BuyButton"), "pressed");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(console.Execute("press Under_Panel/BuyButton"), "not pressable");
    EXPECT_EQ(console.Execute("press OkButton"), "not shown");
    EXPECT_EQ(console.Execute("press Title"), "error: 'Title' is not a button");
    // Still one click, so the refused presses never reached a listener.
    EXPECT_EQ(clicks, 1);
}

TEST_F(AutomationTest, AddedCommandsAnswerUntilRemovedAndCannotShadowBuiltIns) {
    Automation::AddCommand(
        "twice", [](Engine&, std::string_view rest) { return std::string(rest) + std::string(rest); });
    // The command is accepted here without complaint, but the built-in echo still answers below.
    Automation::AddCommand("echo", [](Engine&, std::string_view) { return std::string("shadowed"); });
    // The handler gets just "ab". Had the outer spaces been passed on, the doubled text would
    // contain them.
    EXPECT_EQ(console.Execute("twice  ab "), "abab");
    EXPECT_EQ(console.Execute("echo hi"), "hi");
    // Commands are registered statically, not on this console, so they would outlive the test if
    // left in place.
    Automation::RemoveCommand("twice");
    Automation::RemoveCommand("echo");
    EXPECT_FALSE(Automation::HasCommand("twice"));
    EXPECT_EQ(console.Execute("twice ab"), "error: unknown command 'twice'");
}

TEST_F(AutomationTest, RepeatedNamesPreferTheShownOne) {
    // Both BuyButtons are shown; the first in tree order wins, a suffix picks the other.
    EXPECT_EQ(Automation::Find("BuyButton")->parent()->name(), "CarShop_Panel");
    EXPECT_EQ(Automation::Find("Under_Panel/BuyButton")->parent()->name(), "Under_Panel");
    // Hiding the first panel makes Find() move on to the second button, although that one is not
    // interactable: being shown is what counts. FindAll() ignores visibility and still returns
    // both.
    FindObject("CarShop_Panel")->SetActive(false);
    EXPECT_EQ(Automation::Find("BuyButton")->parent()->name(), "Under_Panel");
    EXPECT_EQ(Automation::FindAll("BuyButton").size(), 2u);
    EXPECT_EQ(Automation::Find("Canvas/Missing"), nullptr);
}

TEST_F(AutomationTest, SliderInputAndUiDump) {
    EXPECT_EQ(console.Execute("slider Front_Height 5"), "ok 1");  // clamped to the range
    EXPECT_EQ(console.Execute("slider Front_Height -0.25"), "ok -0.25");
    EXPECT_EQ(console.Execute("input Name abcdefgh"), "ok \"abcde\"");
    std::string dump = console.Execute("ui Canvas");
    EXPECT_NE(dump.find("Canvas shown=1"), std::string::npos);
    // Each level of the tree indents by two spaces, so the window has two and its button four. The
    // button reports shown=0 because of its parent.
    EXPECT_NE(dump.find("  NoCoinWindow shown=0"), std::string::npos);
    EXPECT_NE(dump.find("    OkButton shown=0 pressable=0"), std::string::npos);
    EXPECT_NE(dump.find("  Front_Height shown=1 pressable=1 value=-0.25"), std::string::npos);
    EXPECT_NE(dump.find("Title shown=1 text=\"گاراژ\""), std::string::npos);
}

// A stored plate or a shown text from a downloaded document may hold line breaks; an answer
// must still be one line per line of the dump.
TEST_F(AutomationTest, AnswersKeepOutsideTextOnOneLine) {
    PlayerStore::SetString("IranPelak3", "12\nbye\r\x1b[2K");
    EXPECT_EQ(console.Execute("get string IranPelak3"), "12\\nbye\\r\\x1b[2K");
    FindObject("Title")->get<Text>()->text = "a\"b\\c\nok\rpressed";
    std::string dump = console.Execute("ui Title");
    // Inside the quoted text, quotes and backslashes are escaped as well, so the closing quote can
    // be told from one in the text.
    EXPECT_EQ(dump, "Title shown=1 text=\"a\\\"b\\\\c\\nok\\rpressed\"");
    // A carriage return in a script's own line would overwrite the answer on a terminal.
    EXPECT_EQ(console.Execute("echo ready\rbye"), "ready\\rbye");
}

// Control characters become visible escapes while UTF-8 text passes unchanged. A backslash is not
// doubled, so a record cannot be turned back into its exact input.
TEST(LogTest, EveryRecordIsOneLine) {
    struct Case {
        std::string in, out;
    };
    test::LogCapture log;
    // The case with a zero byte gives its length of 13, because building the string from the bare
    // literal would stop at that byte.
    for (const Case& c : {Case{"plain text", "plain text"}, Case{"گاراژ", "گاراژ"},
                          Case{"body:\n[Log] Scene: Garage", "body:\\n[Log] Scene: Garage"},
                          Case{"crlf\r\n", "crlf\\r\\n"}, Case{"tab\there", "tab\\there"},
                          Case{std::string("nul\0esc\x1b del\x7f", 13), "nul\\x00esc\\x1b del\\x7f"},
                          Case{"back\\slash", "back\\slash"}}) {
        // Emptied for each case, so a count of one means this record was not split.
        log.lines.clear();
        Log::Error(c.in);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], c.out) << c.in;
        EXPECT_EQ(Log::OneLine(c.in), c.out);
    }
}

}  // namespace

namespace {
// Sums horizontal finger movement over the frames, so the total comes out right only if the
// per-frame deltas add up to the whole path.
struct DragWatcher : Component {
    float total = 0;
    void Update() override {
        for (auto& t : Input::touches()) total += t.deltaPosition.x;
    }
};
}  // namespace

TEST_F(AutomationTest, DragPlaysAFingerOverFrames) {
    auto& w = FindObject("Canvas")->add<DragWatcher>();
    // Going from x 100 to 400 in 6 moves is about 50 a move and 300 in all. The total is complete
    // on return, so the command runs the frames itself.
    EXPECT_EQ(console.Execute("drag 100 500 400 500 6"), "ok");
    EXPECT_NEAR(w.total, 300, 1);
    EXPECT_EQ(console.Execute("drag 1 2 3"), "error: drag needs X0 Y0 X1 Y1 [MOVES]");
    EXPECT_EQ(console.Execute("key Space down"), "ok");
    EXPECT_TRUE(Input::GetKey("Space"));
}

// Numbers that do not fit an int are refused, not converted: the conversion is undefined and
// on x86 stored INT_MIN under the player's coins. Found by the console fuzzer.
TEST_F(AutomationTest, IntegersOutsideTheIntRangeAreRefused) {
    struct Case {
        const char* line;
        const char* answer;
    };
    // 2147483648 and -2147483649 each lie one step outside the range. A refused line must also
    // leave no Coins key behind.
    for (auto c : {Case{"set int Coins 0755555555555555555555555555555555555555550", "error: not an integer"},
                   Case{"set int Coins 2147483648", "error: not an integer"},
                   Case{"set int Coins -2147483649", "error: not an integer"},
                   Case{"frames 1e12", "error: frames needs a count"}}) {
        EXPECT_EQ(console.Execute(c.line), c.answer) << c.line;
        EXPECT_FALSE(PlayerStore::HasKey("Coins")) << c.line;
    }
    // Both ends of the range are still valid and must come back unchanged.
    EXPECT_EQ(console.Execute("set int Coins 2147483647"), "ok");
    EXPECT_EQ(console.Execute("get int Coins"), "2147483647");
    EXPECT_EQ(console.Execute("set int Coins -2147483648"), "ok");
    EXPECT_EQ(console.Execute("get int Coins"), "-2147483648");
}
