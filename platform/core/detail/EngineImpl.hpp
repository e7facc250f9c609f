#pragma once
// The engine's private state. Only platform .cpp files include this.
#include <array>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/audio/AudioBackend.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Registries.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Routine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetBackend.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/render/RenderFrontEnd.hpp"

namespace kavrel {

namespace detail {
struct RoutineTask {
    uint64_t id = 0;
    Routine::Handle root;
    std::coroutine_handle<> leaf;
    Component* owner = nullptr;
    std::shared_ptr<detail::Life> ownerLife;
    WaitKind kind = WaitKind::None;
    double until = 0;
    std::function<bool()> cond;
    std::shared_ptr<AsyncState> op;
    long long frame = 0;       // frame in which it suspended
    long long eofSerial = -1;  // end-of-frame pass in which it suspended
    bool finished = false;
    bool stopped = false;
    bool running = false;
};

Engine::Impl* CurrentImpl();
}  // namespace detail

struct Engine::Impl {
    Engine* self = nullptr;

    // time
    double time = 0, unscaledTime = 0, fixedTime = 0, fixedAcc = 0;
    float dt = 0, udt = 0, fixedDt = 0.02f, timeScale = 1;
    long long frame = 0;
    long long eofSerial = 0;
    bool inEndOfFrame = false;

    // scenes
    std::vector<std::unique_ptr<Scene>> scenes;  // loaded, the active one is `active`
    Scene* active = nullptr;
    std::unique_ptr<Scene> persistent;
    struct SceneLoad {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<AsyncState> op;  // null for an immediate load
        int frames = 0;
        bool activating = false;
    };
    std::vector<SceneLoad> sceneLoads;
    struct SceneUnload {
        std::string name;
        std::shared_ptr<AsyncState> op;
    };
    std::vector<SceneUnload> sceneUnloads;

    // components: every one in attach order, and those whose type overrides FixedUpdate,
    // Update or LateUpdate in one list each (same order), so the others cost nothing a frame.
    std::vector<Component*> components;
    std::vector<Component*> callbackLists[3];
    std::vector<Component*> unstarted;  // not yet started, attach order

    // backends and the registries they serve from
    Registries registries;
    std::unique_ptr<RenderBackend> render;
    std::unique_ptr<PhysicsBackend> physics;
    std::unique_ptr<AudioBackend> audio;
    std::unique_ptr<NetBackend> net;
    RenderFrontEnd renderFront;           // the frame's interface layout and draw list
    std::function<void()> inputDispatch;  // the window's queued events, run at the frame's start
    std::vector<Contact> contacts;        // filled by each physics step
    struct Touch {
        Ref<Collider> a, b;
        bool trigger = false;
        Contact last;
    };
    std::vector<Touch> touching;  // pairs touching after the last step, first seen first

    // destruction
    struct Doomed {
        Ref<GameObject> obj;
        double at;
    };
    std::vector<Doomed> doomedObjects;
    std::vector<Ref<Component>> doomedComponents;

    // routines and timers
    std::vector<std::unique_ptr<detail::RoutineTask>> tasks;
    uint64_t nextTaskId = 1;
    struct Timer {
        Component* owner;
        std::shared_ptr<detail::Life> life;
        std::function<void()> fn;
        double next;
        float period;
        bool repeat;
        bool cancelled = false;
    };
    std::vector<Timer> timers;

    // async work finished on a later frame (resource loads, unloads)
    struct Pending {
        std::shared_ptr<AsyncState> op;
        std::function<void()> finish;
        long long readyFrame;
    };
    std::vector<Pending> pendingOps;

    // hooks
    std::function<void()> renderHook;
    std::vector<std::pair<int, std::function<void()>>> frameEndHooks;
    int nextHookId = 1;

    void Frame(float dt);
    void RunStarts();
    void ResumeRoutines(bool endOfFrame);
    void RunTimers();
    void ProcessAsync();
    void ProcessDestruction();
    void ProcessSceneChanges();

    void BuildScene(const std::string& name, LoadSceneMode mode);
    void UnloadScene(Scene& s);
    void TearDown(GameObject& obj);  // OnDisable/OnDestroy for a subtree, then frees it
    void TearDownAll();
    void Awaken(GameObject& obj);  // Awake/OnEnable for the active part of a subtree
    void Deactivate(GameObject& obj);
    void StopRoutinesOf(const Component& c);
    void StopRoutinesIn(GameObject& obj);  // every component of the subtree
    void CallLifecycle(Component& c, void (Component::*fn)());
    void RunList(int list, void (Component::*fn)());
    void CompactUnstarted();
    void Enable(Component& c);   // OnEnable, joining the backends' lists first
    void Disable(Component& c);  // leaving the lists, then OnDisable
    void Unregister(Component& c);
    void Announce(Backend& b);  // tells a new backend what is already registered
    // The backends that serve components; the renderer takes a draw list instead.
    std::array<Backend*, 3> Backends() const { return {physics.get(), audio.get(), net.get()}; }
    void StepPhysics();
    void DispatchContacts();
    void DispatchInput();
    void Draw();
    void CleanupTasks();
    void OnAttached(Component& c);
    void OnDeleted(Component& c);
    void OnActiveChanged(GameObject& obj, bool wasActive);
    void OnEnabledChanged(Component& c);
    void OnQueueDestroy(GameObject& obj, float delay);
    void OnQueueDestroy(Component& c);
    void Purge();
    bool needsPurge = false;
    bool startsPending = false;
};

namespace detail {
// Process-wide registries: content registers once, every engine (test) sees it.
std::map<std::string, SceneBuilder, std::less<>>& SceneBuilders();
std::map<std::string, std::shared_ptr<Asset>, std::less<>>& AssetRegistry();
}  // namespace detail

}  // namespace kavrel
