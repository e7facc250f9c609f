#pragma once
// Player input as the game reads it: fingers, the mouse, keys and named axes.
//
// The windowed backend feeds it from its events before each frame; tests and the automation
// console feed it through the same calls. What belongs to one frame (deltas, the Began and
// Ended phases, key and button presses and releases) lasts exactly one frame: the first feed
// after an engine starts hooks EndFrame into that engine's frame end. Positions are screen
// pixels with the origin at the lower-left corner. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// What a drag surface hands on to whoever turns drags into motion.
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;
    Vector2 delta;  // this frame's movement, pixels
    Vector2 pressPosition;
};

class Input {
  public:
    // --- reading (game code) ---
    static int touchCount();
    static const std::vector<Touch>& touches();
    static Touch GetTouch(int index);  // a default touch for an index out of range
    static Vector2 mousePosition();
    static Vector2 mouseDelta();  // movement this frame
    static Vector2 mouseScrollDelta();
    static bool GetMouseButton(int button);  // 0 left, 1 right, 2 middle
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Key names are lower case: "w", "space", "escape", "left shift", "f1".
    static bool GetKey(std::string_view key);
    static bool GetKeyDown(std::string_view key);
    static bool GetKeyUp(std::string_view key);
    static bool anyKeyDown();
    static std::vector<std::string> keysDown();   // the keys that went down this frame, by name
    static float GetAxis(std::string_view name);  // "Horizontal", "Vertical", ...; 0 when never set
    static Vector2 screenSize();                  // pixels; 1920 x 1080 until a backend says otherwise
    // Text typed this frame (UTF-8, as the keyboard or an input method composed it); the
    // focused input field takes it.
    static const std::string& inputString();

    // --- feeding (the backend, tests, the console) ---
    // Puts a finger at a position in a phase. Moved and Ended take the delta from the finger's
    // previous position; Began on a finger that is down starts it afresh.
    static void SetTouch(int fingerId, Vector2 position, TouchPhase phase);
    // A whole drag played over the next frames: Began at `from` this frame, then `moves`
    // frames of equal Moved steps, then Ended at `to` (moves + 2 frames in all).
    static void InjectDrag(Vector2 from, Vector2 to, int moves = 8, int fingerId = 0);
    static bool dragPending();  // an injected drag still has frames to play
    static void SetMousePosition(Vector2 p);
    static void SetMouseButton(int button, bool down);
    static void AddMouseScroll(Vector2 d);
    static void SetKey(std::string_view key, bool down);
    static void SetAxis(std::string_view name, float value);  // held until set again
    static void SetScreenSize(Vector2 pixels);
    static void AddText(std::string_view utf8);  // appends to this frame's inputString()

    // The frame is over: lifted fingers leave, the others become Stationary with no delta,
    // presses and releases are forgotten, and an injected drag plays its next step.
    static void EndFrame();
    // Every finger, button and key up, no axes, nothing queued. The screen size stays.
    static void Reset();
};

}  // namespace kavrel
