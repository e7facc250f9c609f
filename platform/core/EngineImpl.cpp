// Frame loop, component lifecycle and deferred destruction.
#include "platform/core/detail/EngineImpl.hpp"

#include <algorithm>
#include <exception>

#include "platform/audio/Audio.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/detail/EngineInternal.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/TextEditing.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {
constexpr size_t kNoSlot = static_cast<size_t>(-1);
constexpr uint32_t kNoIndex = static_cast<uint32_t>(-1);
constexpr int kMaxFixedSteps = 8;
constexpr int kFixedList = 0, kUpdateList = 1, kLateList = 2;
constexpr uint32_t kListCallback[3] = {Component::kFixedUpdate, Component::kUpdate, Component::kLateUpdate};

void CollectComponents(GameObject& obj, std::vector<Component*>& out) {
    for (auto& c : obj.components()) out.push_back(c.get());
    for (size_t i = 0; i < obj.childCount(); ++i) CollectComponents(obj.child(i), out);
}
}  // namespace

void Engine::Impl::RunList(int list, void (Component::*fn)()) {
    auto& v = callbackLists[list];
    for (size_t i = 0, n = v.size(); i < n; ++i) {
        Component* c = v[i];
        if (c && c->started_ && c->isActiveAndEnabled()) CallLifecycle(*c, fn);
    }
}

void Engine::Impl::Enable(Component& c) {
    c.enabledCalled_ = true;
    startsPending = true;
    if (registries.Add(c))
        for (Backend* b : Backends()) b->Registered(c, c.registeredIn_);
    CallLifecycle(c, &Component::OnEnable);
}

void Engine::Impl::Disable(Component& c) {
    // Leaving first keeps the lists right if OnDisable turns the component back on.
    c.enabledCalled_ = false;
    Unregister(c);
    CallLifecycle(c, &Component::OnDisable);
}

void Engine::Impl::Unregister(Component& c) {
    RegistryKind k = c.registeredIn_;
    if (registries.Remove(c))
        for (Backend* b : Backends()) b->Unregistered(c, k);
}

void Engine::Impl::Announce(Backend& b) {
    auto tell = [&](const auto& list, RegistryKind k) {
        for (auto* c : list) b.Registered(*c, k);
    };
    tell(registries.renderers, RegistryKind::Renderer);
    tell(registries.lights, RegistryKind::Light);
    tell(registries.cameras, RegistryKind::Camera);
    tell(registries.colliders, RegistryKind::Collider);
    tell(registries.rigidbodies, RegistryKind::Rigidbody);
    tell(registries.wheelColliders, RegistryKind::WheelCollider);
    tell(registries.audioSources, RegistryKind::AudioSource);
    tell(registries.networkIdentities, RegistryKind::NetworkIdentity);
    tell(registries.canvases, RegistryKind::Canvas);
    tell(registries.projectors, RegistryKind::Projector);
    tell(registries.lensFlares, RegistryKind::LensFlare);
}

// ---------------------------------------------------------------- physics and drawing

void Engine::Impl::StepPhysics() {
    contacts.clear();
    physics->Step(fixedDt, registries, contacts);
    if (!contacts.empty() || !touching.empty()) DispatchContacts();
}

