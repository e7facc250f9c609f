#pragma once
// Resources by path ("GarageCars/3", "Poosteh/Poosteh3", "CarsLogo/0"): prefabs and assets
// that content registers at start-up, loaded synchronously or asynchronously.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class Scene;

class Asset {
  public:
    virtual ~Asset() = default;
    std::string name;
};

// A recipe for an object tree; Instantiate runs it to make a fresh copy.
class Prefab : public Asset {
  public:
    std::function<void(GameObject& root)> build;
};

class ResourceRequest : public AsyncOperation {
  public:
    ResourceRequest() = default;
    explicit ResourceRequest(std::shared_ptr<AsyncState> s) : AsyncOperation(std::move(s)) {}
    std::shared_ptr<Asset> asset() const;  // null until done, or when the path is unknown
};

class Resources {
  public:
    static void Register(std::string path, std::shared_ptr<Asset> asset);
    static std::shared_ptr<Prefab> RegisterPrefab(std::string path, std::function<void(GameObject&)> build);
    static bool Exists(std::string_view path);
    static std::vector<std::string> PathsUnder(std::string_view folder);  // "GarageCars/" -> sorted paths

    static std::shared_ptr<Asset> LoadAsset(std::string_view path);  // null when unknown
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(LoadAsset(path));
    }
    // Done on a later frame, as a real background load would be.
    static ResourceRequest LoadAsync(std::string_view path);

    // A fresh copy named "<prefab name>(Clone)", live at once: Awake/OnEnable have run when it
    // returns. Without a parent it becomes a root of the active scene.
    static GameObject& Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
    static GameObject& Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation,
                                   GameObject* parent = nullptr);

    // Drops cached assets nothing else holds. Done on a later frame.
    static AsyncOperation UnloadUnusedAssets();

    // Hands a detached object tree to a parent, or to scene `s` as a root; wakes it if live.
    static GameObject& Attach(std::unique_ptr<GameObject> root, GameObject* parent, Scene* s);
};

}  // namespace kavrel
