// The interface as drawn and touched: layout in screen pixels, hit testing, `click`, the
// `press` blocked rule, and how the interface batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/DrawListBuilder.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/text/Text.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Adds a child that covers exactly the given share of its parent, from the lower left corner mn to
// the upper right corner mx. The zero sizeDelta matters: anything else would be added to the
// anchored size.
RectTransform& Box(GameObject& parent, const std::string& name, Vector2 mn, Vector2 mx) {
    auto& rt = parent.add(name).add<RectTransform>();
    rt.anchorMin = mn;
    rt.anchorMax = mx;
    rt.sizeDelta = {0, 0};
    return rt;
}

// Loads one shared scene through a real engine and touches it with console commands, the way a
// script would. Tests show, hide or alter objects by name and then read three things: the
// command's answer, the clicks counter that the button listeners raise, and a freshly built
// layout.
class UiLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two thirds of the 1920x1080 reference on both axes, so one canvas unit is 2/3 of a pixel
        // in these tests.
        Input::SetScreenSize({1280, 720});
        Display::InstallConsoleCommands();
        // The builder and its listeners capture this fixture. SetUp registers it again for each
        // test, so the clicks always go to the counter of the running test.
        SceneManager::Register("HitFixture", [this](Scene& s) {
            auto& canvasObj = s.add("Canvas");
            canvasObj.add<RectTransform>();
            canvasObj.add<Canvas>();
            auto& buyRt = Box(canvasObj, "Buy", {0.1f, 0.1f}, {0.3f, 0.2f});
            buyRt.object().add<Image>();
            auto& buy = buyRt.object().add<Button>();
            buy.onClick.AddListener([this] { ++clicks; });
            Box(buyRt.object(), "Label", {0, 0}, {1, 1}).object().add<Text>().text = "Buy";
            auto& badge = canvasObj.add("Badge").add<RectTransform>();
            // Anchors and pivot share the top right corner, so the badge keeps its fixed size and
            // grows inwards from there.
            badge.anchorMin = badge.anchorMax = badge.pivot = {1, 1};
            badge.sizeDelta = {192, 108};
            auto& hidden = Box(canvasObj, "Hidden", {0.6f, 0.1f}, {0.8f, 0.2f});
            hidden.object().add<Image>();
            hidden.object().add<Button>().onClick.AddListener([this] { ++clicks; });
            hidden.object().SetActive(false);
            // Panels over the buy button, each shown by a case.
            auto& cover = Box(canvasObj, "Cover", {0, 0}, {0.5f, 0.5f});
            cover.object().add<Image>().color = Color(0, 0, 0, 0.5f);
            cover.object().SetActive(false);
            auto& ghost = Box(canvasObj, "Ghost", {0, 0}, {0.5f, 0.5f});
            ghost.object().add<Image>();
            ghost.object().add<CanvasGroup>().blocksRaycasts = false;
            ghost.object().SetActive(false);
            auto& decor = Box(canvasObj, "Decor", {0, 0}, {0.5f, 0.5f});
            decor.object().add<Image>().raycastTarget = false;
            decor.object().SetActive(false);
            auto& clear = Box(canvasObj, "Clear", {0, 0}, {0.5f, 0.5f});
            clear.object().add<Image>().color = Color(0, 0, 0, 0);  // unseen, still catches touches
            clear.object().SetActive(false);
            auto& volume = Box(canvasObj, "Volume", {0.5f, 0.8f}, {0.9f, 0.9f}).object().add<Slider>();
            volume.setMaxValue(10);
            // A scroll view whose item lies below its viewport.
            auto& scroll = Box(canvasObj, "Scroll", {0.6f, 0.4f}, {0.9f, 0.6f});
            auto& sr = scroll.object().add<ScrollRect>();
            auto& viewport = Box(scroll.object(), "Viewport", {0, 0}, {1, 1});
            sr.viewport = viewport;
            // Twice as tall as the viewport, with its lower half hanging below it. The item fills
            // the bottom quarter, so at 720 pixels high the viewport spans 288 to 432 and the item
            // 144 to 216.
            auto& content = Box(viewport.object(), "Content", {0, -1}, {1, 1});
            sr.content = content;
            auto& item = Box(content.object(), "Item", {0, 0}, {1, 0.25f});
            item.object().add<Image>();
            item.object().add<Button>().onClick.AddListener([this] { ++clicks; });
            auto& fieldRt = Box(canvasObj, "Name", {0.1f, 0.7f}, {0.45f, 0.8f});
            fieldRt.object().add<Image>();
            auto& field = fieldRt.object().add<InputField>();
            auto& label = Box(fieldRt.object(), "Text", {0, 0}, {1, 1}).object().add<RtlText>();
            label.fontSize = 40;
            field.textComponent = label;
            field.setText("سلام دنیا");
            auto& drawer = Box(canvasObj, "Drawer", {0.5f, 0.0f}, {0.6f, 0.08f});
            drawer.object().add<Animator>();
            auto& pull = Box(drawer.object(), "Pull", {0, 0}, {1, 1});
            pull.object().add<Image>();
            pull.object().add<Button>().onClick.AddListener([this] { ++clicks; });
            auto& banner = Box(canvasObj, "Banner", {0.6f, 0.0f}, {0.7f, 0.08f});
            banner.object().add<Animator>();
            auto& flag = Box(banner.object(), "Flag", {0, 0}, {1, 1});
            flag.object().add<Image>();
            flag.object().add<Button>();
        });
        SceneManager::LoadScene("HitFixture");
        // Runs one frame with the scene requested before a test body looks up objects by name.
        engine->Step();
    }
    // The screen size is static and outlives the fixture, so it is put back for the tests that
    // follow.
    void TearDown() override { Input::SetScreenSize({1920, 1080}); }

    // The name must exist, as the result is dereferenced unchecked. Inactive objects have to be
    // found too, since tests use this to show them.
    GameObject& Obj(const char* name) { return *Automation::Find(name); }
    // Lays the scene out afresh on each call, so the point reflects moves made since the last one.
    // The object must be shown, though it may lie outside the viewport that clips it.
    Vector2 Centre(const char* name) {
        UiLayout l;
        l.Build(engine->registries(), Input::screenSize());
        Rect r;
        EXPECT_TRUE(l.DrawnRect(Obj(name), r)) << name;
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    std::string Click(Vector2 p) {
        return console.Execute("click " + std::to_string(p.x) + " " + std::to_string(p.y));
    }

    // Declared before the console, which is constructed from it; members are built in this order
    // and destroyed in reverse.
    test::TestEngine engine;
    Automation console{*engine};
    int clicks = 0;
};