namespace {

enum class Phase { Enter, Stay, Exit };

ContactPoint Flipped(const ContactPoint& p) {
    return {p.point, -p.normal, p.separation, p.otherCollider, p.thisCollider};
}

// Callbacks go to the collider's object and, when it moves with a body elsewhere, to the
// body's object. As scripts written for this engine expect, a disabled component still hears
// them (it may enable itself in answer); an inactive or destroyed one does not.
void SendContact(Collider& self, Collider& other, Phase phase, bool trigger, const Contact& k, bool selfIsA) {
    static constexpr uint32_t kMask[2][3] = {
        {Component::kCollisionEnter, Component::kCollisionStay, Component::kCollisionExit},
        {Component::kTriggerEnter, Component::kTriggerStay, Component::kTriggerExit}};
    const uint32_t mask = kMask[trigger][static_cast<int>(phase)];
    Ref<Collider> selfRef(self), otherRef(other);
    Collision col;
    if (!trigger) {
        col.collider = otherRef;
        col.rigidbody = other.attachedRigidbody();
        col.relativeVelocity = selfIsA ? k.relativeVelocity : -k.relativeVelocity;
        col.impulse = selfIsA ? k.impulse : -k.impulse;
        col.contacts.reserve(k.points.size());
        for (auto& p : k.points) col.contacts.push_back(selfIsA ? p : Flipped(p));
    }
    GameObject* targets[2] = {&self.object(), nullptr};
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->object() != targets[0])
        targets[1] = &rb->object();
    for (GameObject* o : targets) {
        if (!o) continue;
        Ref<GameObject> guard(*o);
        for (size_t i = 0; guard && i < o->components().size(); ++i) {
            Component* c = o->components()[i].get();
            if (!(c->callbacks() & mask) || c->destroyed() || !o->activeInHierarchy()) continue;
            if (!selfRef || !otherRef) return;
            try {
                if (trigger) {
                    if (phase == Phase::Enter)
                        c->OnTriggerEnter(other);
                    else if (phase == Phase::Stay)
                        c->OnTriggerStay(other);
                    else
                        c->OnTriggerExit(other);
                } else {
                    if (phase == Phase::Enter)
                        c->OnCollisionEnter(col);
                    else if (phase == Phase::Stay)
                        c->OnCollisionStay(col);
                    else
                        c->OnCollisionExit(col);
                }
            } catch (const std::exception& e) {
                Log::Exception(std::string(e.what()) + " (in " + c->object().path() + ")");
            } catch (...) {
                Log::Exception("unknown exception (in " + c->object().path() + ")");
            }
        }
    }
}

bool IsServed(const Collider* c) {
    return c && c->isActiveAndEnabled();
}

}  // namespace

void Engine::Impl::DispatchContacts() {
    using Key = std::pair<const Collider*, const Collider*>;
    auto keyOf = [](const Collider* a, const Collider* b) { return a < b ? Key{a, b} : Key{b, a}; };
    std::map<Key, size_t> before;
    for (size_t i = 0; i < touching.size(); ++i)
        if (touching[i].a && touching[i].b)
            before.emplace(keyOf(touching[i].a.get(), touching[i].b.get()), i);
    std::vector<bool> still(touching.size(), false);
    std::vector<Touch> now;
    std::vector<Phase> phases;
    std::map<Key, size_t> seen;
    auto reported = std::move(contacts);
    contacts.clear();
    for (auto& k : reported) {
        if (k.a == k.b || !IsServed(k.a) || !IsServed(k.b)) continue;
        Key key = keyOf(k.a, k.b);
        if (!seen.emplace(key, now.size()).second) continue;  // reported twice: the first stands
        auto it = before.find(key);
        bool trigger = k.a->isTrigger || k.b->isTrigger;
        phases.push_back(it == before.end() ? Phase::Enter : Phase::Stay);
        if (it != before.end()) {
            still[it->second] = true;
            trigger = touching[it->second].trigger;  // a pair keeps its kind while it lasts
        }
        now.push_back({Ref<Collider>(k.a), Ref<Collider>(k.b), trigger, k});
    }
    auto old = std::move(touching);
    touching = now;
    // Enter and stay in the order the backend reported the pairs, then exits in first-seen order.
    for (size_t i = 0; i < now.size(); ++i) {
        Touch& t = now[i];
        if (t.a && t.b) SendContact(*t.a, *t.b, phases[i], t.trigger, t.last, true);
        if (t.a && t.b) SendContact(*t.b, *t.a, phases[i], t.trigger, t.last, false);
    }
    for (size_t i = 0; i < old.size(); ++i) {
        if (still[i]) continue;
        Touch& t = old[i];
        // A pair that ended because one side left the world ends quietly.
        if (!IsServed(t.a.get()) || !IsServed(t.b.get())) continue;
        SendContact(*t.a, *t.b, Phase::Exit, t.trigger, t.last, true);
        if (t.a && t.b) SendContact(*t.b, *t.a, Phase::Exit, t.trigger, t.last, false);
    }
    std::erase_if(touching, [](const Touch& t) { return !t.a || !t.b; });
}

