#include "shell/ScenesLoader.hpp"

#include <filesystem>
#include <random>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "shell/AssetBundleWorker.hpp"
#include "shell/AssetbundleDownloader.hpp"

namespace kavrel {

void ScenesLoader::Start() {
    // The empty check also protects the range below: size() - 1 would wrap around at zero.
    if (!Helper || Helps.empty()) return;
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, Helps.size() - 1);
    Helper->text = Helps[pick(rng)];
}

void ScenesLoader::setBar(float v) {
    if (loadingProgbar) loadingProgbar->setValue(v);
}

void ScenesLoader::LoadScene(const std::string& sceneName) {
    if (loadingUI) loadingUI->SetActive(true);
    if (sceneName == "Multiplayer") {
        // The networking layer changes the scene itself.
        setBar(1);
        Log::Info("Open Online Scene");
        return;
    }
    if (sceneName == "Lobby") {
        Log::Info("LobbyLoading");
        SceneManager::LoadScene("Lobby");
        return;
    }
    // The bundle is closed only on the way to the garage, and the pointer is cleared so that the
    // next BundleMap opens the file again.
    if (sceneName == "Garage" && AssetBundleWorker::assetLoaded) {
        AssetBundleWorker::assetLoaded->Unload(true);
        AssetBundleWorker::assetLoaded.reset();
    }
    StartRoutine(LoadProgress(sceneName));
}

// The name is taken by value because the routine outlives the call, and the caller's string may be
// gone after the first wait.
Routine ScenesLoader::LoadProgress(std::string sceneName) {
    co_await WaitSeconds{1.0f};
    async = SceneManager::LoadSceneAsync(sceneName);
    async.setAllowSceneActivation(false);
    while (!async.isDone()) {
        setBar(async.progress());
        if (async.progress() >= 0.9f) {
            setBar(1);
            async.setAllowSceneActivation(true);
        }
        co_await NextFrame{};
    }
}

void ScenesLoader::LoadBundleMap(const std::string& mapName) {
    if (loadingUI) loadingUI->SetActive(true);
    StartRoutine(BundleMap(mapName));
}

Routine ScenesLoader::BundleMap(std::string mapName) {
    co_await EndOfFrame{};
    if (!AssetBundleWorker::assetLoaded) {
        std::string file = Device::persistentDataPath() + "/Maps/" + mapName;
        auto req = AssetBundle::LoadFromFileAsync(file, BundlePublicKey());
        while (!req.isDone()) {
            setBar(req.progress());
            co_await NextFrame{};
        }
        auto bundle = req.bundle();
        if (!bundle) {
            // Moved aside, not deleted: the map list then offers a fresh download.
            std::error_code ec;
            if (std::filesystem::exists(file, ec)) std::filesystem::rename(file, file + ".refused", ec);
            Log::Info("No Scenes Found ");
            LoadScene("Garage");
            co_return;
        }
        AssetBundleWorker::assetLoaded = bundle;
    }
    const auto& scenes = AssetBundleWorker::assetLoaded->GetAllScenePaths();
    if (scenes.empty()) {
        Log::Info("No Scenes Found ");
        LoadScene("Garage");
        co_return;
    }
    async = SceneManager::LoadSceneAsync(scenes.front());
    while (!async.isDone()) {
        if (async.progress() > 0.8f) setBar(1);
        co_await NextFrame{};
    }
}

}  // namespace kavrel
