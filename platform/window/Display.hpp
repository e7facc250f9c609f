#pragma once
// Where frames are shown: a window on a desktop, or an off-screen surface for pictures taken
// without one. Both use the same renderer, so a picture taken headless is the frame a player sees.
#include <functional>
#include <string>

#include "platform/core/Math.hpp"

namespace kavrel {

class Engine;

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
};

class Display {
  public:
    // The size frames are drawn at, window or off-screen; the interface and input use it as
    // the screen size. Sizes outside 16..8192 are refused (false).
    static bool SetSize(int width, int height);
    static Vector2 size();
    // "1280x720" into a size; false for anything else.
    static bool ParseSize(const std::string& text, int& width, int& height);

    // Whether a window could open here (a desktop session to show it on).
    static bool HasDesktop();

    // Draws frames off-screen from now on, unless a renderer that draws is already there.
    // Empty when it runs; otherwise why it cannot (no EGL, no OpenGL 3.3), and nothing changes.
    static std::string StartOffscreen(Engine& engine);
    // Draws one frame and writes it to `path` as PNG: "ok", or "error: ..." with the reason.
    static std::string Shot(Engine& engine, const std::string& path);
    // A tap at a screen point (pixels, origin at the lower-left), through the same hit testing
    // as a finger: what it pressed, or why nothing was.
    static std::string Click(Engine& engine, Vector2 point);

    // The console's `shot FILE` and `click X Y`.
    static void InstallConsoleCommands();

    // Opens the window and runs the game in real time until it quits or `keepGoing` says no.
    // Returns false, with the reason, when no window can be opened.
    static bool RunWindow(Engine& engine, const WindowOptions& options,
                          const std::function<bool()>& keepGoing, std::string* error);

    // The frame-time overlay (F3): frame time, draw calls and triangles.
    static void SetOverlay(bool on);
    static bool overlay();
};

}  // namespace kavrel
