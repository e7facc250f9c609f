// The windowed input feed, driven by synthetic SDL events (no SDL_Init, no display).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/detail/SdlInput.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using kavrel::detail::SdlInput;

namespace {

// SDL counts rows from the top and Input from the bottom, so expected heights are 720 minus the
// event's y: a press at y 700 is read back as 20.
constexpr Vector2 kWindow{1280, 720};

SDL_Event MouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event MouseMove(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event KeyEvent(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    return e;
}
// SDL axes are signed 16-bit, so value has to lie between -32768 and 32767 to survive the cast.
// The pad number is the instance id that a later removal event names again.
SDL_Event PadAxis(int pad, SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}
SDL_Event PadButton(int pad, SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

// Input keeps its state in statics, so it is reset on both sides of a test to keep held keys and
// touches from leaking into the next one. The engine and the feed are plain members, and gtest
// builds a new fixture object for each test.
class SdlInputTest : public ::testing::Test {
  protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    // Hands the events over in the order given and opens no frame itself, so a test that does not
    // go through frame() calls BeginFrame first.
    void feed(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) input.Handle(e, kWindow);
    }
    // One frame of the windowed loop: begin, the events, the engine's step.
    void frame(std::initializer_list<SDL_Event> events = {}) {
        // This step finishes the previous frame. It comes first so that the checks after a call to
        // frame() see the new events with no engine step in between.
        engine->Step();
        input.BeginFrame();
        feed(events);
    }
    test::TestEngine engine;
    SdlInput input;
};

TEST_F(SdlInputTest, MouseDragIsFingerZeroWithLowerLeftOrigin) {
    input.BeginFrame();
    // Row 700 in a window 720 high lies 20 above the bottom edge, hence (100, 20) below.
    feed({MouseButton(true, 100, 700)});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{100, 20}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (Vector2{100, 20}));

    // Several motions in one frame: the delta is the whole frame's movement.
    frame({MouseMove(110, 690), MouseMove(130, 680), MouseMove(150, 660)});
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.position, (Vector2{150, 60}));
    // The delta runs from the position at the end of the last frame to the final motion: (150, 720
    // - 660) minus (100, 20) is (50, 40). The two motions in between do not show.
    EXPECT_EQ(t.deltaPosition, (Vector2{50, 40}));
    EXPECT_EQ(Input::mouseDelta(), (Vector2{50, 40}));

    frame();
    // A held button with no events still gives a touch, but its phase drops from Moved to
    // Stationary.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_TRUE(Input::GetMouseButton(0));

    frame({MouseMove(160, 660), MouseButton(false, 170, 650)});
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Ended);
    // The release carries its own position and counts as movement: (170, 70) minus last frame's
    // (150, 60) is (20, 10), further than the motion to x 160 alone would give.
    EXPECT_EQ(t.deltaPosition, (Vector2{20, 10}));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));

    frame();
    // The ended touch was visible for one frame and is gone in the next.
    EXPECT_EQ(Input::touchCount(), 0);
    // Moving without the button is the mouse only.
    frame({MouseMove(300, 300)});
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::mousePosition(), (Vector2{300, 420}));
}

TEST_F(SdlInputTest, AClickInsideOneFrameStillBeginsThenEnds) {
    input.BeginFrame();
    feed({MouseButton(true, 40, 40), MouseMove(45, 40), MouseButton(false, 50, 40)});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // A touch reports one phase per frame, so the first frame shows the press at its own point, x
    // 40, although the pointer has already reached 50.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{40, 680}));
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    // No new event was fed here: the release from the frame before was kept back, and now it
    // arrives together with its position.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{50, 680}));
    frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(SdlInputTest, OtherButtonsAndWheelAreMouseOnly) {
    input.BeginFrame();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Just the precise field is filled and the whole-number one stays zero, so the feed has to
    // read this one. The flipped direction turns the 2 into -2.
    wheel.wheel.preciseY = 2;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    feed({MouseButton(true, 10, 10, SDL_BUTTON_RIGHT), MouseButton(true, 10, 10, SDL_BUTTON_MIDDLE), wheel});
    // SDL numbers the middle button 2 and the right one 3, while Input wants right as 1 and middle
    // as 2, so the feed has to swap them and not merely subtract one.
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetMouseButton(2));
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, -2}));
}

