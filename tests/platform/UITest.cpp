#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/LogCapture.hpp"

using namespace kavrel;

namespace {

using test::LogCapture;

// --- listeners ---------------------------------------------------------------------------

TEST(EventTest, ListenersChangedDuringInvokeAreSafe) {
    Event<int> ev;
    std::vector<std::string> calls;
    // Captured by reference, because AddListener returns an id only after its lambda has been
    // made. The lambdas read the ids when Invoke runs, by which time both are filled in.
    int idB = 0, idSelf = 0;
    ev.AddListener([&](int v) {
        calls.push_back("A" + std::to_string(v));
        ev.RemoveListener(idB);  // B was present but is gone before its turn
        // C refers to the test's own vector and to nothing local to A's call, so it can still run
        // in a later round.
        ev.AddListener([&](int w) { calls.push_back("C" + std::to_string(w)); });
    });
    idB = ev.AddListener([&](int v) { calls.push_back("B" + std::to_string(v)); });
    idSelf = ev.AddListener([&](int v) {
        calls.push_back("S" + std::to_string(v));
        ev.RemoveListener(idSelf);  // its own function must survive to the end of this call
        calls.push_back("S-after");
    });

    ev.Invoke(1);
    // C is missing because a listener added during a round waits for the next one. B is missing
    // because removal takes effect at once, even for a listener the running round has not reached.
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "S1", "S-after"}));

    calls.clear();
    ev.Invoke(2);  // the C added during the first round now runs; A adds another C
    // A removes idB a second time here, so removing an id that is already gone must do no harm.
    // Only one C runs: the second one, added by A2, would first be heard in a third round.
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "C2"}));
}

TEST(EventTest, RemoveAllDuringInvokeStopsTheRest) {
    Event<> ev;
    int later = 0;
    // This clears the list that Invoke is walking, including the function that is running at that
    // moment.
    ev.AddListener([&] { ev.RemoveAllListeners(); });
    ev.AddListener([&] { ++later; });
    ev.Invoke();
    EXPECT_EQ(later, 0);
    EXPECT_EQ(ev.listenerCount(), 0u);
}

TEST(EventTest, ThrowingListenerIsLoggedAndOthersRun) {
    // The capture has to exist before Invoke so that the exception's log line lands in it.
    LogCapture log(LogType::Exception);
    Event<> ev;
    int after = 0;
    ev.AddListener([] { throw std::runtime_error("boom"); });
    ev.AddListener([&] { ++after; });
    ev.Invoke();
    // The exception must be caught around each listener, not around the whole round, or this one
    // would never be reached.
    EXPECT_EQ(after, 1);
    // An assertion rather than an expectation, since the next check indexes the first line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("boom"), std::string::npos);
}

// --- buttons -----------------------------------------------------------------------------

TEST(ButtonTest, PressRefusesWithTheReason) {
    // Each setup changes a fresh Canvas > Panel > StartButton tree in one way. The expected text
    // matters as much as the code: a locked group and a cleared flag both begin with "not
    // pressable", yet they are different refusals.
    struct Case {
        const char* what;
        std::function<void(GameObject& panel, GameObject& button, Button& b)> setup;
        UiRefusal expected;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"usable", [](GameObject&, GameObject&, Button&) {}, UiRefusal::None, ""},
        {"flag off", [](GameObject&, GameObject&, Button& b) { b.interactable = false; },
         UiRefusal::NotPressable, "not pressable"},
        {"panel hidden", [](GameObject& p, GameObject&, Button&) { p.SetActive(false); }, UiRefusal::NotShown,
         "not shown"},
        {"button hidden", [](GameObject&, GameObject& o, Button&) { o.SetActive(false); },
         UiRefusal::NotShown, "not shown"},
        {"component off", [](GameObject&, GameObject&, Button& b) { b.setEnabled(false); },
         UiRefusal::Disabled, "disabled"},
        {"panel locked",
         [](GameObject& p, GameObject&, Button&) { p.add<CanvasGroup>().interactable = false; },
         UiRefusal::GroupLocked, "not pressable (its panel is locked)"},
        {"locked panel, own group ignores it",
         [](GameObject& p, GameObject& o, Button&) {
             p.add<CanvasGroup>().interactable = false;
             // The button's own group cuts the chain, so the lock on the panel above no longer
             // counts.
             o.add<CanvasGroup>().ignoreParentGroups = true;
         },
         UiRefusal::None, ""},
        {"disabled group does not lock",
         [](GameObject& p, GameObject&, Button&) {
             auto& g = p.add<CanvasGroup>();
             g.interactable = false;
             // A group component that is switched off takes no part, whatever its flags say.
             g.setEnabled(false);
         },
         UiRefusal::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a hidden panel or a lock from one case cannot reach the
        // next.
        GameObject canvas("Canvas");
        GameObject& panel = canvas.add("Panel");
        GameObject& obj = panel.add("StartButton");
        auto& b = obj.add<Button>();
        int clicks = 0;
        b.onClick.AddListener([&] { ++clicks; });
        c.setup(panel, obj, b);

        UiResult r = b.Press();
        EXPECT_EQ(r.refusal, c.expected);
        EXPECT_STREQ(r.reason(), c.text);
        EXPECT_EQ(r.ok(), c.expected == UiRefusal::None);
        // A refused press must not reach the listeners, and an accepted one reaches them exactly
        // once.
        EXPECT_EQ(clicks, r.ok() ? 1 : 0);
    }
}

