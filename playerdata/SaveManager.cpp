#include "playerdata/SaveManager.hpp"

#include <algorithm>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/store/Store.hpp"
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
    if (std::string copy = PlayerStore::damagedCopy(); !copy.empty()) {
        // A fresh store has the starting coins and no cars: the player must not take it for theirs.
        Log::Error("The saved game was damaged and a new game started (the damaged copy is kept as " + copy +
                   "); the cloud save restores the progress when the service answers");
        if (storeDamagedNotice) storeDamagedNotice->SetActive(true);
    }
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

void SaveManager::Update() {
    // The player keeps playing on what is in memory, but should know it is not being kept.
    bool failing = PlayerStore::savingFails();
    if (saveFailingNotice && saveFailingNotice->activeSelf() != failing)
        saveFailingNotice->SetActive(failing);
}

SnapshotContext SaveManager::Context() {
    // Progress shows on the launch screen only; a save from the shop runs unseen.
    const Ref<Text>& progress = InFirstScene() ? loadingText : noProgressText_;
    SnapshotContext ctx{data, versionData, progress, {carsValue, rimsValue, spoilersValue, decalsValue}};
    ctx.onBuilt = [this] { SendData(); };
    ctx.onRestored = [this] {
        if (loadingIcon) loadingIcon->SetActive(false);
        // The progress is back from the cloud: nothing is lost any more.
        if (restoringCloudCopy_ && storeDamagedNotice) storeDamagedNotice->SetActive(false);
        restoringCloudCopy_ = false;
    };
    return ctx;
}

void SaveManager::StartBuild() {
    if (build_) StopRoutine(build_);
    // A build cut short must not leave its last figure behind.
    if (loadingText) loadingText->text.clear();
    build_ = StartRoutine(MakeData(Context()));
}

void SaveManager::CallSave() {
    if (!canSave || !Device::internetReachable() || netError) return;
    canSave = false;
    Invoke([this] { canSave = true; }, kSavePause);
    // Like the progress text, the busy disc belongs to the launch screen; elsewhere it would sit
    // over whatever the player is pressing while a save goes out.
    if (loadingIcon && InFirstScene()) loadingIcon->SetActive(true);
    // Past the last one sent too: a store whose answer was lost may be on the service already.
    versionData =
        std::max(PlayerStore::GetInt(Keys::VersionData, 0), PlayerStore::GetInt(Keys::VersionSent, 0)) + 1;
    StartBuild();
}

void SaveManager::SendData() {
    Ref<SaveManager> self(this);
    std::string document = SnapshotToJson(data);
    // On disk before the request leaves, so a lost answer is remembered even after a crash.
    PlayerStore::SetInt(Keys::VersionSent, versionData);
    PlayerStore::Commit();
    CloudSync::Instance().Sync(
        [self, document](bool success, const std::string& text) {
            if (!self) return;
            self->sent_ = document;  // each result is judged against its own document
            self->OnSyncCompleted(success, text);
        },
        document, versionData, kNickname);
}

void SaveManager::OnSyncCompleted(bool success, const std::string& myData) {
    // The result is our own document when it was stored, else the service's copy.
    bool stored = success && myData == sent_;
    sent_.clear();
    if (success) {
        Log::Info("New Data is Set");
        // Not stored: the next save must not count on it.
        if (!stored) PlayerStore::DeleteKey(Keys::VersionSent);
        if (InFirstScene()) {
            restoringCloudCopy_ = !stored;
            // The restore sets "VersionData" from the document once it is written, and opens the
            // garage; the busy icon stays until then.
            StartRoutine(LoadNewData(Context(), myData));
            return;
        }
        if (stored) {
            PlayerStore::SetInt(Keys::VersionData, versionData);
        } else {
            // A newer copy is taken at the next launch; until then ours is not the service's.
            versionData = PlayerStore::GetInt(Keys::VersionData, 0);
            Log::Info("Cloud save: the service holds a newer copy; it is restored at the next launch");
        }
    } else {
        Log::Info("Data sync Error");
        Log::Warning("Cloud save: " + myData);
        // A refusal means it was not kept; any other failure may have been a lost answer.
        if (myData.starts_with("Server error: ")) PlayerStore::DeleteKey(Keys::VersionSent);
        if (InFirstScene() && ErrorPanel) ErrorPanel->SetActive(true);
    }
    if (loadingIcon) loadingIcon->SetActive(false);
}

void SaveManager::TrySync() {
    if (ErrorPanel) ErrorPanel->SetActive(false);
    if (loadingIcon && InFirstScene()) loadingIcon->SetActive(true);
    // Same pending version; a fresh save only if the pause is over.
    StartBuild();
    CallSave();
}

void SaveManager::EnterGame() {
    if (ErrorPanel) ErrorPanel->SetActive(false);
    // The pending version was never accepted: back to the last one that was.
    versionData = PlayerStore::GetInt(Keys::VersionData, 0);
    PlayerStore::SetInt(Keys::VersionData, versionData);
    SceneManager::LoadScene("LoadGarage");
}

void SaveManager::TelegramSupport() {
    std::string link = Config::Get("telegram_support_url");
    if (link.empty()) {
        Log::Warning("No support link is configured (telegram_support_url)");
        return;
    }
    SystemServices::OpenUrl(link);
}

}  // namespace kavrel
