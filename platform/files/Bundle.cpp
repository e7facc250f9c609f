#include "platform/files/Bundle.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/core/detail/EngineImpl.hpp"
#include "platform/files/Signing.hpp"

namespace kavrel {

namespace {
constexpr std::string_view kMagic = "KAVREL-BUNDLE 1";
constexpr std::string_view kSignedMagic = "KAVREL-BUNDLE 2";
constexpr std::string_view kSignaturePrefix = "sig ";

std::map<std::string, AssetBundle::CarriedSceneBuilder, std::less<>>& CarriedScenes() {
    static std::map<std::string, AssetBundle::CarriedSceneBuilder, std::less<>> m;
    return m;
}

std::map<std::string, SceneBuilder, std::less<>>& BundleScenes() {
    static std::map<std::string, SceneBuilder, std::less<>> m;
    return m;
}

struct BundleState : AsyncState {
    std::shared_ptr<AssetBundle> bundle;
};
}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::CreateRequest::bundle() const {
    auto* s = dynamic_cast<BundleState*>(state().get());
    return s && s->done ? s->bundle : nullptr;
}

void AssetBundle::RegisterBundleScene(std::string sceneName, SceneBuilder builder) {
    BundleScenes()[std::move(sceneName)] = std::move(builder);
}

void AssetBundle::RegisterCarriedScene(std::string sceneName, CarriedSceneBuilder builder) {
    CarriedScenes()[std::move(sceneName)] = std::move(builder);
}

namespace {

bool WriteAtomically(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << bytes;
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

bool AssetBundle::WriteBundleFile(const std::string& path, const std::string& name,
                                  const std::vector<std::string>& scenes) {
    Json manifest = {{"name", name}, {"scenes", scenes}};
    return WriteAtomically(path, std::string(kMagic) + "\n" + manifest.dump() + "\n");
}

bool AssetBundle::WriteSceneBundle(const std::string& path, const std::string& name, const Json& scenes,
                                   const std::vector<File>& files) {
    Json list = Json::array();
    std::string data;
    for (const File& f : files) {
        if (!IsBundlePath(f.path)) {
            Log::Error("Bundle " + path + " not written: '" + f.path + "' is not a path inside a bundle");
            return false;
        }
        list.push_back({{"path", f.path}, {"size", f.bytes.size()}});
        data += f.bytes;
    }
    Json manifest = {{"name", name}, {"scenes", scenes}, {"files", std::move(list)}};
    return WriteAtomically(path, std::string(kMagic) + "\n" + manifest.dump() + "\n" + data);
}

bool AssetBundle::WriteSignedBundle(const std::string& path, const std::string& name, int version,
                                    const Json& scenes, const std::vector<File>& files,
                                    const std::string& privateKeyPem, std::string& error) {
    Json list = Json::array();
    std::string data;
    for (const File& f : files) {
        if (!IsBundlePath(f.path)) {
            error = "'" + f.path + "' is not a path inside a bundle";
            return false;
        }
        list.push_back({{"path", f.path}, {"size", f.bytes.size()}, {"sha256", signing::Sha256Hex(f.bytes)}});
        data += f.bytes;
    }
    Json manifest = {{"name", name}, {"version", version}, {"scenes", scenes}, {"files", std::move(list)}};
    std::string line = manifest.dump();
    std::string signature = signing::Sign(privateKeyPem, line, error);
    if (signature.empty()) return false;
    if (!WriteAtomically(path, std::string(kSignedMagic) + "\n" + line + "\n" +
                                   std::string(kSignaturePrefix) + signature + "\n" + data)) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool AssetBundle::IsBundlePath(std::string_view path) {
    if (path.empty() || path.size() > 1024 || path.front() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!open_) return;
    open_ = false;
    for (auto& s : scenes_) {
        if (unloadAllLoadedObjects && SceneManager::GetScene(s)) SceneManager::UnloadSceneAsync(s);
        SceneManager::Unregister(s);
    }
}

namespace {

// What one bundle file holds, read and checked before anything of it is registered.
struct BundleContents {
    std::string name;
    std::vector<std::pair<std::string, SceneBuilder>> scenes;
};

class BundleReader {
  public:
    explicit BundleReader(std::string path, std::string publicKey = "")
        : path_(std::move(path)), publicKey_(std::move(publicKey)) {}

    // False with every fault in errors().
    bool Read(BundleContents& out) {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        if (!in) return fail("cannot open " + path_);
        std::string text(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
        in.seekg(0);
        if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
            return fail("cannot read " + path_);
        size_t eol = text.find('\n');
        std::string_view magic = std::string_view(text).substr(0, eol);
        if (magic != kMagic && magic != kSignedMagic) return fail("not a bundle: " + path_);
        // Views into the one copy of the file.
        std::string_view rest =
            eol == std::string::npos ? std::string_view() : std::string_view(text).substr(eol + 1);
        Json manifest;
        std::string_view data;
        if (magic == kSignedMagic) {
            size_t end = rest.find('\n');
            if (end == std::string::npos) return fail("damaged bundle manifest: " + path_);
            std::string line(rest.substr(0, end));
            size_t sigEnd = rest.find('\n', end + 1);
            std::string_view sigLine = rest.substr(end + 1, sigEnd - end - 1);
            if (sigEnd == std::string::npos || sigLine.substr(0, kSignaturePrefix.size()) != kSignaturePrefix)
                return fail(path_ + ": the signature line is missing");
            if (!publicKey_.empty() &&
                !signing::Verify(publicKey_, line, sigLine.substr(kSignaturePrefix.size())))
                return fail(path_ + ": the signature does not match the studio's key");
            signed_ = true;
            manifest = Json::parse(line, nullptr, false);
            data = rest.substr(sigEnd + 1);
            if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("files"))
                return fail("damaged bundle manifest: " + path_);
        } else {
            if (!publicKey_.empty()) return fail(path_ + ": the bundle is not signed");
            // A manifest with files is one line; the first bundles may spread theirs over several.
            size_t end = rest.find('\n');
            manifest = Json::parse(rest.substr(0, end), nullptr, false);
            if (!manifest.is_discarded() && manifest.is_object() && manifest.contains("files"))
                data = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            else
                manifest = Json::parse(rest, nullptr, false);
        }
        if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("scenes") ||
            !manifest["scenes"].is_array())
            return fail("damaged bundle manifest: " + path_);

        auto name = manifest.find("name");
        out.name = name != manifest.end() && name->is_string()
                       ? name->get<std::string>()
                       : std::filesystem::path(path_).filename().string();
        if (!Files(manifest, data)) return false;
        if (verifyOnly) return true;
        std::set<std::string> names;
        const Json& scenes = manifest["scenes"];
        for (size_t i = 0; i < scenes.size(); ++i) Scene(scenes[i], i, names, out);
        if (errors_.empty() && out.scenes.empty()) fail("bundle has no scenes: " + path_);
        return errors_.empty();
    }

    const std::vector<std::string>& errors() const { return errors_; }

  private:
    bool fail(std::string line) {
        errors_.push_back(std::move(line));
        return false;
    }

    bool Files(const Json& manifest, std::string_view data) {
        auto list = manifest.find("files");
        if (list == manifest.end()) return true;
        if (!list->is_array()) return fail(path_ + ": field 'files' must be a list");
        size_t at = 0;
        for (size_t i = 0; i < list->size(); ++i) {
            const Json& f = (*list)[i];
            std::string where = path_ + ": file " + std::to_string(i) + ": ";
            if (!f.is_object() || !f.contains("path") || !f["path"].is_string() || !f.contains("size") ||
                !f["size"].is_number_unsigned())
                return fail(where + "must be an object of a path and a size");
            std::string p = f["path"].get<std::string>();
            if (!AssetBundle::IsBundlePath(p))
                return fail(where + "'" + p + "' is not a path inside the bundle");
            auto size = f["size"].get<unsigned long long>();
            if (size > data.size() - at) return fail(where + "'" + p + "' runs past the end of the bundle");
            std::string_view bytes = data.substr(at, size);
            if (signed_) {
                auto sum = f.find("sha256");
                if (sum == f.end() || !sum->is_string() || *sum != signing::Sha256Hex(bytes))
                    return fail(where + "'" + p + "' does not match its checksum");
            }
            // A check alone keeps no copy of the files.
            if (!files_.emplace(p, verifyOnly ? std::string() : std::string(bytes)).second)
                return fail(where + "'" + p + "' is listed twice");
            at += size;
        }
        if (at != data.size()) return fail(path_ + ": holds more bytes than its files");
        return true;
    }

    void Scene(const Json& entry, size_t index, std::set<std::string>& names, BundleContents& out) {
        std::string where = path_ + ": scene " + std::to_string(index) + ": ";
        if (entry.is_string()) {
            std::string n = entry.get<std::string>();
            auto it = BundleScenes().find(n);
            if (it == BundleScenes().end()) {
                fail("bundle scene unknown to this game: " + n);
                return;
            }
            if (names.insert(n).second) out.scenes.emplace_back(n, it->second);
            return;
        }
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            entry["name"].get<std::string>().empty()) {
            fail(where + "must be a scene name or an object with the scene's name");
            return;
        }
        std::string n = entry["name"].get<std::string>();
        where = path_ + ": scene '" + n + "': ";
        bool carried = entry.contains("scene"), pointed = entry.contains("file");
        if (carried == pointed) {
            fail(where + "must hold either 'scene' or 'file'");
            return;
        }
        if (!names.insert(n).second) {
            fail(where + "is listed twice");
            return;
        }
        if (SceneManager::IsRegistered(n)) {
            fail(where + "would replace a scene the game already has");
            return;
        }
        SceneFile file;
        if (carried) {
            file = SceneFile::FromJson(entry["scene"], path_ + ": scene '" + n + "'");
        } else {
            const Json& p = entry["file"];
            std::string fp = p.is_string() ? p.get<std::string>() : "";
            if (!AssetBundle::IsBundlePath(fp)) {
                fail(where + "field 'file' must be a path inside the bundle");
                return;
            }
            auto it = files_.find(fp);
            if (it == files_.end()) {
                fail(where + "names a file the bundle does not carry: '" + fp + "'");
                return;
            }
            file = SceneFile::Parse(it->second, path_ + ":" + fp);
        }
        if (!file.ok()) {
            for (const auto& e : file.errors()) fail(e);
            return;
        }
        auto wrap = CarriedScenes().find(n);
        if (wrap != CarriedScenes().end())
            out.scenes.emplace_back(n, [build = wrap->second, file](kavrel::Scene& s) { build(s, file); });
        else
            out.scenes.emplace_back(n, file.Builder());
    }

    std::string path_;
    std::string publicKey_;
    bool signed_ = false;

  public:
    // The file's integrity alone (signature, sizes, checksums): touches nothing of the engine,
    // so it may run on any thread.
    bool verifyOnly = false;

  private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> errors_;
};

}  // namespace

std::string AssetBundle::Verify(const std::string& path, std::string_view publicKey) {
    if (publicKey.empty()) return "no key to check the bundle with";
    BundleReader reader(path, std::string(publicKey));
    reader.verifyOnly = true;
    BundleContents contents;
    return reader.Read(contents) ? "" : reader.errors().front();
}

AssetBundle::CreateRequest AssetBundle::LoadFromFileAsync(std::string path, std::string publicKey) {
    auto st = std::make_shared<BundleState>();
    auto open = [path, publicKey](BundleState& s) {
        BundleReader reader(path, publicKey);
        BundleContents contents;
        if (!reader.Read(contents)) {
            for (const auto& e : reader.errors()) Log::Error(e);
            s.error = reader.errors().front();
            return;
        }
        auto b = std::make_shared<AssetBundle>();
        b->name_ = contents.name;
        for (auto& [name, builder] : contents.scenes) {
            b->scenes_.push_back(name);
            SceneManager::Register(name, std::move(builder));
        }
        b->open_ = true;
        s.bundle = b;
    };
    auto* impl = detail::CurrentImpl();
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