TEST_F(UiLayoutTest, RectanglesStretchWithTheirAnchorsAndFixedSizesScaleFromTheReference) {
    struct Case {
        Vector2 screen;
        Rect buy, badge;
    };
    // Width grows by 4/3 and height by 1, so the scale is the square root of 4/3, about 1.155, and
    // the badge measures roughly 222 by 125 pixels. Buy is purely anchored and ignores the scale:
    // its width is 0.2 * 2560 = 512.
    float wide = std::sqrt(2560.0f / 1920.0f);  // halfway, in log space, between width and height
    for (const Case& c : {Case{{1920, 1080}, {192, 108, 384, 108}, {1728, 972, 192, 108}},
                          Case{{1280, 720}, {128, 72, 256, 72}, {1152, 648, 128, 72}},
                          Case{{2560, 1080},
                               {256, 108, 512, 108},
                               {2560 - 192 * wide, 1080 - 108 * wide, 192 * wide, 108 * wide}}}) {
        SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
        UiLayout l;
        // The size is passed in, so each case lays out its own screen whatever size Input holds.
        l.Build(engine->registries(), c.screen);
        Rect buy, badge;
        ASSERT_TRUE(l.DrawnRect(Obj("Buy"), buy));
        ASSERT_TRUE(l.DrawnRect(Obj("Badge"), badge));
        for (auto [got, want] : {std::pair{buy, c.buy}, std::pair{badge, c.badge}}) {
            EXPECT_NEAR(got.x, want.x, 0.5f);
            EXPECT_NEAR(got.y, want.y, 0.5f);
            EXPECT_NEAR(got.width, want.width, 0.5f);
            EXPECT_NEAR(got.height, want.height, 0.5f);
        }
    }
    // What is not shown is not laid out.
    UiLayout l;
    l.Build(engine->registries(), {1280, 720});
    Rect r;
    EXPECT_FALSE(l.DrawnRect(Obj("Hidden"), r));
}

