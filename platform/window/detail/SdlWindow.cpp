// The desktop window: SDL2 with an OpenGL 3.3 core context, and the real-time loop that queues
// input, steps the engine by the clock and paces frames to the game's frame-rate target. The
// queued events are dispatched by the engine at its frame's first step, never from the poll.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/MixerAudio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/render/detail/GlRenderer.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/detail/SdlInput.hpp"

namespace kavrel {

namespace {

class SdlSurface final : public detail::GlSurface {
  public:
    SdlSurface(SDL_Window* w, SDL_GLContext c) : window_(w), context_(c) {}
    ~SdlSurface() override {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
    }
    bool MakeCurrent() override {
        if (SDL_GL_GetCurrentContext() == context_) return true;
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void Present(unsigned frameBuffer, int width, int height) override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window_);
    }
    void PixelSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    }
    std::string describe() const override {
        const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return std::string("in a window, ") + (r ? r : "unknown renderer");
    }
    SDL_Window* window() const { return window_; }

  private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

// Window points (origin top-left) to screen pixels (origin lower-left).
Vector2 ToScreen(SDL_Window* w, int x, int y) {
    // The drawable can have more pixels than the window has points. With an 800x600 window and a
    // 1600x1200 drawable, the point (100, 50) becomes (200, 1200 - 100) = (200, 1100). The max
    // keeps a window of zero size from dividing by zero.
    int ww = 1, wh = 1, dw = 1, dh = 1;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    float sx = static_cast<float>(dw) / static_cast<float>(std::max(ww, 1));
    float sy = static_cast<float>(dh) / static_cast<float>(std::max(wh, 1));
    return {static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy};
}

}  // namespace

bool Display::RunWindow(Engine& engine, const WindowOptions& options, const std::function<bool()>& keepGoing,
                        std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        if (error) *error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = SDL_CreateWindow("Kavrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height, flags);
    if (!window) {
        if (error) *error = std::string("the window cannot open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error) *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        return false;
    }
    auto surface = std::make_unique<SdlSurface>(window, context);
    SdlSurface* shown = surface.get();
    auto renderer = std::make_unique<detail::GlRenderer>(std::move(surface));
    std::string why;
    if (!renderer->Init(&why)) {
        if (error) *error = why;
        renderer.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        return false;
    }
    Log::Info("Drawing frames " + shown->describe());
    auto takeDrawableSize = [shown] {
        int w = 0, h = 0;
        shown->PixelSize(w, h);
        SetSize(w, h);
    };
    takeDrawableSize();
    engine.SetRenderBackend(std::move(renderer));
    // Sound plays only for a person at the window; a headless run stays silent.
    if (auto audio = CreateMixerAudioBackend()) engine.SetAudioBackend(std::move(audio));
    SDL_StartTextInput();
    detail::SdlInput input;
    input.Open();
    auto windowSize = [window] {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        return Vector2{static_cast<float>(w), static_cast<float>(h)};
    };

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    bool fullscreen = options.fullscreen;
    bool mouseDown = false;
    int swapInterval = -2;
    std::vector<SDL_Event> queued;
    // The frame's first step: the window's own keys, taps on the interface as it was last drawn,
    // then everything else into Input.
    engine.SetInputDispatch([&] {
        input.BeginFrame();
        for (const SDL_Event& ev : queued) {
            switch (ev.type) {
                case SDL_QUIT:
                    engine.RequestQuit();
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) takeDrawableSize();
                    break;
                case SDL_KEYDOWN:
                    // The window's own keys; every other key goes to the game.
                    if (!ev.key.repeat && ev.key.keysym.sym == SDLK_F11) {
                        fullscreen = !fullscreen;
                        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                        continue;
                    }
                    if (!ev.key.repeat && ev.key.keysym.sym == SDLK_F3) {
                        SetOverlay(!overlay());
                        continue;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // The left button is a finger on the interface, tested against what was drawn.
                    if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID) {
                        Vector2 p = ToScreen(window, ev.button.x, ev.button.y);
                        mouseDown = ev.type == SDL_MOUSEBUTTONDOWN;
                        if (mouseDown)
                            UiPointer::Main().Down(engine.interfaceLayout(), p);
                        else
                            UiPointer::Main().Up(engine.interfaceLayout(), p);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mouseDown && ev.motion.which != SDL_TOUCH_MOUSEID)
                        UiPointer::Main().Move(engine.interfaceLayout(),
                                               ToScreen(window, ev.motion.x, ev.motion.y));
                    break;
                default:
                    break;
            }
            input.Handle(ev, windowSize());
        }
        queued.clear();
    });
    while (!engine.quitRequested() && keepGoing()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) queued.push_back(ev);

        // A frame-rate target turns vsync off and paces frames by the clock instead.
        int target = Application::targetFrameRate();
        int wantSwap = target > 0 ? 0 : 1;
        if (wantSwap != swapInterval) {
            SDL_GL_SetSwapInterval(wantSwap);
            swapInterval = wantSwap;
        }
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // A stall (a dragged window, a breakpoint) must not turn into one huge step.
        engine.Step(std::clamp(dt, 1.0f / 1000.0f, 0.1f));
        if (target > 0) {
            auto frameEnd = now + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(1.0 / target));
            std::this_thread::sleep_until(frameEnd);
        }
    }
    engine.SetInputDispatch(nullptr);
    SDL_StopTextInput();
    input.Close();
    engine.SetAudioBackend(nullptr);
    engine.SetRenderBackend(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return true;
}

}  // namespace kavrel
