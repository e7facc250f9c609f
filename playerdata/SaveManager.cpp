#include "playerdata/SaveManager.hpp"

#include "platform/Config.hpp"
#include "platform/Device.hpp"
#include "platform/Log.hpp"
#include "platform/Scene.hpp"
#include "platform/Store.hpp"
#include "playerdata/CloudSync.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {
constexpr float kSavePause = 30.0f;
constexpr const char* kNickname = "Kavrel_Player";

bool InFirstScene() {
    return SceneManager::ActiveSceneName() == "FirstScene";
}
}  // namespace

void SaveManager::Awake() {
    if (instance && instance != this) {
        // Coming back to the first scene must not make a second one.
        Destroy(object());
        return;
    }
    instance = this;
    SceneManager::DontDestroyOnLoad(object().root());
}

void SaveManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void SaveManager::Start() {
    if (instance != this) return;
    if (Device::internetReachable()) {
        CallSave();
        return;
    }
    netError = true;
    Invoke(
        [] {
            if (InFirstScene()) SceneManager::LoadScene("LoadGarage");
        },
        3.0f);
}

SnapshotContext SaveManager::Context() {
    SnapshotContext ctx{data, versionData, loadingText, {carsValue, rimsValue, spoilersValue, decalsValue}};
    ctx.onBuilt = [this] { SendData(); };
    ctx.onRestored = [this] {
        if (loadingIcon) loadingIcon->SetActive(false);
    };
    return ctx;
}

void SaveManager::StartBuild() {
    if (build_) StopRoutine(build_);
    build_ = StartRoutine(MakeData(Context()));
}

void SaveManager::CallSave() {
    if (!canSave || !Device::internetReachable() || netError) return;
    canSave = false;
    Invoke([this] { canSave = true; }, kSavePause);
    if (loadingIcon) loadingIcon->SetActive(true);
    versionData = PlayerStore::GetInt(Keys::VersionData, 0) + 1;
    StartBuild();
}

void SaveManager::SendData() {
    Ref<SaveManager> self(this);
    CloudSync::Instance().Sync(
        [self](bool success, const std::string& text) {
            if (self) self->OnSyncCompleted(success, text);
        },
        SnapshotToJson(data), versionData, kNickname);
}

void SaveManager::OnSyncCompleted(bool success, const std::string& myData) {
    if (success) {
        Log::Info("New Data is Set");
        PlayerStore::SetInt(Keys::VersionData, versionData);
        if (InFirstScene()) {
            // The restore opens the garage; the busy icon stays until then.
            StartRoutine(LoadNewData(Context(), myData));
            return;
        }
    } else {
        Log::Info("Data sync Error");
        Log::Warning("Cloud save: " + myData);
        if (InFirstScene() && ErrorPanel) ErrorPanel->SetActive(true);
    }
    if (loadingIcon) loadingIcon->SetActive(false);
}

void SaveManager::TrySync() {
    if (ErrorPanel) ErrorPanel->SetActive(false);
    if (loadingIcon) loadingIcon->SetActive(true);
    // Same pending version; a fresh save only if the pause is over.
    StartBuild();
    CallSave();
}

void SaveManager::EnterGame() {
    if (ErrorPanel) ErrorPanel->SetActive(false);
    // The pending version was never accepted.
    versionData -= 1;
    PlayerStore::SetInt(Keys::VersionData, versionData);
    SceneManager::LoadScene("LoadGarage");
}

void SaveManager::TelegramSupport() {
    std::string link = Config::Get("telegram_support_url");
    if (link.empty()) {
        Log::Warning("No support link is configured (telegram_support_url)");
        return;
    }
    Android::OpenUrl(link);
}

}  // namespace kavrel
