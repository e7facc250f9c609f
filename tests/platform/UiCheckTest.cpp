// The layout check: labels over labels or buttons, or outside the box they sit on, as laid out
// on a screen, and the console's `layout` that reports them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/UiCheck.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

GameObject& Box(GameObject& parent, const std::string& name, Vector2 mn, Vector2 mx) {
    auto& rt = parent.add(name).add<RectTransform>();
    rt.anchorMin = mn;
    rt.anchorMax = mx;
    rt.sizeDelta = {0, 0};
    return rt.object();
}

GameObject& Panel(GameObject& parent, const std::string& name, Vector2 mn, Vector2 mx, float alpha = 1) {
    GameObject& o = Box(parent, name, mn, mx);
    o.add<Image>().color = Color(0.1f, 0.1f, 0.1f, alpha);
    return o;
}

Text& Label(GameObject& parent, const std::string& name, Vector2 mn, Vector2 mx, const std::string& text,
            TextAnchor align = TextAnchor::MiddleCenter) {
    auto& t = Box(parent, name, mn, mx).add<RtlText>();
    t.text = text;
    t.fontSize = 30;
    t.alignment = align;
    t.wrap = false;
    return t;
}

void ButtonOn(GameObject& parent, const std::string& name, Vector2 mn, Vector2 mx,
              const std::string& caption) {
    GameObject& o = Panel(parent, name, mn, mx);
    o.add<Button>();
    Label(o, "Label", {0, 0}, {1, 1}, caption);
}

// A window as the game's screens make them: a dimmed backdrop, a box, a title, a message, a button.
GameObject& Window(GameObject& canvas) {
    GameObject& backdrop = Panel(canvas, "Window", {0, 0}, {1, 1}, 0.55f);
    GameObject& box = Panel(backdrop, "Box", {0.3f, 0.3f}, {0.7f, 0.7f});
    Label(box, "Title", {0.05f, 0.8f}, {0.95f, 0.95f}, "خوش آمدید");
    Label(box, "Message", {0.05f, 0.45f}, {0.95f, 0.75f}, "لطفا از نمایشگاه دیدن کنید");
    ButtonOn(box, "Ok", {0.3f, 0.08f}, {0.7f, 0.3f}, "باشه");
    return box;
}

struct Case {
    const char* what;
    std::function<void(GameObject& canvas)> build;
    std::vector<std::string> faults;  // as described, in order
};

class UiCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { Input::SetScreenSize({1280, 720}); }
    void TearDown() override { Input::SetScreenSize({1920, 1080}); }

    std::vector<std::string> Check(const std::function<void(GameObject&)>& build, Vector2 screen) {
        SceneManager::Register("CheckFixture", [&build](Scene& s) {
            auto& canvas = s.add("Canvas");
            canvas.add<RectTransform>();
            canvas.add<Canvas>();
            build(canvas);
        });
        SceneManager::LoadScene("CheckFixture");
        engine->Step();
        UiLayout layout;
        layout.Build(engine->registries(), screen);
        std::vector<std::string> out;
        for (const UiLayoutFault& f : CheckLayout(layout)) out.push_back(Describe(f));
        return out;
    }

    test::TestEngine engine;
};