TEST_F(UiLayoutTest, ClickReachesOnlyWhatAFingerWould) {
    Vector2 buy = Centre("Buy");
    struct Case {
        const char* shown;  // a panel shown over the button, or null
        std::string answer;
        int clicks;
    };
    // "nothing to press" means that something caught the touch but offers no button, as under
    // Cover and the fully transparent Clear. "nothing there" further down means that no widget
    // caught it. Ghost and Decor let the touch through in two ways, by their group and by their
    // image.
    for (const Case& c : {Case{nullptr, "pressed Buy", 1}, Case{"Cover", "nothing to press", 0},
                          Case{"Clear", "nothing to press", 0}, Case{"Ghost", "pressed Buy", 1},
                          Case{"Decor", "pressed Buy", 1}}) {
        SCOPED_TRACE(c.shown ? c.shown : "nothing over it");
        clicks = 0;
        if (c.shown) Obj(c.shown).SetActive(true);
        EXPECT_EQ(Click(buy), c.answer);
        EXPECT_EQ(clicks, c.clicks);
        // Hidden again, so the next case has only its own panel over the button.
        if (c.shown) Obj(c.shown).SetActive(false);
    }
    clicks = 0;
    // A hidden button is not there; a locked one says why; a point off every widget hits nothing.
    EXPECT_EQ(Click({0.7f * 1280, 0.15f * 720}), "nothing there");
    Obj("Buy").get<Button>()->interactable = false;
    EXPECT_EQ(Click(buy), "not pressable");
    EXPECT_EQ(Click({5, 715}), "nothing there");
    EXPECT_EQ(console.Execute("click 10"), "error: click needs X Y (screen pixels)");
    // Covers all the refusals since the reset: none of them may have reached a listener.
    EXPECT_EQ(clicks, 0);
}

// Naming the button does not bypass what lies above it: `press` refuses where a touch at the
// button would land on another panel.
TEST_F(UiLayoutTest, PressIsBlockedWhereAFingerWouldBe) {
    EXPECT_EQ(console.Execute("press Buy"), "pressed");
    Obj("Cover").SetActive(true);
    EXPECT_EQ(console.Execute("press Buy"), "blocked");
    EXPECT_EQ(clicks, 1);
    // Refusals of the button itself come first.
    Obj("Buy").get<Button>()->interactable = false;
    // Cover is still shown here, so this answer proves the order of the checks; otherwise it would
    // be "blocked".
    EXPECT_EQ(console.Execute("press Buy"), "not pressable");
    Obj("Buy").get<Button>()->interactable = true;
    Obj("Cover").SetActive(false);
    Obj("Ghost").SetActive(true);
    EXPECT_EQ(console.Execute("press Buy"), "pressed");
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiLayoutTest, SliderTakesTheValueUnderTheFingerAndScrollViewsClipTheirContent) {
    UiLayout l;
    l.Build(engine->registries(), {1280, 720});
    Rect vol;
    ASSERT_TRUE(l.DrawnRect(Obj("Volume"), vol));
    // Three quarters along a slider that runs from 0 to 10 gives 7.5.
    EXPECT_EQ(Click({vol.x + vol.width * 0.75f, vol.y + vol.height / 2}), "slid");
    EXPECT_FLOAT_EQ(Obj("Volume").get<Slider>()->value(), 7.5f);

    // The item is laid out below the viewport: there it is neither drawn nor touched.
    Vector2 item = Centre("Item");
    Rect view;
    ASSERT_TRUE(l.DrawnRect(Obj("Viewport"), view));
    // Confirms the premise: the item does have a rectangle, but its centre, at a height of 180, is
    // under the viewport's lower edge at 288. Without this the next check could pass for the wrong
    // reason.
    ASSERT_FALSE(view.Contains(item));
    EXPECT_EQ(Click(item), "nothing there");
    EXPECT_EQ(clicks, 0);
    // Scrolled into view, it is (canvas units are 1.5 pixels' worth at this size).
    Obj("Content").get<RectTransform>()->anchoredPosition = {0, view.height * 1.5f};
    Vector2 moved = Centre("Item");
    ASSERT_TRUE(view.Contains(moved));
    EXPECT_EQ(Click(moved), "pressed Item");
}