TEST(ButtonTest, ListenersAddedAndClearedLikeSceneBindings) {
    GameObject o("Rim");
    auto& b = o.add<Button>();
    int rim = 0, colour = 0;
    b.onClick.AddListener([&] { ++rim; });
    int id = b.onClick.AddListener([&] { ++colour; });
    b.Press();
    // Removes only the listener with this id. After two presses rim has counted both, while colour
    // has counted just the first.
    b.onClick.RemoveListener(id);
    b.Press();
    EXPECT_EQ(rim, 2);
    EXPECT_EQ(colour, 1);
    b.onClick.RemoveAllListeners();
    EXPECT_TRUE(b.Press().ok());  // pressable, just nothing bound
    EXPECT_EQ(rim, 2);
}

// --- sliders -----------------------------------------------------------------------------

TEST(SliderTest, ClampsAndNotifiesOnlyOnChange) {
    GameObject o("Front_Height_Slider");
    auto& s = o.add<Slider>();
    std::vector<float> seen;
    s.onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    // A new slider sits at 0, which stays inside the range through both calls, so neither adds an
    // entry to seen.
    s.setMinValue(-0.2f);
    s.setMaxValue(0.3f);
    s.setValue(5);  // above the range
    EXPECT_FLOAT_EQ(s.value(), 0.3f);
    s.setValue(0.3f);  // same value: no second notification
    s.setValue(-9);
    EXPECT_FLOAT_EQ(s.value(), -0.2f);
    // Listeners receive the clamped value, not the requested one: 5 arrives as 0.3 and -9 as -0.2.
    EXPECT_EQ(seen, (std::vector<float>{0.3f, -0.2f}));

    seen.clear();
    s.setValueWithoutNotify(0.1f);
    EXPECT_FLOAT_EQ(s.value(), 0.1f);
    EXPECT_TRUE(seen.empty());

    // NaN compares false with everything, so an ordinary clamp cannot be relied on to stop it. The
    // setter has to turn it away and keep 0.1.
    s.setValue(std::nanf(""));  // bad input changes nothing
    EXPECT_FLOAT_EQ(s.value(), 0.1f);
    EXPECT_TRUE(seen.empty());
}

TEST(SliderTest, NarrowingTheRangeReclampsAndNotifies) {
    GameObject o("slid");
    auto& s = o.add<Slider>();
    s.setMaxValue(40);
    s.setValue(30);
    std::vector<float> seen;
    // Bound only after the value is 30, so the recorder sees just the effect of the range changes
    // below.
    s.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    s.setMaxValue(12.5f);  // the tank has less room now
    EXPECT_FLOAT_EQ(s.value(), 12.5f);
    s.setMaxValue(20);  // widening leaves the value where it is
    EXPECT_EQ(seen, (std::vector<float>{12.5f}));
    // With the minimum at 0, this is 12.5 / 20 = 0.625: the value stays put while its share of the
    // range shrinks.
    EXPECT_FLOAT_EQ(s.normalizedValue(), 12.5f / 20);
}

