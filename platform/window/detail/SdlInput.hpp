#pragma once
// Turns SDL's events into `Input`: the mouse, the keyboard, typed text and game controllers.
//
// Each frame of the windowed loop: BeginFrame(), then Handle() for every polled event, then the
// engine's step (whose frame end lets `Input` forget the frame's presses).
//
// The mouse is also finger 0 while its left button is down (Began, Moved, Ended), so every
// touch surface works with the mouse alone; a touch screen arrives the same way, through SDL's
// mouse emulation. Positions have the lower-left origin: window
// pixels with y flipped. A press and its release inside one frame still give the finger one
// frame of Began; its Ended arrives at the next BeginFrame.
//
// Keys take SDL's key names in lower case: "w", "space", "escape", "left shift", "f1", "up",
// "return". Escape going down also presses the interface's cancel button (Button::PressCancel).
//
// Game controllers arrive as they are, for the InputMap to bind: each button is the key
// "gamepad " + SDL's button name ("gamepad a", "gamepad start", "gamepad dpup", "gamepad
// leftshoulder"), each stick and trigger the axis "gamepad " + SDL's axis name ("gamepad leftx",
// "gamepad lefty", "gamepad rightx", "gamepad righty": -1..1, up is +; "gamepad lefttrigger",
// "gamepad righttrigger": 0..1). With several controllers the one pushed furthest wins; sticks
// have a dead zone and rescale beyond it. "gamepad b" also presses the cancel button.
#include <SDL.h>

#include <map>
#include <set>
#include <string>

#include "platform/core/Math.hpp"

namespace kavrel::detail {

class SdlInput {
  public:
    static constexpr float kDeadZone = 0.15f;

    ~SdlInput() { Close(); }

    // Opens the game controllers present now; later ones arrive as events. Needs SDL's video or
    // events subsystem for the events themselves; starts the controller subsystem itself.
    void Open();
    // Before this frame's events: what a previous frame held back (a finger's Ended) goes out.
    void BeginFrame();
    void Handle(const SDL_Event& e, Vector2 windowPixels);
    // Lets go of every controller, key and button (nothing stays held into the next run).
    void Close();

    // A stick or trigger value (-32768..32767) as -1..1 with the dead zone removed.
    static float AxisValue(int raw);

  private:
    struct Pad {
        SDL_GameController* handle = nullptr;  // null for a controller we did not open
        // By SDL's axis number; stick y already turned so that up is +.
        float axes[SDL_CONTROLLER_AXIS_MAX] = {};
    };

    void Mouse(Vector2 p, Vector2 windowPixels);
    void Key(const std::string& name, bool down);
    void PadButton(int button, bool down);
    void OpenPad(int deviceIndex);
    void ReleaseAll();
    void PublishAxes();

    std::map<int, Pad> pads_;     // by joystick instance id
    std::set<std::string> held_;  // keys we put down
    bool opened_ = false;
    bool fingerDown_ = false;
    bool fingerBeganThisFrame_ = false;
    bool fingerEndPending_ = false;
    Vector2 fingerStart_;  // where finger 0 was when this frame began
    Vector2 fingerPos_;
};

}  // namespace kavrel::detail