TEST_F(UiLayoutTest, SliderFillAndHandleFollowTheValueInEachDirection) {
    GameObject& volume = Obj("Volume");
    auto& s = *volume.get<Slider>();
    // Fill and handle both start out stretched over the whole slider, so any narrowing seen below
    // comes from the slider driving them.
    auto& fillRt = Box(volume, "Fill", {0, 0}, {1, 1});
    fillRt.object().add<Image>();
    auto& handleRt = Box(volume, "Handle", {0, 0}, {1, 1});
    handleRt.object().add<Image>();
    handleRt.sizeDelta = {20, 20};
    s.fillRect = fillRt;
    s.handleRect = handleRt;
    s.setValue(2.5f);  // a quarter of the way

    using D = Slider::Direction;
    struct Case {
        D direction;
        Rect fill;     // share of the slider's rectangle: x, y, width, height
        Vector2 knob;  // the handle's centre, as a share of the slider's rectangle
    };
    // y grows upwards, so BottomToTop fills from y = 0. The reversed directions start at the far
    // edge: a quarter filled from the right covers 0.75 to 1, and the knob sits on the inner end
    // of the fill at 0.75.
    for (const Case& c : {Case{D::LeftToRight, {0, 0, 0.25f, 1}, {0.25f, 0.5f}},
                          Case{D::RightToLeft, {0.75f, 0, 0.25f, 1}, {0.75f, 0.5f}},
                          Case{D::BottomToTop, {0, 0, 1, 0.25f}, {0.5f, 0.25f}},
                          Case{D::TopToBottom, {0, 0.75f, 1, 0.25f}, {0.5f, 0.75f}}}) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        s.direction = c.direction;
        UiLayout l;
        // A new layout for each case, because the direction takes effect when the rectangles are
        // worked out.
        l.Build(engine->registries(), {1280, 720});
        Rect vol, fill, handle;
        ASSERT_TRUE(l.DrawnRect(volume, vol));
        ASSERT_TRUE(l.DrawnRect(fillRt.object(), fill));
        ASSERT_TRUE(l.DrawnRect(handleRt.object(), handle));
        EXPECT_NEAR(fill.x, vol.x + vol.width * c.fill.x, 0.5f);
        EXPECT_NEAR(fill.y, vol.y + vol.height * c.fill.y, 0.5f);
        EXPECT_NEAR(fill.width, vol.width * c.fill.width, 0.5f);
        EXPECT_NEAR(fill.height, vol.height * c.fill.height, 0.5f);
        // Only the handle's centre is compared; its 20 units shrink to about 13 pixels on this
        // screen.
        EXPECT_NEAR(handle.x + handle.width / 2, vol.x + vol.width * c.knob.x, 0.5f);
        EXPECT_NEAR(handle.y + handle.height / 2, vol.y + vol.height * c.knob.y, 0.5f);
    }
}

TEST_F(UiLayoutTest, TapIntoAFieldFocusesItWithTheCaretWhereTheFingerWas) {
    UiLayout l;
    l.Build(engine->registries(), {1280, 720});
    Rect r;
    ASSERT_TRUE(l.DrawnRect(Obj("Name"), r));
    auto* field = Obj("Name").get<InputField>();
    // Caret positions are byte offsets into the UTF-8 text: eight letters of two bytes and a space
    // make 17, not 9.
    const int end = static_cast<int>(field->text().size());
    // Persian runs from the right: its start is at the right edge, its end further left.
    struct Case {
        float x;  // share of the field's width from its left
        int caret;
    };
    for (Case c : {Case{0.99f, 0}, Case{0.02f, end}}) {
        SCOPED_TRACE(c.x);
        // Reset to a value neither case expects, so a caret left by the previous tap cannot pass
        // for a new one.
        field->caretPosition = -1;
        EXPECT_EQ(Click({r.x + r.width * c.x, r.y + r.height / 2}), "pressed Name");
        EXPECT_TRUE(field->isFocused());
        EXPECT_EQ(field->caretPosition, c.caret);
    }
}