// Rounding must not push the value out of the range. 12.6 rounds to 13, beyond 12.7, so it becomes
// 12; 0.45 rounds to 0, below 0.4, so it becomes 1. Between 0.2 and 0.8 there is no whole number
// at all, and 0.5 is kept as it is.
TEST(SliderTest, WholeNumbersStayInsideAFractionalRange) {
    struct Case {
        float min, max, set, expected;
    };
    for (auto c : {Case{0, 12.7f, 12.6f, 12}, Case{0, 12.7f, 3.4f, 3}, Case{0, 12.7f, 3.5f, 4},
                   Case{0.4f, 10, 0.45f, 1}, Case{0, 100, -3, 0}, Case{0.2f, 0.8f, 0.5f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        GameObject o("s");
        auto& s = o.add<Slider>();
        s.setWholeNumbers(true);
        s.setMinValue(c.min);
        s.setMaxValue(c.max);
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.expected);
        EXPECT_LE(s.value(), c.max);
        EXPECT_GE(s.value(), c.min);
    }
}

TEST(SliderTest, PlayerSlideNeedsAUsableSlider) {
    GameObject o("CarVolumeSlider");
    auto& s = o.add<Slider>();
    s.interactable = false;
    // Slide is the player's way in and checks usability first; a refusal leaves the value alone.
    UiResult r = s.Slide(0.5f);
    EXPECT_EQ(r.refusal, UiRefusal::NotPressable);
    EXPECT_FLOAT_EQ(s.value(), 0);
    s.interactable = true;
    EXPECT_TRUE(s.Slide(0.5f).ok());
    EXPECT_FLOAT_EQ(s.value(), 0.5f);
}

// --- toggles and input fields ------------------------------------------------------------

TEST(ToggleTest, NotifiesOnChangeOnly) {
    GameObject o("t");
    auto& t = o.add<Toggle>();
    std::vector<bool> seen;
    t.onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
    t.setIsOn(true);  // already on
    // The click turns the toggle off, which is the single change recorded. The silent setter then
    // turns it back on, so the last setIsOn finds nothing to change.
    t.Click();
    t.setIsOnWithoutNotify(true);
    t.setIsOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    EXPECT_TRUE(t.isOn());
}

TEST(InputFieldTest, FiltersAndLimitsByCharacter) {
    using CT = InputField::ContentType;
    struct Case {
        CT type;
        int limit;
        std::string in, out;
    };
    // A limit of 0 means no limit. The limit counts characters that survive the filter, not bytes
    // or input characters: the pin "9a876" loses its letter first and then keeps 987. A minus
    // counts only at the start of an integer, and a decimal keeps only its first point.
    const std::vector<Case> cases = {
        {CT::Standard, 0, "سلام دنیا", "سلام دنیا"},
        {CT::Standard, 4, "سلام دنیا", "سلام"},  // four letters, eight bytes
        {CT::Standard, 0, "a\nb", "ab"},         // single line
        {CT::IntegerNumber, 0, "-12-3a4", "-1234"},
        {CT::DecimalNumber, 0, "3.1.4", "3.14"},
        {CT::Alphanumeric, 0, "12D345-42", "12D34542"},
        {CT::Pin, 3, "9a876", "987"},
        {CT::Standard, 0, "ok\xff\xfe!", "ok!"},  // malformed bytes are dropped
        {CT::Standard, 0, "\xd8", ""},            // cut in the middle of a letter
        {CT::Standard, 0, "\xed\xa0\x80x", "x"},  // an encoded surrogate is not text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        GameObject o("PelakText");
        auto& f = o.add<InputField>();
        // Type and limit go in before setText, the call whose filtering is being checked.
        f.contentType = c.type;
        f.characterLimit = c.limit;
        f.setText(c.in);
        EXPECT_EQ(f.text(), c.out);
    }
}

TEST(InputFieldTest, TypingEditsNotifiesAndEndsEdit) {
    GameObject o("GiftCode");
    auto& f = o.add<InputField>();
    auto& label = o.add("Text").add<RtlText>();
    f.textComponent = label;
    f.characterLimit = 5;
    std::vector<std::string> changes, ends;
    f.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    f.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });

    EXPECT_TRUE(f.Type("کد").ok());
    EXPECT_TRUE(f.isFocused());
    // The two letters already typed leave room for 123. Backspace then takes the 3 away.
    f.Type("1234");  // only three more fit
    f.Backspace();
    EXPECT_EQ(f.text(), "کد12");
    EXPECT_EQ(label.text, "کد12");
    f.Submit();
    EXPECT_FALSE(f.isFocused());
    // One notification for each call that changed the text, carrying the whole new text: typing
    // "1234" reports once, not once per character. Submit adds nothing here and reports through
    // onEndEdit instead.
    EXPECT_EQ(changes, (std::vector<std::string>{"کد", "کد123", "کد12"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"کد12"}));

    f.readOnly = true;
    EXPECT_EQ(f.Type("x").refusal, UiRefusal::NotPressable);
    EXPECT_EQ(f.text(), "کد12");
}

