// Frame loop, component lifecycle and deferred destruction.
#include "platform/detail/EngineImpl.hpp"

#include <algorithm>
#include <exception>

#include "platform/Log.hpp"
#include "platform/Store.hpp"
#include "platform/detail/EngineInternal.hpp"

namespace kavrel {

namespace {
// Marks a component that holds no place in a list; OnDeleted tests for it before using an index.
constexpr size_t kNoSlot = static_cast<size_t>(-1);
constexpr uint32_t kNoIndex = static_cast<uint32_t>(-1);
// With a step of 0.02 s, one frame simulates at most 0.16 s. Without a bound, slow fixed steps
// would make longer frames, which would ask for still more steps.
constexpr int kMaxFixedSteps = 8;
constexpr int kFixedList = 0, kUpdateList = 1, kLateList = 2;
// Indexed by the list constants above, so both must keep the same order; OnAttached uses one index
// for this table and for callbackLists.
constexpr uint32_t kListCallback[3] = {Component::kFixedUpdate, Component::kUpdate, Component::kLateUpdate};

// Depth first, an object's own components before those of its children. The pointers are raw, so
// TearDown wraps them in Refs before any callback can free one.
void CollectComponents(GameObject& obj, std::vector<Component*>& out) {
    for (auto& c : obj.components()) out.push_back(c.get());
    for (size_t i = 0; i < obj.childCount(); ++i) CollectComponents(obj.child(i), out);
}
}  // namespace

void Engine::Impl::RunList(int list, void (Component::*fn)()) {
    auto& v = callbackLists[list];
    // The length is taken once, so a component attached during the pass waits for the next one.
    // Deletion leaves a null entry instead of shifting the rest, and Purge closes the gaps later,
    // outside any pass; that keeps index i valid whatever a callback does.
    for (size_t i = 0, n = v.size(); i < n; ++i) {
        Component* c = v[i];
        if (c && c->started_ && c->isActiveAndEnabled()) CallLifecycle(*c, fn);
    }
}

// Stops an exception at the component that threw it, so the rest of the pass goes on. RunList
// sends the per-frame callbacks through here as well.
void Engine::Impl::CallLifecycle(Component& c, void (Component::*fn)()) {
    try {
        (c.*fn)();
    } catch (const std::exception& e) {
        Log::Exception(std::string(e.what()) + " (in " + c.object().path() + ")");
    } catch (...) {
        Log::Exception("unknown exception (in " + c.object().path() + ")");
    }
}

// ---------------------------------------------------------------- the frame

void Engine::Impl::Frame(float frameDt) {
    udt = frameDt;
    dt = frameDt * timeScale;
    unscaledTime += frameDt;
    time += dt;
    ++frame;

    RunStarts();

    fixedAcc += dt;
    int steps = 0;
    while (fixedAcc + 1e-9 >= fixedDt && steps < kMaxFixedSteps) {
        fixedAcc -= fixedDt;
        fixedTime += fixedDt;
        ++steps;
        RunList(kFixedList, &Component::FixedUpdate);
    }
    if (steps == kMaxFixedSteps) fixedAcc = std::min(fixedAcc, static_cast<double>(fixedDt));

    RunList(kUpdateList, &Component::Update);
    RunTimers();
    ProcessAsync();
    ResumeRoutines(false);
    RunList(kLateList, &Component::LateUpdate);
    if (renderHook) renderHook();
    ResumeRoutines(true);
    ProcessDestruction();
    ProcessSceneChanges();
    Purge();
    detail::CommitStores();
    for (size_t i = 0; i < frameEndHooks.size(); ++i) {
        auto fn = frameEndHooks[i].second;
        fn();
    }
}

void Engine::Impl::RunStarts() {
    // A component can only become due for Start by being enabled while active, which sets this.
    if (!startsPending) return;
    startsPending = false;
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i];
        if (c && c->awoken_ && !c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            CallLifecycle(*c, &Component::Start);
        }
    }
}

