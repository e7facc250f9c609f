// A bundle file as a download may leave it on disk: the header line and the manifest. Opening
// either gives a bundle of known scenes (which closing takes away again) or an error; what a
// bundle names, a written bundle file names again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fuzz/ScratchDir.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Bundle.hpp"

using namespace kavrel;

namespace {

std::filesystem::path g_dir;

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void RemoveDir() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

std::shared_ptr<AssetBundle> Open(const std::string& path) {
    auto request = AssetBundle::LoadFromFileAsync(path);  // no engine: read at once
    if (!request.isDone()) Finding("bundle request not done without an engine");
    auto bundle = request.bundle();
    if (!bundle && request.error().empty()) Finding("no bundle and no reason");
    return bundle;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetEcho(false);
    g_dir = ScratchDir("bundle");
    std::filesystem::create_directories(g_dir);
    std::atexit(RemoveDir);
    // The game's downloadable map and one more, so a manifest may name several.
    for (const char* scene : {"map1v8", "map2"}) AssetBundle::RegisterBundleScene(scene, [](Scene&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (g_dir / "in.bundle").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto bundle = Open(path);
    if (!bundle) return 0;
    if (!bundle->isOpen() || bundle->GetAllScenePaths().empty()) Finding("bundle open without scenes");
    for (const auto& scene : bundle->GetAllScenePaths())
        if (!SceneManager::IsRegistered(scene)) Finding("bundle scene not loadable: " + scene);

    const std::string copy = (g_dir / "copy.bundle").string();
    if (!AssetBundle::WriteBundleFile(copy, bundle->name(), bundle->GetAllScenePaths()))
        Finding("cannot write the bundle back");
    auto again = Open(copy);
    if (!again || again->name() != bundle->name() || again->GetAllScenePaths() != bundle->GetAllScenePaths())
        Finding("written bundle does not read back as the same");

    again->Unload(false);
    bundle->Unload(false);
    for (const auto& scene : bundle->GetAllScenePaths())
        if (SceneManager::IsRegistered(scene)) Finding("closed bundle's scene still loadable: " + scene);
    return 0;
}