// --- colour picker -----------------------------------------------------------------------

TEST(ColorPickerTest, RoundTripsStoredColours) {
    // Covers pure, mixed, grey, near-black and black colours with various alphas. The picker works
    // in floating point, so the comparison is made on 8-bit channels, where each one must come
    // back exactly.
    for (Color32 c : {Color32{255, 0, 0, 255}, Color32{12, 200, 99, 255}, Color32{0, 0, 61, 61},
                      Color32{250, 250, 250, 128}, Color32{1, 2, 3, 4}, Color32{0, 0, 0, 255},
                      Color32{128, 64, 255, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a));
        GameObject o("ColorPicker");
        auto& p = o.add<ColorPicker>();
        p.setColor(c.ToColor());
        EXPECT_EQ(Color32::From(p.color()), c);
        // And through the H, S, V the picker shows.
        GameObject o2("Copy");
        auto& q = o2.add<ColorPicker>();
        q.setHSV(p.H(), p.S(), p.V());
        // setHSV takes no alpha, so it has to be carried over separately.
        q.setAlpha(p.A());
        EXPECT_EQ(Color32::From(q.color()), c);
    }
}

// Black defines neither hue nor saturation, and grey defines no hue. The picker keeps its last
// value for whatever the new colour leaves undefined, so passing through black does not lose the
// chosen hue.
TEST(ColorPickerTest, KeepsHueThroughGreyAndBlack) {
    GameObject o("ColorPicker");
    auto& p = o.add<ColorPicker>();
    p.setHSV(0.6f, 0.8f, 0.9f);
    p.setColor(Color::black());
    EXPECT_FLOAT_EQ(p.H(), 0.6f);
    EXPECT_FLOAT_EQ(p.S(), 0.8f);
    EXPECT_FLOAT_EQ(p.V(), 0);
    p.setColor({0.5f, 0.5f, 0.5f, 1});
    EXPECT_FLOAT_EQ(p.H(), 0.6f);
    // Unlike black, grey does define its saturation, so the kept 0.8 gives way to 0.
    EXPECT_FLOAT_EQ(p.S(), 0);
    EXPECT_NEAR(p.V(), 0.5f, 1e-6f);
}

TEST(ColorPickerTest, NotifiesWhenTheColourChangesAndRefusesLockedPicks) {
    GameObject o("ColorPicker");
    auto& p = o.add<ColorPicker>();
    std::vector<Color> seen;
    p.onColorChanged.AddListener([&](Color c) { seen.push_back(c); });
    p.setColor(Color::red());
    p.setColor(Color::red());
    p.setColorWithoutNotify(Color::blue());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Color32::From(seen[0]), (Color32{255, 0, 0, 255}));

    p.interactable = false;
    EXPECT_EQ(p.Pick(Color::green()).refusal, UiRefusal::NotPressable);
    // Still the blue that was set silently: the refused green changed nothing, and the silent
    // setter did store its colour.
    EXPECT_EQ(Color32::From(p.color()), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(seen.size(), 1u);
}

// --- layout and touches ------------------------------------------------------------------

