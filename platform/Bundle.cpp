/*
 * Opens bundle files and makes the scenes they name loadable through SceneManager. The builders
 * come from a process-wide table that RegisterBundleScene fills, so a scene has to be registered
 * there before a bundle naming it is read. LoadFromFileAsync puts the outcome, a bundle or an
 * error text, in a shared BundleState that the returned request reads. Unload takes the scene
 * names out of SceneManager again.
 */
#include "platform/Bundle.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Json.hpp"
#include "platform/Log.hpp"
#include "platform/detail/EngineImpl.hpp"

namespace kavrel {

namespace {
constexpr std::string_view kMagic = "KAVREL-BUNDLE 1";

// A function-local static, so a registration made while other globals are still being constructed
// finds a ready map.
std::map<std::string, SceneBuilder, std::less<>>& BundleScenes() {
    static std::map<std::string, SceneBuilder, std::less<>> m;
    return m;
}

struct BundleState : AsyncState {
    std::shared_ptr<AssetBundle> bundle;
};
}  // namespace

// Null before the operation is done and also after a failed load, as each error path leaves the
// pointer unset.
std::shared_ptr<AssetBundle> AssetBundle::CreateRequest::bundle() const {
    auto* s = dynamic_cast<BundleState*>(state().get());
    return s && s->done ? s->bundle : nullptr;
}

void AssetBundle::RegisterBundleScene(std::string sceneName, SceneBuilder builder) {
    BundleScenes()[std::move(sceneName)] = std::move(builder);
}

bool AssetBundle::WriteBundleFile(const std::string& path, const std::string& name,
                                  const std::vector<std::string>& scenes) {
    std::error_code ec;
    // The result is not tested here: a directory that could not be made shows up as the failed
    // open below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Whatever stands at `path` stays untouched until the rename; the inner block closes the
    // stream before that.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        Json manifest = {{"name", name}, {"scenes", scenes}};
        out << kMagic << "\n" << manifest.dump() << "\n";
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // A second call must not withdraw a name that another bundle has registered since.
    if (!open_) return;
    open_ = false;
    for (auto& s : scenes_) {
        if (unloadAllLoadedObjects && SceneManager::GetScene(s)) SceneManager::UnloadSceneAsync(s);
        SceneManager::Unregister(s);
    }
}

AssetBundle::CreateRequest AssetBundle::LoadFromFileAsync(std::string path) {
    auto st = std::make_shared<BundleState>();
    auto open = [path](BundleState& s) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            s.error = "cannot open " + path;
            return;
        }
        std::string first;
        std::getline(in, first);
        // The match is exact, so a first line ending in "\r\n" is refused too.
        if (first != kMagic) {
            s.error = "not a bundle: " + path;
            return;
        }
        std::stringstream rest;
        rest << in.rdbuf();
        // The `false` turns a syntax error into a discarded value instead of an exception.
        Json manifest = Json::parse(rest.str(), nullptr, false);
        // A name that is not text counts as damage too: reading it would throw out of the frame.
        if (manifest.is_discarded() || !manifest.contains("scenes") || !manifest["scenes"].is_array() ||
            (manifest.contains("name") && !manifest["name"].is_string())) {
            s.error = "damaged bundle manifest: " + path;
            return;
        }
        auto b = std::make_shared<AssetBundle>();
        b->name_ = manifest.value("name", std::filesystem::path(path).filename().string());
        for (auto& sc : manifest["scenes"]) {
            if (!sc.is_string()) continue;
            std::string n = sc.get<std::string>();
            auto it = BundleScenes().find(n);
            if (it == BundleScenes().end()) {
                s.error = "bundle scene unknown to this game: " + n;
                return;
            }
            b->scenes_.push_back(n);
        }
        if (b->scenes_.empty()) {
            s.error = "bundle has no scenes: " + path;
            return;
        }
        // Registration waits until each name is known: a bundle listing one known and one unknown
        // scene registers neither.
        for (auto& n : b->scenes_) SceneManager::Register(n, BundleScenes().find(n)->second);
        b->open_ = true;
        s.bundle = b;
    };
    auto* impl = detail::CurrentImpl();
    // Without an engine no frame would ever run the read, so it happens here and the request
    // returns finished.
    if (!impl) {
        open(*st);
        st->done = true;
        st->progress = 1;
        return CreateRequest(st);
    }
    st->progress = 0.5f;
    std::weak_ptr<BundleState> weak = st;
    impl->pendingOps.push_back({st,
                                [weak, open] {
                                    if (auto s = weak.lock()) open(*s);
                                },
                                impl->frame + 2});
    return CreateRequest(st);
}

}  // namespace kavrel