void Engine::Impl::RunTimers() {
    for (size_t i = 0; i < timers.size(); ++i) {
        int guard = 0;
        // Lets a repeating timer catch up within a frame: with period 0.01, next 1.00 and time
        // 1.035 it fires four times and next becomes 1.04. At most 100 calls run per timer and
        // frame; the rest stay due.
        while (!timers[i].cancelled && time + 1e-9 >= timers[i].next && guard++ < 100) {
            // Checked before each call, because an earlier call may have ended the life this timer
            // is tied to.
            if (!timers[i].life->alive) {
                timers[i].cancelled = true;
                break;
            }
            auto fn = timers[i].fn;  // the list may grow while it runs
            if (timers[i].repeat)
                timers[i].next += std::max(timers[i].period, 1e-4f);
            else
                timers[i].cancelled = true;
            try {
                fn();
            } catch (const std::exception& e) {
                Log::Exception(std::string(e.what()) + " (in a timer)");
            }
            if (timers[i].repeat && timers[i].period <= 0) break;  // at most once a frame
        }
    }
    std::erase_if(timers, [](const Timer& t) { return t.cancelled || !t.life->alive; });
}

void Engine::Impl::ProcessAsync() {
    int n = std::max(1, self->config().sceneLoadFrames);
    for (auto& l : sceneLoads) {
        if (!l.op || l.activating) continue;
        ++l.frames;
        // With 3 load frames the progress reads 0.3, 0.6, 0.9 and then waits there until
        // activation is allowed. Marking it activating lets ProcessSceneChanges build the scene. A
        // load without an op skips this wait.
        l.op->progress = l.frames >= n ? 0.9f : 0.9f * static_cast<float>(l.frames) / static_cast<float>(n);
        if (l.frames >= n && l.op->allowActivation) l.activating = true;
    }
    for (size_t i = 0; i < pendingOps.size(); ++i) {
        if (pendingOps[i].readyFrame > frame) continue;
        // Copied out because finish may queue more operations and move the list. The nulled op
        // marks the entry for removal, and done is set after finish, so a waiter does not wake
        // before its work is complete.
        auto p = pendingOps[i];
        pendingOps[i].op = nullptr;
        if (p.finish) p.finish();
        p.op->progress = 1.0f;
        p.op->done = true;
    }
    std::erase_if(pendingOps, [](const Pending& p) { return !p.op; });
}

// ---------------------------------------------------------------- destruction and scene changes

void Engine::Impl::ProcessDestruction() {
    // Callbacks may destroy more; keep going until nothing due is left.
    for (int round = 0; round < 16; ++round) {
        bool any = false;
        auto comps = std::move(doomedComponents);
        doomedComponents.clear();
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            any = true;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                CallLifecycle(*c, &Component::OnDisable);
            }
            if (c->awoken_ && !c->destroyCalled_) {
                c->destroyCalled_ = true;
                CallLifecycle(*c, &Component::OnDestroy);
            }
            c->life_->alive = false;
            StopRoutinesOf(*c);
            CleanupTasks();
            GameObject& o = c->object();
            auto& v = o.components_;
            for (auto it = v.begin(); it != v.end(); ++it)
                if (it->get() == c) {
                    v.erase(it);
                    break;
                }
        }
        std::vector<Doomed> due;
        for (auto& d : doomedObjects)
            if (d.at <= time + 1e-9) due.push_back(d);
        std::erase_if(doomedObjects, [&](const Doomed& d) { return d.at <= time + 1e-9 || !d.obj; });
        for (auto& d : due)
            if (GameObject* g = d.obj.get()) {
                any = true;
                TearDown(*g);
            }
        if (!any) break;
    }
}

