#pragma once
// The engine: owns the scenes, the stores, time and the frame loop.
//
// One frame, step by step as Impl::Frame runs them:
//   DispatchInput   the window's queued events reach Input and the interface (taps are tested
//                   against the interface as last drawn)
//   net Receive     the network backend's incoming state
//   RunStarts       Start for components enabled since
//   fixed steps     FixedUpdate, the physics step, trigger and collision callbacks (as often
//                   as the frame's time asks)
//   Update, timers, async work done, routines waiting for the next frame / seconds / a condition
//   LateUpdate
//   net Send
//   Draw            the interface laid out once, the draw list built from the registries and
//                   handed to the render backend (skipped when it draws nothing); screenshots
//   render hook, audio Mix
//   routines waiting for the end of the frame, deferred destruction, pending scene changes
//   the stores commit everything written during the frame in one transaction; frame-end hooks
#include <functional>
#include <memory>
#include <string>

namespace kavrel {

class RenderBackend;
class PhysicsBackend;
class AudioBackend;
class NetBackend;
struct Registries;
class UiLayout;

struct EngineConfig {
    bool headless = true;
    float frameTime = 1.0f / 60.0f;  // headless frame length, seconds
    float fixedDeltaTime = 0.02f;
    std::string dataDir;      // persistent data folder; empty: the per-user default
    int sceneLoadFrames = 3;  // frames an async scene load takes to reach 0.9
};

class Engine {
  public:
    explicit Engine(EngineConfig config = {});
    ~Engine();  // commits the stores and tears every scene down
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Get();  // the one live engine; aborts when there is none
    static bool Exists();

    const EngineConfig& config() const { return config_; }
    void Step();  // one frame of config().frameTime
    void Step(float dt);
    void StepFrames(int n);
    void StepSeconds(double gameSeconds);  // until that much scaled time has passed (or 10x real)

    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // The backends. A new engine has ones that serve nothing; a backend set later first hears
    // of every component already registered. Null puts the empty one back.
    void SetRenderBackend(std::unique_ptr<RenderBackend> b);
    void SetPhysicsBackend(std::unique_ptr<PhysicsBackend> b);
    void SetAudioBackend(std::unique_ptr<AudioBackend> b);
    void SetNetBackend(std::unique_ptr<NetBackend> b);
    RenderBackend& renderBackend();
    PhysicsBackend& physicsBackend();
    AudioBackend& audioBackend();
    NetBackend& netBackend();
    const Registries& registries() const;

    // The interface as the frame draws it and touches reach it: laid out in the draw step, and
    // again only when something may have changed it since (then on the first ask).
    const UiLayout& interfaceLayout();
    // Something outside the frame (a console command) changed what is shown.
    void InvalidateInterfaceLayout();
    // The window backend's queued events, dispatched at the first step of every frame.
    void SetInputDispatch(std::function<void()> dispatch);

    // Tools and tests hook in here; called after the render backend has drawn.
    void SetRenderHook(std::function<void()> hook);
    // Called once per frame after the stores commit (the console and tools use it).
    int AddFrameEndHook(std::function<void()> hook);
    void RemoveFrameEndHook(int id);

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    EngineConfig config_;
    std::unique_ptr<Impl> impl_;
    bool quitRequested_ = false;
};

class Application {
  public:
    static std::string persistentDataPath();
    static void SetTargetFrameRate(int fps);  // the windowed loop honours it; headless ignores it
    static int targetFrameRate();
    static void SetVSync(int count);
    static int vSyncCount();
    static bool isHeadless();
    static void Quit();
    static std::string version();  // the game's version text, e.g. "1.0.0"
    static int versionCode();      // the integer the update check compares
};

}  // namespace kavrel