TEST(LayoutTest, RectanglesFollowAnchorsAndPivots) {
    GameObject canvasObj("Canvas");
    canvasObj.add<Canvas>();
    canvasObj.add<RectTransform>();

    auto& bar = canvasObj.add("Under_Panel").add<RectTransform>();  // bottom strip, full width, 200 high
    bar.anchorMin = {0, 0};
    bar.anchorMax = {1, 0};
    bar.pivot = {0.5f, 0};
    bar.sizeDelta = {0, 200};

    auto& btn = bar.object().add("StartButton").add<RectTransform>();  // 300x100, right end, 20 in
    // The anchor is the middle of the bar's right edge, at (1920, 100). The pivot is the button's
    // own right middle, so moving it by -20 puts the right edge at 1900, the left at 1600 and the
    // bottom at 100 - 50 = 50.
    btn.anchorMin = btn.anchorMax = {1, 0.5f};
    btn.pivot = {1, 0.5f};
    btn.sizeDelta = {300, 100};
    btn.anchoredPosition = {-20, 0};

    EXPECT_EQ(bar.canvasRect(), (Rect{0, 0, 1920, 200}));
    EXPECT_EQ(btn.canvasRect(), (Rect{1920 - 20 - 300, 50, 300, 100}));
    // rect() is measured from the pivot, hence the negative origin: 300 to the left and 50 down.
    EXPECT_EQ(btn.rect(), (Rect{-300, -50, 300, 100}));

    auto& full = bar.object().add("Shade").add<RectTransform>();
    full.Stretch();
    EXPECT_EQ(full.canvasRect(), bar.canvasRect());
}

TEST(LayoutTest, RaycastFindsTheTopmostCatcher) {
    GameObject root("Canvas");
    auto& canvas = root.add<Canvas>();
    root.add<RectTransform>();
    // Both images get the same size and place, so only their order and flags decide which one is
    // hit.
    auto place = [](GameObject& o) -> Image& {
        auto& rt = o.add<RectTransform>();
        rt.sizeDelta = {400, 400};
        return o.add<Image>();
    };
    Image& back = place(root.add("Background"));
    Image& window = place(root.add("Window"));
    Vector2 centre{960, 540};

    // The later sibling lies on top.
    EXPECT_EQ(canvas.Raycast(centre), &window);
    window.raycastTarget = false;
    EXPECT_EQ(canvas.Raycast(centre), &back);
    window.raycastTarget = true;
    window.object().add<CanvasGroup>().blocksRaycasts = false;  // passes touches through
    EXPECT_EQ(canvas.Raycast(centre), &back);
    // The window still lets touches through, so with the background hidden nothing is left to
    // catch one.
    back.object().SetActive(false);
    EXPECT_EQ(canvas.Raycast(centre), nullptr);
    EXPECT_EQ(canvas.Raycast({10, 10}), nullptr);
}

TEST(LayoutTest, ScaleBlendsWidthAndHeight) {
    Canvas c;
    c.matchWidthOrHeight = 0;
    EXPECT_FLOAT_EQ(c.ScaleFor({960, 1080}), 0.5f);
    c.matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(c.ScaleFor({960, 1080}), 1);
    c.matchWidthOrHeight = 0.5f;
    // Width doubles and height halves: 3840 / 1920 = 2 and 540 / 1080 = 0.5. Blending the
    // logarithms gives 1, where a plain average would give 1.25.
    EXPECT_NEAR(c.ScaleFor({3840, 540}), 1, 1e-5f);
}

TEST(ImageTest, FillStaysInRangeAndAlphaFollowsGroups) {
    GameObject panel("LoadingCarGaragePanel");
    auto& group = panel.add<CanvasGroup>();
    auto& img = panel.add("Logo").add<Image>();
    img.setFillAmount(-0.0002f);  // a charge that ran just below zero
    EXPECT_FLOAT_EQ(img.fillAmount(), 0);
    img.setFillAmount(1.5f);
    EXPECT_FLOAT_EQ(img.fillAmount(), 1);
    img.setFillAmount(std::nanf(""));
    // NaN is ignored, so the fill stays at the 1 stored just before.
    EXPECT_FLOAT_EQ(img.fillAmount(), 1);

    img.color.a = 0.5f;
    group.alpha = 0.5f;
    // The group's alpha multiplies the image's own: 0.5 * 0.5.
    EXPECT_FLOAT_EQ(img.effectiveAlpha(), 0.25f);
}