TEST_F(UiLayoutTest, CaretAmongDigitsDrawnAsPersianSitsWhereTheFieldSays) {
    auto* field = Obj("Name").get<InputField>();
    field->setText("کد 12345");  // "کد " is 5 bytes: the digits start at 5
    ASSERT_EQ(Click(Centre("Name")), "pressed Name");
    field->caretPosition = 7;  // between 2 and 3
    UiLayout layout;
    layout.Build(engine->registries(), Input::screenSize());
    DrawListBuilder builder;
    DrawList out;
    builder.BuildInterface(layout, out);
    const Text* label = field->textComponent.get();
    const UiElement* e = nullptr;
    for (const UiElement& el : layout.elements())
        if (el.graphic == label) e = &el;
    ASSERT_NE(e, nullptr);
    TextStyle style = StyleOf(*label, {e->rect.width, e->rect.height}, e->scale);
    ASSERT_TRUE(style.persianDigits);
    // The glyphs still name their bytes in the field's own text.
    const TextLayout& lay = TextSystem::Get().Layout(label, field->text(), style);
    const GlyphQuad *two = nullptr, *three = nullptr;
    for (const GlyphQuad& q : lay.quads) {
        if (q.cluster == 6) two = &q;
        if (q.cluster == 7) three = &q;
    }
    ASSERT_TRUE(two && three) << "digit glyphs carry the offsets of the digits typed";
    ASSERT_LT(two->box.x, three->box.x) << "digits run left to right inside Persian";
    float want = e->rect.x + (two->box.x + two->box.width + three->box.x) / 2;
    // The caret is the one thin colour quad inside the label.
    int carets = 0;
    for (size_t i = 0; i + 5 < out.ui.size(); i += 6) {
        const UiVertex& a = out.ui[i];
        const UiVertex& b = out.ui[i + 2];
        float w = b.x - a.x;
        if (a.mode != 0 || w > 4 || a.x < e->rect.x || b.x > e->rect.x + e->rect.width) continue;
        if (a.y < e->rect.y || b.y > e->rect.y + e->rect.height) continue;
        ++carets;
        EXPECT_NEAR((a.x + b.x) / 2, want, 3);
    }
    EXPECT_EQ(carets, 1);
}

TEST_F(UiLayoutTest, DestroyedLabelLetsGoOfItsLaidOutText) {
    UiLayout layout;
    layout.Build(engine->registries(), Input::screenSize());
    DrawListBuilder builder;
    DrawList out;
    builder.BuildInterface(layout, out);
    const Text* label = Obj("Buy/Label").get<Text>();
    const UiElement* e = nullptr;
    for (const UiElement& el : layout.elements())
        if (el.graphic == label) e = &el;
    ASSERT_NE(e, nullptr);
    const void* key = static_cast<const Graphic*>(label);
    std::string text = label->text;
    TextStyle style = StyleOf(*label, {e->rect.width, e->rect.height}, e->scale);
    TextSystem& ts = TextSystem::Get();
    uint64_t built = ts.layoutsBuilt();
    ts.Layout(key, text, style);
    EXPECT_EQ(ts.layoutsBuilt(), built) << "the drawn label's layout is cached";

    Destroy(Obj("Buy/Label"));
    engine->Step();
    ts.Layout(key, text, style);
    EXPECT_EQ(ts.layoutsBuilt(), built + 1) << "the destroyed label's layout was let go";
    ts.Forget(key);
}

TEST_F(UiLayoutTest, PanelsWithAClosedAnimatorAreAwayWithEverythingOnThem) {
    const Vector2 pull{0.55f * 1280, 0.04f * 720};
    auto* a = Obj("Drawer").get<Animator>();
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string answer;
    };
    // The cases share one animator and must run in this order. An animator whose "Open" was never
    // set counts as closed.
    for (const Case& c : {Case{"never opened", [] {}, "nothing there"},
                          Case{"opened", [&] { a->SetBool("Open", true); }, "pressed Pull"},
                          Case{"closed again", [&] { a->SetBool("Open", false); }, "nothing there"}}) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(Click(pull), c.answer);
    }
    // Panels played by state names open and close the same way.
    auto* banner = Obj("Banner").get<Animator>();
    const Vector2 at{0.65f * 1280, 0.04f * 720};
    // No "Open" parameter is set on this animator, so the played state alone decides.
    banner->Play("TrapClose");
    EXPECT_EQ(Click(at), "nothing there");
    banner->Play("TrapOpen");
    EXPECT_EQ(Click(at), "pressed Flag");
}

