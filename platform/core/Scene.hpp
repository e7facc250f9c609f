#pragma once
// Scenes: named builders that fill a Scene with objects, loaded at once, asynchronously with
// held activation, or additively. One scene is active; a hidden persistent scene keeps the
// objects marked DontDestroyOnLoad.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class Scene {
  public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    Scene(const Scene&) = delete;
    ~Scene();

    const std::string& name() const { return name_; }
    GameObject& add(std::string name);  // new root object
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // "Root/Child/..." from a root of this scene, or null.
    GameObject* find(std::string_view path) const;
    // First object of that name at any depth, or null.
    GameObject* findDeep(std::string_view name, bool includeInactive = true) const;
    template <class T>
    std::vector<T*> findAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& r : roots_) r->getAllInChildren<T>(out, includeInactive);
        return out;
    }
    bool isLoaded() const { return loaded_; }

  private:
    friend class Engine;
    friend class GameObject;
    friend class SceneManager;
    friend class Resources;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    bool loaded_ = false;
};

enum class LoadSceneMode { Single, Additive };

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
  public:
    static void Register(std::string name, SceneBuilder builder);
    static bool IsRegistered(std::string_view name);
    static void Unregister(std::string_view name);  // scenes that came from a closed bundle
    // Takes effect at the end of this frame. An unknown name logs an error and changes nothing.
    static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Progress climbs over a few frames to 0.9, holds there while activation is not allowed,
    // then the scene is built and the operation is done (progress 1).
    static AsyncOperation LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static AsyncOperation UnloadSceneAsync(std::string_view name);
    static Scene* GetActiveScene();
    static std::string ActiveSceneName();  // "" before any scene is loaded
    static Scene* GetScene(std::string_view name);
    static std::vector<Scene*> LoadedScenes();  // active first, then additive, then the persistent one
    // Moves a root object (and its subtree) out of the scene so scene changes keep it.
    static void DontDestroyOnLoad(GameObject& obj);
    static Scene& PersistentScene();
};

// Searches every loaded scene, the persistent one included.
GameObject* FindObject(std::string_view name, bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (Scene* s : SceneManager::LoadedScenes())
        for (auto& r : s->roots()) r->getAllInChildren<T>(out, includeInactive);
    return out;
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    for (Scene* s : SceneManager::LoadedScenes())
        for (auto& r : s->roots())
            if (T* p = r->getInChildren<T>(includeInactive)) return p;
    return nullptr;
}

}  // namespace kavrel