void Engine::Impl::TearDown(GameObject& obj) {
    std::vector<Component*> comps;
    CollectComponents(obj, comps);
    std::vector<Ref<Component>> refs(comps.begin(), comps.end());
    struct Mark {
        static void Run(GameObject& o) {
            o.pendingDestroy_ = true;
            for (auto& ch : o.children_) Run(*ch);
        }
    };
    Mark::Run(obj);
    for (auto& r : refs)
        if (Component* c = r.get(); c && c->enabledCalled_) {
            c->enabledCalled_ = false;
            CallLifecycle(*c, &Component::OnDisable);
        }
    for (auto& r : refs)
        if (Component* c = r.get(); c && c->awoken_ && !c->destroyCalled_) {
            c->destroyCalled_ = true;
            CallLifecycle(*c, &Component::OnDestroy);
        }
    for (auto& r : refs)
        if (Component* c = r.get()) {
            c->life_->alive = false;
            StopRoutinesOf(*c);
        }
    CleanupTasks();
    std::unique_ptr<GameObject> owned;
    if (obj.parent_) {
        owned = obj.parent_->release(&obj);
    } else if (Scene* s = obj.scene_) {
        auto& roots = s->roots_;
        for (auto it = roots.begin(); it != roots.end(); ++it)
            if (it->get() == &obj) {
                owned = std::move(*it);
                roots.erase(it);
                break;
            }
    }
    owned.reset();
}

void Engine::Impl::UnloadScene(Scene& s) {
    while (!s.roots_.empty()) {
        // Read afresh each time, because OnDestroy may add roots or remove others. The scene
        // counts as loaded until the loop ends, so roots added meanwhile go live and are torn down
        // here as well.
        GameObject* last = s.roots_.back().get();
        TearDown(*last);
        if (!s.roots_.empty() && s.roots_.back().get() == last) s.roots_.pop_back();  // never loop forever
    }
    s.loaded_ = false;
}

void Engine::Impl::BuildScene(const std::string& name, LoadSceneMode mode) {
    auto& reg = detail::SceneBuilders();
    auto it = reg.find(name);
    // Checked before anything is unloaded, so an unknown name leaves the current scenes as they
    // are.
    if (it == reg.end()) {
        Log::Error("Scene '" + name + "' couldn't be loaded: it is not registered");
        return;
    }
    SceneBuilder build = it->second;
    if (mode == LoadSceneMode::Single) {
        while (!scenes.empty()) {
            UnloadScene(*scenes.back());
            scenes.pop_back();
        }
        active = nullptr;
    }
    scenes.push_back(std::make_unique<Scene>(name));
    Scene* s = scenes.back().get();
    // An additive load keeps the present active scene; the new one takes over only when there is
    // none.
    if (!active) active = s;
    try {
        // The scene is not yet loaded here, so IsLive is false and attaching a component does not
        // wake it. Awake comes after the whole build, when each component can find the others. If
        // the builder throws, what it made so far is kept and woken.
        build(*s);
    } catch (const std::exception& e) {
        Log::Exception("Scene '" + name + "' failed to build: " + e.what());
    }
    s->loaded_ = true;
    // Walked by index because an Awake may add roots; those woken on being added are not woken
    // twice, thanks to their flags.
    for (size_t i = 0; i < s->roots_.size(); ++i) Awaken(*s->roots_[i]);
}