TEST_F(UiLayoutTest, PanelsSlideAndFadeAsTheyOpenAndClose) {
    auto* a = Obj("Drawer").get<Animator>();
    const Vector2 pull{0.55f * 1280, 0.04f * 720};
    struct Shown {
        bool drawn = false;
        float alpha = 0, y = 0;
    };
    // Takes a snapshot of the Pull button from a new layout. If no element belongs to it, the
    // default with drawn = false comes back.
    auto look = [&] {
        UiLayout l;
        l.Build(engine->registries(), {1280, 720});
        Shown s;
        for (const UiElement& e : l.elements())
            if (e.owner == &Obj("Pull")) s = {true, e.color.a, e.rect.y};
        return s;
    };
    auto wait = [&](double seconds) {
        double until = Time::unscaledTime() + seconds;
        // Steps until the clock has moved far enough; the cap of 1000 frames ends the loop even if
        // time stands still.
        for (int i = 0; i < 1000 && Time::unscaledTime() < until; ++i) engine->Step();
    };
    EXPECT_FALSE(look().drawn);
    a->SetBool("Open", true);
    EXPECT_EQ(Click(pull), "pressed Pull") << "an opening panel takes touches at once";
    wait(0.1);
    Shown mid = look();
    wait(0.3);
    Shown in = look();
    ASSERT_TRUE(mid.drawn && in.drawn);
    EXPECT_GT(mid.alpha, 0.05f);
    EXPECT_LT(mid.alpha, in.alpha * 0.95f) << "half open is half faded";
    // y grows upwards, so a smaller value means the panel is still below its resting place at the
    // bottom edge.
    EXPECT_LT(mid.y, in.y) << "and still sliding up into place";
    EXPECT_NEAR(in.y, 0, 0.5f);

    a->SetBool("Open", false);
    EXPECT_EQ(Click(pull), "nothing there") << "a closing panel no longer takes touches";
    wait(0.1);
    Shown leaving = look();
    // Drawing and touch part ways here: the panel is still visible while it fades, though it
    // already ignored the click above.
    EXPECT_TRUE(leaving.drawn);
    EXPECT_LT(leaving.alpha, in.alpha);
    wait(0.3);
    // About 0.4 seconds after closing, the panel has left the layout altogether.
    EXPECT_FALSE(look().drawn);
}

TEST_F(UiLayoutTest, FilledImagesShowTheirShareFromTheChosenEnd) {
    auto& gauge = Box(Obj("Canvas"), "Gauge", {0.1f, 0.3f}, {0.3f, 0.4f}).object().add<Image>();
    gauge.color = Color(1, 0, 1, 1);  // picks its quad out of the list
    gauge.type = Image::Type::Filled;
    gauge.setFillAmount(0.25f);

    using M = Image::FillMethod;
    struct Case {
        M method;
        int origin;
        float lo, hi;  // the shown span along the fill's axis, as a share of the image and its uv
    };
    for (const Case& c : {Case{M::Horizontal, 0, 0, 0.25f}, Case{M::Horizontal, 1, 0.75f, 1},
                          Case{M::Vertical, 0, 0, 0.25f}, Case{M::Vertical, 1, 0.75f, 1}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.method)) + " from " + std::to_string(c.origin));
        gauge.fillMethod = c.method;
        gauge.fillOrigin = c.origin;
        UiLayout layout;
        layout.Build(engine->registries(), {1280, 720});
        DrawListBuilder builder;
        DrawList list;
        builder.BuildInterface(layout, list);
        Rect g;
        ASSERT_TRUE(layout.DrawnRect(gauge.object(), g));
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        for (const UiVertex& v : list.ui) {
            if (v.r != 255 || v.g != 0 || v.b != 255) continue;
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
        }
        ASSERT_LT(x0, x1) << "the gauge is drawn";
        const bool vertical = c.method == M::Vertical;
        const float pos = vertical ? g.y : g.x, size = vertical ? g.height : g.width;
        EXPECT_NEAR(vertical ? y0 : x0, pos + size * c.lo, 0.5f);
        EXPECT_NEAR(vertical ? y1 : x1, pos + size * c.hi, 0.5f);
        EXPECT_NEAR(vertical ? x1 - x0 : y1 - y0, vertical ? g.width : g.height, 0.5f);
        EXPECT_NEAR(vertical ? v0 : u0, c.lo, 1e-4f);
        EXPECT_NEAR(vertical ? v1 : u1, c.hi, 1e-4f);
    }
}

