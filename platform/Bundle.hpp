#pragma once
// Bundles: files that carry scenes the game does not ship with (the downloadable city map).
//
// A bundle file starts with the line "KAVREL-BUNDLE 1" followed by a JSON manifest
// {"name": "...", "scenes": ["..."]}. The scenes' builders are known to the game by name
// (content registers them with RegisterBundleScene); opening the bundle makes them loadable
// through SceneManager, closing it takes them away again and unloads their objects.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Routine.hpp"
#include "platform/Scene.hpp"

namespace kavrel {

class AssetBundle {
  public:
    const std::string& name() const { return name_; }
    const std::vector<std::string>& GetAllScenePaths() const { return scenes_; }
    // Closes the bundle; with unloadAllLoadedObjects its scenes are unloaded as well.
    void Unload(bool unloadAllLoadedObjects);
    bool isOpen() const { return open_; }

    // Reads the file on a later frame. The request's bundle() is null when the file is
    // missing or is not a bundle; error() then says why.
    class CreateRequest : public AsyncOperation {
      public:
        CreateRequest() = default;
        explicit CreateRequest(std::shared_ptr<AsyncState> s) : AsyncOperation(std::move(s)) {}
        std::shared_ptr<AssetBundle> bundle() const;
    };
    static CreateRequest LoadFromFileAsync(std::string path);

    static void RegisterBundleScene(std::string sceneName, SceneBuilder builder);
    // Writes a bundle file naming those scenes (tools and tests).
    static bool WriteBundleFile(const std::string& path, const std::string& name,
                                const std::vector<std::string>& scenes);

  private:
    std::string name_;
    std::vector<std::string> scenes_;
    bool open_ = false;
};

}  // namespace kavrel