void Engine::Impl::ProcessSceneChanges() {
    // Later rounds take up changes requested by callbacks of earlier ones, such as an Awake that
    // loads another scene. The limit stops scenes that keep loading each other; the remainder
    // waits for the next frame.
    for (int round = 0; round < 4 && (!sceneUnloads.empty() || !sceneLoads.empty()); ++round) {
        auto unloads = std::move(sceneUnloads);
        sceneUnloads.clear();
        for (auto& u : unloads) {
            for (auto it = scenes.begin(); it != scenes.end(); ++it)
                if ((*it)->name() == u.name) {
                    Scene* s = it->get();
                    UnloadScene(*s);
                    bool wasActive = s == active;
                    scenes.erase(it);
                    if (wasActive) active = scenes.empty() ? nullptr : scenes.front().get();
                    break;
                }
            // Completed even if no scene had that name, so a caller waiting on it is not left
            // hanging.
            if (u.op) {
                u.op->progress = 1;
                u.op->done = true;
            }
        }
        std::vector<SceneLoad> ready;
        std::vector<SceneLoad> waiting;
        // Only a load with an op that is not yet activating has to wait; immediate loads and
        // activated ones are built now.
        for (auto& l : sceneLoads) (l.op && !l.activating ? waiting : ready).push_back(std::move(l));
        // Put back before building, so loads requested by the builders join this list instead of
        // being overwritten.
        sceneLoads = std::move(waiting);
        if (ready.empty()) break;
        for (auto& l : ready) {
            BuildScene(l.name, l.mode);
            if (l.op) {
                l.op->progress = 1.0f;
                l.op->done = true;
            }
        }
        // Objects destroyed by a new scene's Awake go now, in the same frame, not at the end of
        // the next one.
        ProcessDestruction();
    }
}

void Engine::Impl::TearDownAll() {
    // Dropped first, so no pending load can build a scene into an engine that is closing.
    sceneLoads.clear();
    while (!scenes.empty()) {
        UnloadScene(*scenes.back());
        scenes.pop_back();
    }
    active = nullptr;
    // The persistent scene goes after the others, so their OnDestroy can still use the objects in
    // it.
    if (persistent) UnloadScene(*persistent);
    ProcessDestruction();
    for (auto& t : tasks) t->stopped = true;
    CleanupTasks();
    timers.clear();
    Purge();
}

void Engine::Impl::Purge() {
    if (!needsPurge) return;
    needsPurge = false;
    size_t w = 0;
    for (size_t r = 0; r < components.size(); ++r) {
        if (!components[r]) continue;
        components[r]->slot_ = w;
        components[w++] = components[r];
    }
    components.resize(w);
    for (int l = 0; l < 3; ++l) {
        auto& v = callbackLists[l];
        uint32_t k = 0;
        for (size_t r = 0; r < v.size(); ++r) {
            if (!v[r]) continue;
            v[r]->callbackSlot_[l] = k;
            v[k++] = v[r];
        }
        v.resize(k);
    }
}

// ---------------------------------------------------------------- lifecycle

void Engine::Impl::Awaken(GameObject& obj) {
    if (!obj.activeInHierarchy() || obj.pendingDestroy_) return;
    Ref<GameObject> guard(obj);
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            CallLifecycle(*c, &Component::Awake);
            if (!guard || i >= obj.components_.size() || obj.components_[i].get() != c) continue;
        }
        if (c->enabled_ && !c->enabledCalled_ && obj.activeInHierarchy()) {
            c->enabledCalled_ = true;
            startsPending = true;
            CallLifecycle(*c, &Component::OnEnable);
        }
    }
    for (size_t i = 0; guard && i < obj.children_.size(); ++i) Awaken(*obj.children_[i]);
}

void Engine::Impl::Deactivate(GameObject& obj) {
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        StopRoutinesOf(*c);  // hiding an object ends its routines, as scene designers expect
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            CallLifecycle(*c, &Component::OnDisable);
        }
    }
    for (size_t i = 0; i < obj.children_.size(); ++i) Deactivate(*obj.children_[i]);
}

// ---------------------------------------------------------------- hooks from the object model

bool detail::IsLive(const GameObject& obj) {
    Scene* s = obj.scene();
    return s && s->isLoaded() && CurrentImpl();
}

void Engine::Impl::OnAttached(Component& c) {
    c.slot_ = components.size();
    components.push_back(&c);
    for (int l = 0; l < 3; ++l)
        if (c.callbacks_ & kListCallback[l]) {
            c.callbackSlot_[l] = static_cast<uint32_t>(callbackLists[l].size());
            callbackLists[l].push_back(&c);
        }
    GameObject& o = c.object();
    if (!detail::IsLive(o) || !o.activeInHierarchy()) return;
    Ref<Component> guard(c);
    c.awoken_ = true;
    CallLifecycle(c, &Component::Awake);
    if (guard && c.enabled_ && !c.enabledCalled_ && o.activeInHierarchy()) {
        c.enabledCalled_ = true;
        startsPending = true;
        CallLifecycle(c, &Component::OnEnable);
    }
}