TEST_F(UiLayoutTest, InterfaceBatchesStayFewAsWidgetsGrow) {
    GameObject& canvas = Obj("Canvas");
    for (int i = 0; i < 40; ++i) {
        auto& b = Box(canvas, "Row" + std::to_string(i), {0, i / 40.0f}, {0.2f, (i + 1) / 40.0f});
        b.object().add<Image>();
        b.object().add<Button>();
        Box(b.object(), "Label", {0, 0}, {1, 1}).object().add<RtlText>().text = "خرید " + std::to_string(i);
    }
    UiLayout layout;
    layout.Build(engine->registries(), {1280, 720});
    DrawListBuilder builder;
    DrawList list;
    builder.BuildInterface(layout, list);
    // Pictureless panels and labels share one batch; nothing here needs a second.
    EXPECT_EQ(list.uiBatches.size(), 1u);
    EXPECT_GE(list.ui.size(), 6u * 40);
}

}  // namespace

namespace {

// A strip of ten buttons in a scroll view a third as wide, starting at its right end, as the car
// shop's list does.
TEST(UiScroll, ADragAlongAStripScrollsItAndTapsNothingAndTheFarEndCanThenBeTapped) {
    Input::SetScreenSize({1280, 720});
    test::TestEngine engine;
    int taps = 0;
    std::string tapped;
    SceneManager::Register("ScrollFixture", [&](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>();
        auto& strip = Box(canvasObj, "Strip", {0.1f, 0}, {0.9f, 0.2f});
        strip.object().add<Image>();
        auto& viewport = Box(strip.object(), "Viewport", {0, 0}, {1, 1});
        auto& content = Box(viewport.object(), "Content", {-2, 0}, {1, 1});  // three viewports wide
        for (int i = 0; i < 10; ++i) {
            auto& item =
                Box(content.object(), "Item" + std::to_string(i), {i / 10.0f, 0}, {(i + 1) / 10.0f, 1});
            item.object().add<Image>();
            item.object().add<Button>().onClick.AddListener([&, i] {
                ++taps;
                tapped = "Item" + std::to_string(i);
            });
        }
        auto& sr = strip.object().add<ScrollRect>();
        sr.content = content;
        sr.viewport = viewport;
        sr.vertical = false;
        sr.setNormalizedPosition({1, 0});
    });
    Display::InstallConsoleCommands();
    SceneManager::LoadScene("ScrollFixture");
    engine->Step();
    Automation console{*engine};
    auto click = [&](float x) { return console.Execute("click " + std::to_string(x) + " 72"); };
    // At the right end: the last item is under the strip's right edge, the first is out of view.
    EXPECT_EQ(click(1100), "pressed Item9");
    EXPECT_EQ(click(150), "pressed Item6");
    // A drag to the right across the whole strip shows the left end; nothing is tapped on the way.
    taps = 0;
    EXPECT_EQ(console.Execute("drag 200 72 1224 72 8"), "ok");
    EXPECT_EQ(console.Execute("drag 200 72 1224 72 8"), "ok");
    engine->Step();
    EXPECT_EQ(taps, 0);
    ScrollRect* sr = Automation::Find("Strip")->get<ScrollRect>();
    EXPECT_FLOAT_EQ(sr->normalizedPosition().x, 0);
    EXPECT_EQ(click(150), "pressed Item0");
    EXPECT_EQ(tapped, "Item0");
    Input::SetScreenSize({1920, 1080});
}

}  // namespace

