#pragma once
// Bundles: files that carry scenes the game does not ship with (the downloadable city map).
//
// A bundle file starts with the line "KAVREL-BUNDLE 1" and a JSON manifest on the next line,
//   {"name": "map1v8", "scenes": [...], "files": [{"path": "scenes/map1v8.json", "size": 2048}]}
// followed by the bytes of the listed files, back to back in their order and nothing after.
// Each entry of "scenes" is one of
//   "map1v8"                                            a scene whose builder the game knows
//                                                       (content registers it with RegisterBundleScene)
//   {"name": "map1v8", "scene": {...}}                  the scene file itself (SceneFile.hpp)
//   {"name": "map1v8", "file": "scenes/map1v8.json"}    a scene file the bundle carries
// The first bundles have no "files" and may spread the manifest over several lines; they still
// open where no signature is asked for.
//
// A signed bundle ("KAVREL-BUNDLE 2") has a third line, "sig " and the base64 Ed25519
// signature of the manifest line's bytes, and its manifest gives each file's "sha256" and the
// bundle's "version". Opened with a public key, a bundle must be signed by it and every file
// must have its listed size and checksum, so nobody between the studio and the player (a
// mirror, a proxy) can get content into the game. Paths inside a bundle are relative and '/'-separated,
// without "." or ".." parts, so a bundle can only ever name its own files.
//
// Opening reads and checks every carried scene; any fault keeps the whole bundle closed. An
// open bundle makes its scenes loadable through SceneManager, closing it takes them away again
// and unloads their objects. A carried scene never replaces a scene the game already has.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.hpp"
#include "platform/core/Routine.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

class SceneFile;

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
    // With a public key (base64), only a bundle signed by that key opens.
    static CreateRequest LoadFromFileAsync(std::string path, std::string publicKey = "");
    // Empty when the file is a whole bundle signed by that key, every file of it at its listed
    // size and checksum; else why. Reads nothing into the engine, so any thread may call it.
    static std::string Verify(const std::string& path, std::string_view publicKey);

    static void RegisterBundleScene(std::string sceneName, SceneBuilder builder);
    // How a carried scene of that name is built from its file (a city wraps it in its loading
    // screen and map checks); without one, the file's objects are built as they stand.
    using CarriedSceneBuilder = std::function<void(Scene&, const SceneFile&)>;
    static void RegisterCarriedScene(std::string sceneName, CarriedSceneBuilder builder);
    // Writes a bundle file naming those scenes (tools and tests).
    static bool WriteBundleFile(const std::string& path, const std::string& name,
                                const std::vector<std::string>& scenes);

    // One file carried inside a bundle, under its path there ("scenes/map1v8.json").
    struct File {
        std::string path;
        std::string bytes;
    };
    // Writes a bundle whose "scenes" entries are given as they stand in the manifest, with the
    // files it carries. Refuses a path that is not a bundle path.
    static bool WriteSceneBundle(const std::string& path, const std::string& name, const Json& scenes,
                                 const std::vector<File>& files = {});
    // Writes a signed bundle with its files' sizes and checksums (the packing tool). False
    // with the reason in `error`.
    static bool WriteSignedBundle(const std::string& path, const std::string& name, int version,
                                  const Json& scenes, const std::vector<File>& files,
                                  const std::string& privateKeyPem, std::string& error);
    // Relative, '/'-separated, no empty, "." or ".." parts, no '\\', ':' or control characters.
    static bool IsBundlePath(std::string_view path);

  private:
    std::string name_;
    std::vector<std::string> scenes_;
    bool open_ = false;
};

}  // namespace kavrel