void Engine::Impl::OnDeleted(Component& c) {
    if (c.slot_ == kNoSlot) return;
    if (c.slot_ < components.size() && components[c.slot_] == &c) {
        components[c.slot_] = nullptr;
        needsPurge = true;
    }
    for (int l = 0; l < 3; ++l) {
        uint32_t i = c.callbackSlot_[l];
        if (i != kNoIndex && i < callbackLists[l].size() && callbackLists[l][i] == &c)
            callbackLists[l][i] = nullptr;
    }
}

void Engine::Impl::OnActiveChanged(GameObject& obj, bool was) {
    if (!detail::IsLive(obj)) return;
    bool now = obj.activeInHierarchy();
    // Turning an object on under an inactive parent changes nothing in effect, so no callbacks
    // run.
    if (now == was) return;
    if (now)
        Awaken(obj);
    else
        Deactivate(obj);
}

void Engine::Impl::OnEnabledChanged(Component& c) {
    GameObject& o = c.object();
    if (!detail::IsLive(o) || !o.activeInHierarchy() || c.destroyed()) return;
    if (c.enabled_) {
        if (!c.awoken_) {
            c.awoken_ = true;
            CallLifecycle(c, &Component::Awake);
        }
        if (c.enabled_ && !c.enabledCalled_) {
            c.enabledCalled_ = true;
            startsPending = true;
            CallLifecycle(c, &Component::OnEnable);
        }
    } else if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        CallLifecycle(c, &Component::OnDisable);
    }
}

void Engine::Impl::OnQueueDestroy(GameObject& obj, float delay) {
    if (obj.pendingDestroy_ || !obj.lifeToken()->alive) return;
    // A delayed request does not mark the object, so it lives on normally and an immediate destroy
    // may still overtake it. With a delay of 2 at time 10 it falls due at 12.
    if (delay <= 0) obj.pendingDestroy_ = true;
    doomedObjects.push_back({Ref<GameObject>(obj), delay > 0 ? time + delay : time});
}

void Engine::Impl::OnQueueDestroy(Component& c) {
    if (c.pendingDestroy_ || !c.lifeToken()->alive) return;
    // The component stays attached until ProcessDestruction runs; the mark makes repeated requests
    // before then do nothing.
    c.pendingDestroy_ = true;
    doomedComponents.push_back(Ref<Component>(c));
}

// These functions carry the object model's events to the live engine; with none, this one does
// nothing and objects remain plain data.
void detail::ComponentAttached(Component& c) {
    if (auto* impl = CurrentImpl()) impl->OnAttached(c);
}
void detail::ComponentDeleted(Component& c) {
    if (auto* impl = CurrentImpl()) impl->OnDeleted(c);
}
void detail::ActiveChanged(GameObject& obj, bool was) {
    if (auto* impl = CurrentImpl()) impl->OnActiveChanged(obj, was);
}
void detail::EnabledChanged(Component& c, bool) {
    if (auto* impl = CurrentImpl()) impl->OnEnabledChanged(c);
}
void detail::QueueDestroy(GameObject& obj, float delay) {
    auto* impl = CurrentImpl();
    // Logged because the object would otherwise stay alive without a word.
    if (!impl) {
        Log::Error("Destroy without a running engine: " + obj.name());
        return;
    }
    impl->OnQueueDestroy(obj, delay);
}
void detail::QueueDestroy(Component& c) {
    if (auto* impl = CurrentImpl()) impl->OnQueueDestroy(c);
}
void detail::SubtreeBecameLive(GameObject& obj) {
    if (auto* impl = CurrentImpl()) impl->Awaken(obj);
}

}  // namespace kavrel
