#include "platform/core/Resources.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/detail/EngineImpl.hpp"
#include "platform/core/detail/EngineInternal.hpp"

namespace kavrel {

std::map<std::string, std::shared_ptr<Asset>, std::less<>>& detail::AssetRegistry() {
    static std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets;
    return assets;
}

namespace {
struct ResourceState : AsyncState {
    std::shared_ptr<Asset> asset;
};

std::string LastPart(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}
}  // namespace

std::shared_ptr<Asset> ResourceRequest::asset() const {
    auto* s = dynamic_cast<ResourceState*>(state().get());
    return s && s->done ? s->asset : nullptr;
}

void Resources::Register(std::string path, std::shared_ptr<Asset> asset) {
    if (asset && asset->name.empty()) asset->name = LastPart(path);
    detail::AssetRegistry()[std::move(path)] = std::move(asset);
}

std::shared_ptr<Prefab> Resources::RegisterPrefab(std::string path, std::function<void(GameObject&)> build) {
    auto p = std::make_shared<Prefab>();
    p->name = LastPart(path);
    p->build = std::move(build);
    Register(std::move(path), p);
    return p;
}

bool Resources::Exists(std::string_view path) {
    auto& a = detail::AssetRegistry();
    return a.find(path) != a.end();
}

std::vector<std::string> Resources::PathsUnder(std::string_view folder) {
    std::vector<std::string> out;
    for (auto& [path, asset] : detail::AssetRegistry())
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) out.push_back(path);
    return out;
}

std::shared_ptr<Asset> Resources::LoadAsset(std::string_view path) {
    auto& a = detail::AssetRegistry();
    auto it = a.find(path);
    return it == a.end() ? nullptr : it->second;
}

ResourceRequest Resources::LoadAsync(std::string_view path) {
    auto st = std::make_shared<ResourceState>();
    auto* impl = detail::CurrentImpl();
    std::string p(path);
    if (!impl) {
        st->asset = LoadAsset(p);
        st->done = true;
        st->progress = 1;
        return ResourceRequest(st);
    }
    std::weak_ptr<ResourceState> weak = st;
    impl->pendingOps.push_back({st,
                                [weak, p] {
                                    if (auto s = weak.lock()) s->asset = LoadAsset(p);
                                },
                                impl->frame + 1});
    return ResourceRequest(st);
}

namespace {
// Builds the copy detached, places it, then attaches it so Awake sees its final pose.
GameObject& InstantiateAt(const Prefab& prefab, GameObject* parent, const Vector3* pos,
                          const Quaternion* rot) {
    auto root = std::make_unique<GameObject>(prefab.name + "(Clone)");
    GameObject& ref = *root;
    try {
        if (prefab.build) prefab.build(ref);
    } catch (const std::exception& e) {
        Log::Exception("Prefab '" + prefab.name + "' failed to build: " + e.what());
    }
    Scene* s = nullptr;
    if (!parent) {
        s = SceneManager::GetActiveScene();
        if (!s && Engine::Exists()) s = &SceneManager::PersistentScene();
    }
    // Place it where it will live before anything wakes up.
    if (pos || rot) {
        Quaternion parentRot = parent ? parent->transform().rotation() : Quaternion::identity();
        if (pos)
            ref.transform().setLocalPosition(parent ? parent->transform().InverseTransformPoint(*pos) : *pos);
        if (rot) ref.transform().setLocalRotation(parent ? parentRot.inverse() * *rot : *rot);
    }
    return Resources::Attach(std::move(root), parent, s);
}
}  // namespace

GameObject& Resources::Attach(std::unique_ptr<GameObject> root, GameObject* parent, Scene* s) {
    GameObject& ref = *root;
    if (parent) {
        parent->adopt(std::move(root));
        return ref;
    }
    if (!s) {
        Log::Error("Instantiate without a running engine: " + ref.name());
        static std::vector<std::unique_ptr<GameObject>> orphans;  // keep the reference valid
        orphans.push_back(std::move(root));
        return ref;
    }
    root->scene_ = s;
    s->roots_.push_back(std::move(root));
    if (s->loaded_) detail::SubtreeBecameLive(ref);
    return ref;
}

GameObject& Resources::Instantiate(const Prefab& prefab, GameObject* parent) {
    return InstantiateAt(prefab, parent, nullptr, nullptr);
}

GameObject& Resources::Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation,
                                   GameObject* parent) {
    return InstantiateAt(prefab, parent, &position, &rotation);
}

AsyncOperation Resources::UnloadUnusedAssets() {
    auto st = std::make_shared<AsyncState>();
    auto* impl = detail::CurrentImpl();
    if (!impl) {
        st->done = true;
        return AsyncOperation(st);
    }
    impl->pendingOps.push_back({st, nullptr, impl->frame + 1});
    return AsyncOperation(st);
}

}  // namespace kavrel