namespace {

// The four looks a button takes, told apart by colour as a player tells them apart.
TEST(UiLooks, NormalPressedChosenAndDisabledButtonsLookDifferentAndDisabledLabelsFade) {
    test::TestEngine engine;
    const Color blue{0.18f, 0.42f, 0.85f, 1};
    SceneManager::Register("LookFixture", [&](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>();
        const char* names[] = {"Normal", "Pressed", "Chosen", "Disabled", "Locked"};
        for (int i = 0; i < 5; ++i) {
            auto& rt = Box(canvasObj, names[i], {i * 0.2f, 0}, {i * 0.2f + 0.15f, 0.1f});
            auto& img = rt.object().add<Image>();
            img.color = blue;
            auto& b = rt.object().add<Button>();
            b.targetGraphic = img;
            b.showsChosen = i == 2 || i == 4;  // a choice row's options
            b.interactable = i != 2 && i != 3;
            Box(rt.object(), "Label", {0, 0}, {1, 1}).object().add<Text>().text = names[i];
        }
        // The last one is an option of a row a window has locked.
        Automation::Find("Locked")->add<CanvasGroup>().interactable = false;
    });
    SceneManager::LoadScene("LookFixture");
    engine->Step();
    UiPointer::Main().Down(engine->interfaceLayout(), {0.225f * 1920, 54});  // held on "Pressed"
    UiLayout l;
    l.Build(engine->registries(), {1920, 1080});
    UiPointer::Main().Up(l, {0, 1000});
    auto colourOf = [&](const char* path) {
        for (const UiElement& e : l.elements())
            if (e.owner == Automation::Find(path)) return e.color;
        ADD_FAILURE() << path;
        return Color{};
    };
    Color normal = colourOf("Normal"), pressed = colourOf("Pressed"), chosen = colourOf("Chosen"),
          disabled = colourOf("Disabled"), locked = colourOf("Locked");
    EXPECT_EQ(normal, blue);
    EXPECT_LT(pressed.b, normal.b);  // darker while held
    EXPECT_EQ(chosen, Automation::Find("Chosen")->get<Button>()->chosenColor);
    EXPECT_GT(chosen.g, normal.g);  // a colour of its own, at full strength
    EXPECT_FLOAT_EQ(chosen.a, 1);
    EXPECT_LT(disabled.a, 0.7f);  // faded
    EXPECT_EQ(locked, disabled);  // a locked option is disabled, not chosen
    // Labels: full on the chosen one, faded on the disabled ones.
    EXPECT_FLOAT_EQ(colourOf("Chosen/Label").a, 1);
    EXPECT_FLOAT_EQ(colourOf("Normal/Label").a, 1);
    EXPECT_LT(colourOf("Disabled/Label").a, 0.7f);
    EXPECT_LT(colourOf("Locked/Label").a, 0.7f);
}

}  // namespace

namespace {

// A slider with no pictures of its own is drawn as a track, a fill and, when the player can drag
// it, a knob at its value.
TEST(UiLooks, APlainSliderHasAKnobAtItsValueAndAProgressBarHasNone) {
    test::TestEngine engine;
    SceneManager::Register("SliderLooks", [](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>();
        auto& height = Box(canvasObj, "Height", {0.1f, 0.5f}, {0.5f, 0.55f}).object().add<Slider>();
        height.setMinValue(-0.3f);
        height.setMaxValue(0.1f);
        height.setValue(-0.2f);  // a quarter along
        auto& bar = Box(canvasObj, "Progress", {0.1f, 0.1f}, {0.9f, 0.15f}).object().add<Slider>();
        bar.interactable = false;
        bar.setValue(0.5f);
    });
    SceneManager::LoadScene("SliderLooks");
    engine->Step();
    UiLayout l;
    l.Build(engine->registries(), {1920, 1080});
    auto drawn = [&](const char* name) {
        std::vector<Rect> out;
        for (const UiElement& e : l.elements())
            if (e.owner == Automation::Find(name)) out.push_back(e.rect);
        return out;
    };
    std::vector<Rect> height = drawn("Height"), progress = drawn("Progress");
    ASSERT_EQ(height.size(), 3u);  // track, fill, knob
    EXPECT_EQ(progress.size(), 2u);
    const Rect& track = height[0];
    const Rect& knob = height[2];
    EXPECT_NEAR(knob.x + knob.width / 2, track.x + track.width * 0.25f, 1);
    EXPECT_GT(knob.height, track.height);  // it stands out of the track, for a finger
}

}  // namespace