// --- animator ----------------------------------------------------------------------------

TEST(AnimatorTest, ParametersTriggersAndPlayedStates) {
    GameObject o("SidePanel");
    auto& a = o.add<Animator>();
    EXPECT_FALSE(a.GetBool("Open"));  // unknown reads as false
    a.SetBool("Open", true);
    a.SetBool("Open", !a.GetBool("Open"));
    EXPECT_FALSE(a.GetBool("Open"));
    a.SetInteger("Gear", 3);
    a.SetFloat("Steer", -0.5f);
    EXPECT_EQ(a.GetInteger("Gear"), 3);
    EXPECT_FLOAT_EQ(a.GetFloat("Steer"), -0.5f);
    EXPECT_EQ(a.GetInteger("Steer"), 0);  // wrong kind reads as the default

    a.SetTrigger("hide");
    EXPECT_TRUE(a.IsTriggerSet("hide"));
    a.ResetTrigger("hide");
    EXPECT_FALSE(a.IsTriggerSet("hide"));

    a.Play("OpenRim");
    a.Play("CloseRim");
    EXPECT_EQ(a.currentState(), "CloseRim");
    EXPECT_EQ(a.playedStates(), (std::vector<std::string>{"OpenRim", "CloseRim"}));
    // Bool changes, set triggers and plays are recorded in call order. The integer, the float and
    // ResetTrigger leave no entry.
    EXPECT_EQ(a.history(), (std::vector<std::string>{"Bool:Open=1", "Bool:Open=0", "Trigger:hide",
                                                     "Play:OpenRim", "Play:CloseRim"}));
}

TEST(AnimatorTest, HistoryStaysBounded) {
    GameObject o("Arrow");
    auto& a = o.add<Animator>();
    for (int i = 0; i < 5000; ++i) a.SetTrigger(i % 2 ? "show" : "hide");
    EXPECT_LE(a.history().size(), 512u);
    // The last index, 4999, is odd, so "show" came last. When the history is cut, the newest
    // entries must be the ones kept.
    EXPECT_EQ(a.history().back(), "Trigger:show");
}

}  // namespace

// --- layout groups -------------------------------------------------------------------------

TEST(VerticalLayoutGroupTest, StacksShownRowsFromTheTopAndSkipsHiddenOnes) {
    GameObject panel("Panel");
    auto& group = panel.add<VerticalLayoutGroup>();
    group.childHeight = 0.2f;
    group.spacing = 0.05f;
    // Holds three pointers, as NoRect gets no RectTransform: Row0, Hidden, Row1. They are kept
    // while more children are added, so the components must not move in memory.
    std::vector<RectTransform*> rows;
    for (const char* name : {"Row0", "Hidden", "Row1", "NoRect"}) {
        GameObject& row = panel.add(name);
        if (std::string(name) != "NoRect") rows.push_back(&row.add<RectTransform>());
    }
    panel.childAt(1)->SetActive(false);
    // A marker value: if Arrange touched the hidden row, these anchors would change.
    rows[1]->anchorMin = rows[1]->anchorMax = {0.5f, 0.5f};
    group.Arrange();
    EXPECT_EQ(rows[0]->anchorMax, (Vector2{1, 1}));
    EXPECT_EQ(rows[0]->anchorMin, (Vector2{0, 0.8f}));
    // The hidden row keeps its place and takes none; the next shown row comes right after the first.
    EXPECT_EQ(rows[1]->anchorMin, (Vector2{0.5f, 0.5f}));
    // Anchors count down from the top edge at 1. The first row takes 1 to 0.8, the spacing of 0.05
    // follows, and this row takes 0.75 to 0.55.
    EXPECT_NEAR(rows[2]->anchorMax.y, 0.75f, 1e-6);
    EXPECT_NEAR(rows[2]->anchorMin.y, 0.55f, 1e-6);
    EXPECT_EQ(rows[2]->sizeDelta, (Vector2{0, 0}));
}