TEST_F(UiCheckTest, FindsLabelsOverLabelsOrButtonsAndOutsideTheirBoxButNotWhatAWindowHides) {
    const std::vector<Case> cases = {
        {"a tidy window", [](GameObject& c) { Window(c); }, {}},
        // The progress label left mid-screen over a window's text and its button.
        {"a stale label over the window",
         [](GameObject& c) {
             GameObject& box = Window(c);
             Label(box, "Progress", {0, 0}, {1, 0.5f}, "ذخیره اطلاعات ۹۶...");
         },
         {"Canvas/Window/Box/Ok/Label over Canvas/Window/Box/Progress",
          "Canvas/Window/Box/Progress over button Canvas/Window/Box/Ok"}},
        {"labels crossing each other",
         [](GameObject& c) {
             Label(c, "Position", {0.4f, 0.9f}, {0.6f, 1}, "۱ / ۴");
             Label(c, "Lap", {0.42f, 0.9f}, {0.62f, 1}, "دور ۲ از ۳");
         },
         {"Canvas/Position over Canvas/Lap"}},
        // Wide boxes meeting, short texts apart: only the drawn glyphs count.
        {"rectangles touch, texts do not",
         [](GameObject& c) {
             Label(c, "Right", {0.2f, 0.5f}, {0.9f, 0.6f}, "سکه", TextAnchor::MiddleRight);
             Label(c, "Left", {0.1f, 0.5f}, {0.8f, 0.6f}, "الماس", TextAnchor::MiddleLeft);
         },
         {}},
        {"a text too long for its box",
         [](GameObject& c) {
             GameObject& strip = Panel(c, "Strip", {0.4f, 0.4f}, {0.5f, 0.5f});
             Label(strip, "CarName", {0, 0}, {1, 1}, "پژو ۴۰۵ جی ال ایکس تندر");
         },
         {"Canvas/Strip/CarName outside Canvas/Strip"}},
        {"a label off the screen",
         [](GameObject& c) {
             Label(c, "Away", {0.9f, 0.4f}, {1.2f, 0.5f}, "بنزین تمام شد");
         },
         {"Canvas/Away outside the screen"}},
        // A window opened over the hub hides the hub's labels and buttons beneath it.
        {"the hub under an open window",
         [](GameObject& c) {
             ButtonOn(c, "Start", {0.35f, 0.4f}, {0.65f, 0.6f}, "شروع بازی");
             Label(c, "Hint", {0.35f, 0.5f}, {0.65f, 0.7f}, "راهنما");
             Window(c);
         },
         {"Canvas/Hint over button Canvas/Start"}},
        // A banner over the top row: in the way of the buttons it half covers, not of the one
        // it covers whole.
        {"a banner over part of a button",
         [](GameObject& c) {
             ButtonOn(c, "Pause", {0.02f, 0.88f}, {0.1f, 0.98f}, "||");
             ButtonOn(c, "Challenge", {0.3f, 0.88f}, {0.4f, 0.98f}, "چالش");
             ButtonOn(c, "Small", {0.5f, 0.86f}, {0.52f, 0.89f}, "");
             Panel(c, "Banner", {0.3f, 0.8f}, {0.7f, 0.9f});
         },
         {"Canvas/Banner over part of button Canvas/Challenge"}},
        {"unseen labels are not looked at",
         [](GameObject& c) {
             ButtonOn(c, "Start", {0.35f, 0.4f}, {0.65f, 0.6f}, "شروع بازی");
             Label(c, "Faded", {0.35f, 0.4f}, {0.65f, 0.6f}, "پنهان").color.a = 0;
             Label(c, "Empty", {0.35f, 0.4f}, {0.65f, 0.6f}, "");
         },
         {}},
    };
    for (Vector2 screen : {Vector2{1280, 720}, Vector2{1920, 1080}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(static_cast<int>(screen.x)));
            EXPECT_EQ(Check(c.build, screen), c.faults);
        }
}

TEST_F(UiCheckTest, TheConsoleAnswersOkOrEveryFaultOnOneLine) {
    Check(
        [](GameObject& c) {
            Label(c, "Position", {0.4f, 0.9f}, {0.6f, 1}, "۱ / ۴");
            Label(c, "Lap", {0.42f, 0.9f}, {0.62f, 1}, "دور ۲ از ۳");
            Label(c, "Away", {0.9f, 0.4f}, {1.2f, 0.5f}, "بنزین تمام شد");
        },
        {1280, 720});
    Automation console{*engine};
    EXPECT_EQ(console.Execute("layout"),
              "2 faults: Canvas/Position over Canvas/Lap; Canvas/Away outside the screen");
    Automation::Find("Away")->SetActive(false);
    Automation::Find("Lap")->SetActive(false);
    EXPECT_EQ(console.Execute("layout"), "ok");
}

}  // namespace
