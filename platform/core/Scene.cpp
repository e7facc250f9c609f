#include "platform/core/Scene.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/detail/EngineImpl.hpp"
#include "platform/core/detail/EngineInternal.hpp"

namespace kavrel {

std::map<std::string, SceneBuilder, std::less<>>& detail::SceneBuilders() {
    static std::map<std::string, SceneBuilder, std::less<>> builders;
    return builders;
}

namespace {
Engine::Impl* I() {
    return detail::CurrentImpl();
}
}  // namespace

// ---------------------------------------------------------------- Scene

Scene::~Scene() = default;

GameObject& Scene::add(std::string name) {
    auto obj = std::make_unique<GameObject>(std::move(name));
    obj->scene_ = this;
    GameObject& ref = *obj;
    roots_.push_back(std::move(obj));
    if (loaded_) detail::SubtreeBecameLive(ref);
    return ref;
}

GameObject* Scene::find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name() != first || r->destroyed()) continue;
        if (slash == std::string_view::npos) return r.get();
        if (GameObject* f = r->find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

GameObject* Scene::findDeep(std::string_view name, bool includeInactive) const {
    for (auto& r : roots_) {
        if (r->destroyed() || (!includeInactive && !r->activeSelf())) continue;
        if (r->name() == name) return r.get();
        if (GameObject* f = r->findDeep(name, includeInactive)) return f;
    }
    return nullptr;
}

// ---------------------------------------------------------------- SceneManager

void SceneManager::Register(std::string name, SceneBuilder builder) {
    detail::SceneBuilders()[std::move(name)] = std::move(builder);
}

bool SceneManager::IsRegistered(std::string_view name) {
    auto& b = detail::SceneBuilders();
    return b.find(name) != b.end();
}

void SceneManager::Unregister(std::string_view name) {
    auto& b = detail::SceneBuilders();
    if (auto it = b.find(name); it != b.end()) b.erase(it);
}

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto* impl = I();
    if (!impl) return;
    if (!IsRegistered(name)) {
        Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered");
        return;
    }
    impl->sceneLoads.push_back({std::string(name), mode, nullptr, 0, false});
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto* impl = I();
    auto op = std::make_shared<AsyncState>();
    if (!impl || !IsRegistered(name)) {
        Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered");
        op->error = "unknown scene";
        op->done = true;
        op->progress = 1;
        return AsyncOperation(op);
    }
    impl->sceneLoads.push_back({std::string(name), mode, op, 0, false});
    return AsyncOperation(op);
}

AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncState>();
    if (auto* impl = I())
        impl->sceneUnloads.push_back({std::string(name), op});
    else
        op->done = true;
    return AsyncOperation(op);
}

Scene* SceneManager::GetActiveScene() {
    return I() ? I()->active : nullptr;
}

std::string SceneManager::ActiveSceneName() {
    Scene* s = GetActiveScene();
    return s ? s->name() : std::string();
}

Scene* SceneManager::GetScene(std::string_view name) {
    for (Scene* s : LoadedScenes())
        if (s->name() == name) return s;
    return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
    std::vector<Scene*> out;
    auto* impl = I();
    if (!impl) return out;
    if (impl->active) out.push_back(impl->active);
    for (auto& s : impl->scenes)
        if (s.get() != impl->active) out.push_back(s.get());
    if (impl->persistent) out.push_back(impl->persistent.get());
    return out;
}

void SceneManager::DontDestroyOnLoad(GameObject& obj) {
    auto* impl = I();
    if (!impl) return;
    if (obj.parent_) {
        Log::Warning("DontDestroyOnLoad only works for root objects: " + obj.path());
        return;
    }
    Scene* from = obj.scene_;
    Scene* to = impl->persistent.get();
    if (!from || from == to) return;
    for (auto it = from->roots_.begin(); it != from->roots_.end(); ++it)
        if (it->get() == &obj) {
            auto owned = std::move(*it);
            from->roots_.erase(it);
            owned->scene_ = to;
            to->roots_.push_back(std::move(owned));
            return;
        }
}

Scene& SceneManager::PersistentScene() {
    return *Engine::Get().impl().persistent;
}

GameObject* FindObject(std::string_view name, bool includeInactive) {
    for (Scene* s : SceneManager::LoadedScenes())
        if (GameObject* g = s->findDeep(name, includeInactive)) return g;
    return nullptr;
}

}  // namespace kavrel
