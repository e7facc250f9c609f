#include "platform/core/Engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "platform/audio/detail/NullAudioBackend.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Routine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/core/detail/EngineImpl.hpp"
#include "platform/core/detail/EngineInternal.hpp"
#include "platform/files/Device.hpp"
#include "platform/net/detail/NullNetBackend.hpp"
#include "platform/physics/detail/NullPhysicsBackend.hpp"
#include "platform/render/detail/NullRenderBackend.hpp"
#include "platform/store/Store.hpp"

namespace kavrel {

namespace {
// A zero or negative step spins the fixed loop without moving anything, an endless one never
// runs it, and NaN fails every test of the accumulator: such a step is refused, loudly.
float CheckedFixedStep(float s, float previous) {
    if (std::isfinite(s) && s > 0) return s;
    Log::Warning("Fixed time step " + std::to_string(s) + " s refused; keeping " + std::to_string(previous) +
                 " s");
    return previous;
}

Engine* g_engine = nullptr;

}  // namespace

Engine::Impl* detail::CurrentImpl() {
    return g_engine ? &g_engine->impl() : nullptr;
}

// ---------------------------------------------------------------- Engine

Engine::Engine(EngineConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
    if (g_engine) {
        std::fprintf(stderr, "kavrel: a second Engine was created while one is live\n");
        std::abort();
    }
    // Asked before the engine is live, so Device answers with its own per-user rule.
    if (config_.dataDir.empty()) config_.dataDir = Device::persistentDataPath();
    g_engine = this;
    impl_->self = this;
    if (std::string why; !Device::MakePrivateFolder(config_.dataDir, why))
        Log::Error("Cannot create data folder " + config_.dataDir + ": " + why);
    impl_->fixedDt = CheckedFixedStep(config_.fixedDeltaTime, EngineConfig{}.fixedDeltaTime);
    impl_->render = std::make_unique<detail::NullRenderBackend>();
    impl_->physics = std::make_unique<detail::NullPhysicsBackend>();
    impl_->audio = std::make_unique<detail::NullAudioBackend>();
    impl_->net = std::make_unique<detail::NullNetBackend>();
    impl_->persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    impl_->persistent->loaded_ = true;
    detail::OpenStores(config_.dataDir);
}

Engine::~Engine() {
    impl_->TearDownAll();
    detail::CommitStores();
    detail::CloseStores();
    g_engine = nullptr;
}

Engine& Engine::Get() {
    if (!g_engine) {
        std::fprintf(stderr, "kavrel: no Engine is live\n");
        std::abort();
    }
    return *g_engine;
}

bool Engine::Exists() {
    return g_engine != nullptr;
}

void Engine::Step() {
    Step(config_.frameTime);
}
void Engine::Step(float dt) {
    impl_->Frame(dt);
}
void Engine::StepFrames(int n) {
    for (int i = 0; i < n && !quitRequested_; ++i) Step();
}
void Engine::StepSeconds(double s) {
    double target = impl_->time + s;
    double realLimit = impl_->unscaledTime + std::max(s * 10.0, 1.0);
    while (impl_->time + 1e-9 < target && impl_->unscaledTime < realLimit && !quitRequested_) Step();
}

void Engine::SetRenderBackend(std::unique_ptr<RenderBackend> b) {
    impl_->render = b ? std::move(b) : std::make_unique<detail::NullRenderBackend>();
    impl_->renderFront.BackendChanged(*impl_->render);
}
void Engine::SetPhysicsBackend(std::unique_ptr<PhysicsBackend> b) {
    impl_->physics = b ? std::move(b) : std::make_unique<detail::NullPhysicsBackend>();
    impl_->touching.clear();  // the new world has its own idea of what touches
    impl_->Announce(*impl_->physics);
}
void Engine::SetAudioBackend(std::unique_ptr<AudioBackend> b) {
    impl_->audio = b ? std::move(b) : std::make_unique<detail::NullAudioBackend>();
    impl_->Announce(*impl_->audio);
}
void Engine::SetNetBackend(std::unique_ptr<NetBackend> b) {
    impl_->net = b ? std::move(b) : std::make_unique<detail::NullNetBackend>();
    impl_->Announce(*impl_->net);
}
RenderBackend& Engine::renderBackend() {
    return *impl_->render;
}
PhysicsBackend& Engine::physicsBackend() {
    return *impl_->physics;
}
AudioBackend& Engine::audioBackend() {
    return *impl_->audio;
}
NetBackend& Engine::netBackend() {
    return *impl_->net;
}
const Registries& Engine::registries() const {
    return impl_->registries;
}
const UiLayout& Engine::interfaceLayout() {
    return impl_->renderFront.Layout(impl_->registries, *impl_->render);
}
void Engine::InvalidateInterfaceLayout() {
    impl_->renderFront.Invalidate();
}
void Engine::SetInputDispatch(std::function<void()> dispatch) {
    impl_->inputDispatch = std::move(dispatch);
}

void Engine::SetRenderHook(std::function<void()> hook) {
    impl_->renderHook = std::move(hook);
}
int Engine::AddFrameEndHook(std::function<void()> hook) {
    int id = impl_->nextHookId++;
    impl_->frameEndHooks.emplace_back(id, std::move(hook));
    return id;
}
void Engine::RemoveFrameEndHook(int id) {
    std::erase_if(impl_->frameEndHooks, [id](auto& p) { return p.first == id; });
}

// ---------------------------------------------------------------- Time

namespace {
Engine::Impl* I() {
    return detail::CurrentImpl();
}
}  // namespace

float Time::deltaTime() {
    return I() ? I()->dt : 0.0f;
}
float Time::unscaledDeltaTime() {
    return I() ? I()->udt : 0.0f;
}
double Time::time() {
    return I() ? I()->time : 0.0;
}
double Time::unscaledTime() {
    return I() ? I()->unscaledTime : 0.0;
}
float Time::fixedDeltaTime() {
    return I() ? I()->fixedDt : 0.02f;
}
void Time::setFixedDeltaTime(float s) {
    if (Engine::Impl* impl = I()) impl->fixedDt = CheckedFixedStep(s, impl->fixedDt);
}
float Time::timeScale() {
    return I() ? I()->timeScale : 1.0f;
}
void Time::setTimeScale(float s) {
    if (I()) I()->timeScale = std::max(0.0f, s);
}
long long Time::frameCount() {
    return I() ? I()->frame : 0;
}
double Time::realtimeSinceStartup() {
    return I() ? I()->unscaledTime : 0.0;
}

// ---------------------------------------------------------------- Application

namespace {
int g_targetFps = -1;
int g_vsync = 1;
}  // namespace

std::string Application::persistentDataPath() {
    return g_engine ? g_engine->config().dataDir : Device::persistentDataPath();
}
void Application::SetTargetFrameRate(int fps) {
    g_targetFps = fps;
}
int Application::targetFrameRate() {
    return g_targetFps;
}
void Application::SetVSync(int count) {
    g_vsync = count;
}
int Application::vSyncCount() {
    return g_vsync;
}
bool Application::isHeadless() {
    return !g_engine || g_engine->config().headless;
}
void Application::Quit() {
    if (g_engine) g_engine->RequestQuit();
}
// The project's version from CMakeLists.txt.
#ifndef KAVREL_VERSION
#define KAVREL_VERSION "0.0.0"
#endif
std::string Application::version() {
    return KAVREL_VERSION;
}
int Application::versionCode() {
    return 1;
}

}  // namespace kavrel