void Engine::Impl::DispatchInput() {
    if (!inputDispatch) return;
    auto dispatch = inputDispatch;  // a handler may set another
    try {
        dispatch();
    } catch (const std::exception& e) {
        Log::Exception(std::string(e.what()) + " (in the input dispatch)");
    }
}

void Engine::Impl::Draw() {
    if (!render->WantsFrames()) return;
    renderFront.Draw(registries, *render, frame);
}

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

    DispatchInput();
    net->Receive(registries);
    RunStarts();

    fixedAcc += dt;
    int steps = 0;
    if (fixedAcc + 1e-9 >= fixedDt) physics->Interpolate(1);
    while (fixedAcc + 1e-9 >= fixedDt && steps < kMaxFixedSteps) {
        fixedAcc -= fixedDt;
        fixedTime += fixedDt;
        ++steps;
        RunList(kFixedList, &Component::FixedUpdate);
        StepPhysics();
    }
    if (steps == kMaxFixedSteps) fixedAcc = std::min(fixedAcc, static_cast<double>(fixedDt));
    if (fixedDt > 0) physics->Interpolate(static_cast<float>(std::clamp(fixedAcc / fixedDt, 0.0, 1.0)));

    // The focused field takes this frame's typing before anyone reads it.
    EditFocusedInputField();
    RunList(kUpdateList, &Component::Update);
    RunTimers();
    ProcessAsync();
    ResumeRoutines(false);
    RunList(kLateList, &Component::LateUpdate);
    net->Send(registries);
    Draw();
    if (renderHook) renderHook();
    audio->Mix(registries, udt);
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
    // Only those not yet started are visited, in attach order, as the full list would be.
    for (size_t i = 0; i < unstarted.size(); ++i) {
        Component* c = unstarted[i];
        if (c && c->awoken_ && !c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            CallLifecycle(*c, &Component::Start);
        }
    }
    CompactUnstarted();
}

void Engine::Impl::CompactUnstarted() {
    uint32_t k = 0;
    for (size_t r = 0; r < unstarted.size(); ++r) {
        Component* c = unstarted[r];
        if (!c) continue;
        if (c->started_) {
            c->unstartedSlot_ = kNoIndex;
            continue;
        }
        c->unstartedSlot_ = k;
        unstarted[k++] = c;
    }
    unstarted.resize(k);
}

void Engine::Impl::RunTimers() {
    for (size_t i = 0; i < timers.size(); ++i) {
        int guard = 0;
        while (!timers[i].cancelled && time + 1e-9 >= timers[i].next && guard++ < 100) {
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
        l.op->progress = l.frames >= n ? 0.9f : 0.9f * static_cast<float>(l.frames) / static_cast<float>(n);
        if (l.frames >= n && l.op->allowActivation) l.activating = true;
    }
    for (size_t i = 0; i < pendingOps.size(); ++i) {
        if (pendingOps[i].readyFrame > frame) continue;
        auto p = pendingOps[i];
        pendingOps[i].op = nullptr;
        if (p.finish) p.finish();
        p.op->progress = 1.0f;
        p.op->done = true;
    }
    std::erase_if(pendingOps, [](const Pending& p) { return !p.op; });
}

// ---------------------------------------------------------------- destruction and scene changes

namespace {
// A label that is gone is never drawn again: its laid-out text goes with it.
void LetGoOfCaches(const Component& c) {
    if (auto* t = dynamic_cast<const Text*>(&c)) TextSystem::Get().Forget(static_cast<const Graphic*>(t));
}
}  // namespace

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
                Disable(*c);
            }
            if (c->awoken_ && !c->destroyCalled_) {
                c->destroyCalled_ = true;
                CallLifecycle(*c, &Component::OnDestroy);
            }
            c->life_->alive = false;
            LetGoOfCaches(*c);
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
    renderFront.Invalidate();  // the last layout may name what goes now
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
            Disable(*c);
        }
    for (auto& r : refs)
        if (Component* c = r.get(); c && c->awoken_ && !c->destroyCalled_) {
            c->destroyCalled_ = true;
            CallLifecycle(*c, &Component::OnDestroy);
        }
    for (auto& r : refs)
        if (Component* c = r.get()) {
            c->life_->alive = false;
            LetGoOfCaches(*c);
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
        GameObject* last = s.roots_.back().get();
        TearDown(*last);
        if (!s.roots_.empty() && s.roots_.back().get() == last) s.roots_.pop_back();  // never loop forever
    }
    s.loaded_ = false;
}

