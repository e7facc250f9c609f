// Packs a map folder into a signed bundle, and makes signing keys:
//   kavrel-pack-bundle --key PRIVATE.pem FOLDER OUT   pack FOLDER (its scenes checked as the game reads them)
//   (its bundle.json names the
//                                                     bundle, its version and its scenes; every
//                                                     other file under it is carried)
//   kavrel-pack-bundle --make-key PRIVATE.pem         a new key pair; prints the public key
//   kavrel-pack-bundle --ensure-key PRIVATE.pem       the same, unless the file exists already
//   kavrel-pack-bundle --public-key PRIVATE.pem       prints the public key (the game's
//                                                     bundle_public_key setting)
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "content/Content.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Signing.hpp"

namespace fs = std::filesystem;
using namespace kavrel;

namespace {

int Usage() {
    std::cerr << "usage: kavrel-pack-bundle --key PRIVATE.pem FOLDER OUT\n"
                 "       kavrel-pack-bundle --make-key|--ensure-key|--public-key PRIVATE.pem\n";
    return 2;
}

bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int Pack(const std::string& key, const fs::path& folder, const std::string& out) {
    std::string text;
    if (!ReadFile(folder / "bundle.json", text)) {
        std::cerr << (folder / "bundle.json").string() << ": cannot be read\n";
        return 1;
    }
    Json desc = Json::parse(text, nullptr, false);
    if (desc.is_discarded() || !desc.is_object() || !desc.contains("name") || !desc["name"].is_string() ||
        !desc.contains("version") || !desc["version"].is_number_integer() || !desc.contains("scenes") ||
        !desc["scenes"].is_array()) {
        std::cerr << (folder / "bundle.json").string()
                  << ": needs a name, a whole version and a list of scenes\n";
        return 1;
    }
    std::vector<AssetBundle::File> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().filename() == "bundle.json") continue;
        AssetBundle::File f;
        f.path = fs::relative(it->path(), folder).generic_string();
        if (!ReadFile(it->path(), f.bytes)) {
            std::cerr << it->path().string() << ": cannot be read\n";
            return 1;
        }
        files.push_back(std::move(f));
    }
    if (ec) {
        std::cerr << folder.string() << ": " << ec.message() << "\n";
        return 1;
    }
    // Every scene file must read as the game will read it.
    for (const auto& f : files)
        if (f.path.size() > 5 && f.path.ends_with(".json")) {
            SceneFile scene = SceneFile::Parse(f.bytes, f.path);
            if (!scene.ok()) {
                std::cerr << f.path << ": " << scene.errors().front() << "\n";
                return 1;
            }
        }
    // In path order, so the same folder always packs to the same bytes.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::string error;
    if (!AssetBundle::WriteSignedBundle(out, desc["name"], desc["version"], desc["scenes"], files, key,
                                        error)) {
        std::cerr << out << ": " << error << "\n";
        return 1;
    }
    std::string pub = signing::PublicKeyOf(key, error);
    std::string check = AssetBundle::Verify(out, pub);
    if (!check.empty()) {
        std::cerr << out << ": packed but does not check: " << check << "\n";
        fs::remove(out, ec);
        return 1;
    }
    std::cout << out << ": " << fs::file_size(out) << " bytes, " << files.size() << " files\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && (args[0] == "--make-key" || args[0] == "--ensure-key")) {
        if (args[0] == "--ensure-key" && fs::exists(args[1])) return 0;
        std::string pub, error;
        if (!signing::GenerateKeyPair(args[1], pub, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << pub << "\n";
        return 0;
    }
    if (args.size() == 2 && args[0] == "--public-key") {
        std::string error, pub = signing::PublicKeyOf(args[1], error);
        if (pub.empty()) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << pub << "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == "--key") {
        RegisterGameContent();  // so the check reads the scenes as the game will
        return Pack(args[1], args[2], args[3]);
    }
    return Usage();
}
