// The window's loop with SDL's off-screen video driver: it opens, steps the game by the clock,
// turns a mouse click into a press through the hit testing inside the next frame (events are
// queued by the poll, not handled there), and closes when asked.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/RenderBackend.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace kavrel;

namespace {

void PushButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.windowID =
        SDL_GetWindowID(SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&e);
}

TEST(WindowTest, ClicksPressWhatIsUnderTheMouseAndTheWindowClosesWhenAsked) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver, unloaded when SDL quits, leaves a few allocations the leak checker can no
    // longer name; they are the driver's, made while the window lives.
    __lsan::ScopedDisabler driverAllocations;
#endif
    // The drivers are put back afterwards, so other SDL tests get the ones they ask for.
    struct Env {
        const char* name;
        std::string old;
        bool had;
    };
    Env env[] = {{"SDL_VIDEODRIVER", "", false}, {"SDL_AUDIODRIVER", "", false}};
    for (Env& e : env)
        if (const char* v = std::getenv(e.name)) e.old = v, e.had = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TestEngine engine;
    int presses = 0;
    long long pressFrame = -1, releasePushedAt = -1;
    SceneManager::Register("WindowFixture", [&](Scene& s) {
        auto& canvasObj = s.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>().referenceResolution = {320, 180};
        auto& b = canvasObj.add("Go");
        auto& rt = b.add<RectTransform>();
        rt.anchorMin = {0.5f, 0.5f};
        rt.anchorMax = {1, 1};
        rt.sizeDelta = {0, 0};
        b.add<Image>();
        b.add<Button>().onClick.AddListener([&] {
            ++presses;
            pressFrame = Time::frameCount();
        });
    });
    SceneManager::LoadScene("WindowFixture");
    engine->Step();

    int frames = 0;
    std::string why;
    // The button fills the upper-right quarter; window points have their origin at the top-left.
    bool ran = Display::RunWindow(
        *engine, WindowOptions{320, 180, false},
        [&] {
            ++frames;
            if (frames == 3) PushButton(SDL_MOUSEBUTTONDOWN, 240, 45);
            if (frames == 4) {
                PushButton(SDL_MOUSEBUTTONUP, 240, 45);
                releasePushedAt = Time::frameCount();
            }
            if (frames == 6) PushButton(SDL_MOUSEBUTTONDOWN, 60, 150);  // off the button
            if (frames == 7) PushButton(SDL_MOUSEBUTTONUP, 60, 150);
            return frames < 10;
        },
        &why);
    if (!ran && why.find("SDL") != std::string::npos) GTEST_SKIP() << "no off-screen SDL video here: " << why;
    ASSERT_TRUE(ran) << why;
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(pressFrame, releasePushedAt + 1) << "the release is dispatched by the frame after the poll";
    EXPECT_EQ(Input::screenSize(), (Vector2{320, 180}));
    // The window's renderer is gone with it; the engine is headless again.
    EXPECT_FALSE(engine->renderBackend().WantsFrames());
    Display::SetSize(1280, 720);
    Input::SetScreenSize({1920, 1080});
}

}  // namespace