void Engine::Impl::BuildScene(const std::string& name, LoadSceneMode mode) {
    auto& reg = detail::SceneBuilders();
    auto it = reg.find(name);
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
        // A scene starts with the default sky, light and fog; it sets its own as it builds.
        RenderSettings::Reset();
    }
    scenes.push_back(std::make_unique<Scene>(name));
    Scene* s = scenes.back().get();
    if (!active) active = s;
    try {
        build(*s);
    } catch (const std::exception& e) {
        Log::Exception("Scene '" + name + "' failed to build: " + e.what());
    }
    s->loaded_ = true;
    for (size_t i = 0; i < s->roots_.size(); ++i) Awaken(*s->roots_[i]);
}

void Engine::Impl::ProcessSceneChanges() {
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
            if (u.op) {
                u.op->progress = 1;
                u.op->done = true;
            }
        }
        std::vector<SceneLoad> ready;
        std::vector<SceneLoad> waiting;
        for (auto& l : sceneLoads) (l.op && !l.activating ? waiting : ready).push_back(std::move(l));
        sceneLoads = std::move(waiting);
        if (ready.empty()) break;
        for (auto& l : ready) {
            BuildScene(l.name, l.mode);
            if (l.op) {
                l.op->progress = 1.0f;
                l.op->done = true;
            }
        }
        ProcessDestruction();
    }
}

void Engine::Impl::TearDownAll() {
    sceneLoads.clear();
    while (!scenes.empty()) {
        UnloadScene(*scenes.back());
        scenes.pop_back();
    }
    active = nullptr;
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
    CompactUnstarted();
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
            Enable(*c);
        }
    }
    for (size_t i = 0; guard && i < obj.children_.size(); ++i) Awaken(*obj.children_[i]);
}

void Engine::Impl::Deactivate(GameObject& obj) {
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        StopRoutinesOf(*c);  // hiding an object ends its routines, as scene designers expect
        if (c->enabledCalled_) {
            Disable(*c);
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
    c.unstartedSlot_ = static_cast<uint32_t>(unstarted.size());
    unstarted.push_back(&c);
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
        Enable(c);
    }
}

void Engine::Impl::OnDeleted(Component& c) {
    if (c.slot_ == kNoSlot) return;
    renderFront.Invalidate();
    if (c.slot_ < components.size() && components[c.slot_] == &c) {
        components[c.slot_] = nullptr;
        needsPurge = true;
    }
    if (uint32_t i = c.unstartedSlot_; i != kNoIndex && i < unstarted.size() && unstarted[i] == &c)
        unstarted[i] = nullptr;
    for (int l = 0; l < 3; ++l) {
        uint32_t i = c.callbackSlot_[l];
        if (i != kNoIndex && i < callbackLists[l].size() && callbackLists[l][i] == &c)
            callbackLists[l][i] = nullptr;
    }
    // Freed without being disabled (a tree that never went live): the backends must not keep it.
    Unregister(c);
}

void Engine::Impl::OnActiveChanged(GameObject& obj, bool was) {
    if (!detail::IsLive(obj)) return;
    bool now = obj.activeInHierarchy();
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
            Enable(c);
        }
    } else if (c.enabledCalled_) {
        Disable(c);
    }
}

void Engine::Impl::OnQueueDestroy(GameObject& obj, float delay) {
    if (obj.pendingDestroy_ || !obj.lifeToken()->alive) return;
    if (delay <= 0) obj.pendingDestroy_ = true;
    doomedObjects.push_back({Ref<GameObject>(obj), delay > 0 ? time + delay : time});
}

void Engine::Impl::OnQueueDestroy(Component& c) {
    if (c.pendingDestroy_ || !c.lifeToken()->alive) return;
    c.pendingDestroy_ = true;
    doomedComponents.push_back(Ref<Component>(c));
}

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