TEST_F(SdlInputTest, KeysTakeLowerCaseNamesAndTextArrives) {
    struct Case {
        SDL_Keycode code;
        const char* name;
    };
    const std::vector<Case> cases = {
        {SDLK_w, "w"},   {SDLK_SPACE, "space"}, {SDLK_ESCAPE, "escape"}, {SDLK_LSHIFT, "left shift"},
        {SDLK_F1, "f1"}, {SDLK_UP, "up"},       {SDLK_RETURN, "return"}, {SDLK_F11, "f11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Press and release go in separate frames so that the down edge and the up edge can each
        // be checked in the frame they belong to.
        frame({KeyEvent(c.code, true)});
        EXPECT_TRUE(Input::GetKeyDown(c.name));
        EXPECT_TRUE(Input::GetKey(c.name));
        frame({KeyEvent(c.code, false)});
        EXPECT_TRUE(Input::GetKeyUp(c.name));
        EXPECT_FALSE(Input::GetKey(c.name));
    }

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The event holds a small fixed array. The four Persian letters take two bytes each in UTF-8,
    // so eight bytes and the terminator fit.
    std::strcpy(text.text.text, "سلام");
    frame({text});
    EXPECT_EQ(Input::inputString(), "سلام");
    frame();
    // Typed text belongs to a single frame; without this clearing, a text field would receive the
    // same letters again.
    EXPECT_EQ(Input::inputString(), "");
}

TEST_F(SdlInputTest, DrivingKeysStayKeysForTheInputMapAndFocusLossLetsThemGo) {
    frame({KeyEvent(SDLK_w, true), KeyEvent(SDLK_d, true), KeyEvent(SDLK_SPACE, true),
           KeyEvent(SDLK_LSHIFT, true)});
    for (const char* k : {"w", "d", "space", "left shift"}) EXPECT_TRUE(Input::GetKey(k)) << k;
    // Keys are not folded into axes: a key the player rebinds away must stop driving.
    for (const char* a : {"Horizontal", "Vertical", "Throttle", "Handbrake", "Nitro"})
        EXPECT_EQ(Input::GetAxis(a), 0) << a;
    // Losing the focus lets everything go: no key stays held behind another window.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    frame({focus});
    for (const char* k : {"w", "d", "space", "left shift"}) EXPECT_FALSE(Input::GetKey(k)) << k;
}

TEST_F(SdlInputTest, StickValuesHaveADeadZone) {
    struct Case {
        int raw;
        float value;
    };
    // The raw values are computed from the constant, so the cases stay right when the dead zone is
    // changed.
    const float dz = SdlInput::kDeadZone;
    const std::vector<Case> cases = {
        {0, 0},
        {static_cast<int>(32767 * dz), 0},
        {-static_cast<int>(32767 * dz), 0},
        {32767, 1},
        {-32768, -1},
        {static_cast<int>(32767 * (dz + (1 - dz) / 2)), 0.5f},
    };
    // What remains outside the dead zone is stretched to the full range: halfway between the edge
    // and the stop gives ((1 - dz) / 2) / (1 - dz) = 0.5. The tolerance covers the fraction lost
    // when a raw value is cut to int.
    for (const Case& c : cases) EXPECT_NEAR(SdlInput::AxisValue(c.raw), c.value, 1e-3f) << c.raw;
}

TEST_F(SdlInputTest, ControllerAxesAndButtonsArriveUnderTheirSdlNames) {
    frame({PadAxis(3, SDL_CONTROLLER_AXIS_LEFTX, -32768), PadAxis(3, SDL_CONTROLLER_AXIS_LEFTY, -32768),
           PadAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767),
           PadAxis(3, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768), PadButton(3, SDL_CONTROLLER_BUTTON_A, true),
           PadButton(3, SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
    EXPECT_EQ(Input::GetAxis("gamepad leftx"), -1);
    EXPECT_EQ(Input::GetAxis("gamepad lefty"), 1);  // stick pushed away from the player is up
    EXPECT_EQ(Input::GetAxis("gamepad righttrigger"), 1);
    EXPECT_EQ(Input::GetAxis("gamepad lefttrigger"), 0);  // a trigger at rest is never below 0
    EXPECT_TRUE(Input::GetKeyDown("gamepad a"));
    EXPECT_TRUE(Input::GetKey("gamepad dpup"));

    // A second controller: the one pushed furthest wins.
    frame({PadAxis(4, SDL_CONTROLLER_AXIS_LEFTX, 16000), PadAxis(3, SDL_CONTROLLER_AXIS_LEFTX, -12000)});
    EXPECT_NEAR(Input::GetAxis("gamepad leftx"), SdlInput::AxisValue(16000), 1e-4f);

    // Pulled out mid-press: nothing it held stays on.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 3;
    SDL_Event removed4 = removed;
    removed4.cdevice.which = 4;
    frame({removed, removed4});
    for (const char* a : {"gamepad leftx", "gamepad lefty", "gamepad righttrigger"})
        EXPECT_EQ(Input::GetAxis(a), 0) << a;
    for (const char* k : {"gamepad a", "gamepad dpup"}) EXPECT_FALSE(Input::GetKey(k)) << k;
}

// Escape backs out of the topmost thing shown that can be backed out of.
class CancelTest : public SdlInputTest {
  protected:
    // Builds a hub with two closable sibling panels and a higher canvas with a hidden alarm, then
    // loads it and steps once before a test looks anything up.
    void SetUp() override {
        SdlInputTest::SetUp();
        SceneManager::Register("CancelFixture", [this](Scene& s) {
            auto canvas = [&](const char* name, int order) -> GameObject& {
                GameObject& o = s.add(name);
                o.add<RectTransform>();
                o.add<Canvas>().sortingOrder = order;
                return o;
            };
            GameObject& hub = canvas("Hub", 0);
            GameObject& settings = hub.add("SettingPanel");
            closeOf(settings);
            GameObject& shop = hub.add("ShopWindow");
            closeOf(shop);
            GameObject& top = canvas("Popups", 5);
            GameObject& alarm = top.add("AlarmWindow");
            closeOf(alarm);
            // The alarm starts hidden, so ShopWindow is the topmost way out unless a test shows
            // the alarm.
            alarm.SetActive(false);
            // This button is not marked as a cancel button. Were Escape to press it, "Plain" would
            // turn up in the closed list.
            hub.add("Plain").add("Button").add<Button>().onClick.AddListener(
                [this] { closed.push_back("Plain"); });
        });
        SceneManager::LoadScene("CancelFixture");
        engine->Step();
    }
    void closeOf(GameObject& panel) {
        auto& b = panel.add("Close").add<Button>();
        b.cancel = true;
        GameObject* p = &panel;
        // Closing also hides the panel, which is what lets the next Escape reach the one beneath.
        // The listener keeps a pointer to the panel that owns the button.
        b.onClick.AddListener([this, p] {
            closed.push_back(p->name());
            p->SetActive(false);
        });
    }
    GameObject& find(const char* name) { return *SceneManager::GetActiveScene()->findDeep(name); }
    std::vector<std::string> closed;
};

TEST_F(CancelTest, EscapeClosesTheTopmostShownPanelOneAtATime) {
    // The panel is found while inactive, so the deep search has to include hidden objects.
    find("AlarmWindow").SetActive(true);
    // The alarm on the higher canvas first, then the later sibling (drawn over the earlier).
    frame({KeyEvent(SDLK_ESCAPE, true)});
    // Letting go and pressing again within one frame counts as a new press and closes a second
    // panel.
    frame({KeyEvent(SDLK_ESCAPE, false), KeyEvent(SDLK_ESCAPE, true)});
    SDL_Event held = KeyEvent(SDLK_ESCAPE, true);
    held.key.repeat = 1;
    frame({held});  // a held key's repeats close nothing more
    EXPECT_EQ(closed, (std::vector<std::string>{"AlarmWindow", "ShopWindow"}));
    // A controller's back button does the same.
    frame({KeyEvent(SDLK_ESCAPE, false), PadButton(0, SDL_CONTROLLER_BUTTON_B, true)});
    // No step has run since the button event, so the panel must close while the event is being
    // handled, not in the next engine step.
    EXPECT_EQ(closed.back(), "SettingPanel");
    // Nothing left to back out of: buttons that are no way out are never pressed.
    EXPECT_EQ(Button::TopmostCancel(), nullptr);
    EXPECT_EQ(Button::PressCancel().refusal, UiRefusal::NotShown);
    EXPECT_EQ(closed.size(), 3u);
}

TEST_F(CancelTest, ALockedWayOutStopsEscapeFromReachingBeneath) {
    // With the alarm hidden the shop is topmost. Its locked close button must be refused with
    // GroupLocked and not passed over, or Escape would close SettingPanel underneath.
    find("ShopWindow").add<CanvasGroup>().interactable = false;
    EXPECT_EQ(Button::PressCancel().refusal, UiRefusal::GroupLocked);
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(find("SettingPanel").activeSelf());
}

TEST_F(CancelTest, TheConsoleEscapesTheSameWay) {
    Automation console(*engine);
    find("ShopWindow").add<CanvasGroup>().interactable = false;
    EXPECT_EQ(console.Execute("escape"), "not pressable (its panel is locked)");
    find("ShopWindow").get<CanvasGroup>()->interactable = true;
    // The reply names the button, which is "Close" in both panels; the order in the closed list at
    // the end tells which panel went.
    EXPECT_EQ(console.Execute("escape"), "pressed Close");
    EXPECT_EQ(console.Execute("escape"), "pressed Close");
    EXPECT_EQ(console.Execute("escape"), "nothing to close");
    EXPECT_EQ(closed, (std::vector<std::string>{"ShopWindow", "SettingPanel"}));
}

}  // namespace
