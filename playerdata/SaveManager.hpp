#pragma once
// The save check at launch and the cloud save after shopping. One instance for the whole run.
//
// A save builds a snapshot of the player store with the next version and hands it to
// CloudSync. The next version is one past both "VersionData" (the last one the service
// accepted) and "VersionSent" (the last one sent, which a lost answer may have left stored).
// The service answers its copy to a version it already holds or exceeds, and stores only a
// version above its own, so an equal version is never refused without a copy to take.
//
// At launch (in "FirstScene") the result is written back into the store, which sets
// "VersionData" from the document once every car is written, and the garage opens; a failure
// there shows ErrorPanel. Later in the game a stored result only advances "VersionData"; the
// service's newer copy is left for the next launch, and failures are only logged.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/SaveSnapshot.hpp"

namespace kavrel {

class SaveManager : public Component {
  public:
    static inline SaveManager* instance = nullptr;

    Ref<GameObject> ErrorPanel;          // its buttons: TrySync, EnterGame, TelegramSupport
    int versionData = 0;                 // the pending version; after a restore, the restored one
    Ref<GameObject> loadingIcon;         // may be absent
    Ref<Text> loadingText;               // may be absent
    Ref<GameObject> saveFailingNotice;   // shown while progress cannot reach the disk; may be absent
    Ref<GameObject> storeDamagedNotice;  // the save was damaged and a new game began; may be absent
    bool netError = false;               // no network at launch: no save this run
    bool canSave = true;                 // false for 30 seconds after a save starts
    MyGameData data;                     // the last built or restored snapshot
    int carsValue = 47, rimsValue = 28, spoilersValue = 10, decalsValue = 13;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Start a save if allowed (launch, and leaving the car shop).
    void CallSave();
    // Hands the built snapshot to the cloud save (the end of the build).
    void SendData();
    void OnSyncCompleted(bool success, const std::string& myData);

    // ErrorPanel's buttons.
    void TrySync();
    void EnterGame();
    void TelegramSupport();  // the link in the setting "telegram_support_url"

  private:
    SnapshotContext Context();
    void StartBuild();
    RoutineHandle build_;
    Ref<Text> noProgressText_;         // stays empty: what saves outside the launch scene report to
    std::string sent_;                 // the document of the sync whose result is being handled
    bool restoringCloudCopy_ = false;  // the launch restore writes the service's copy, not ours
};

}  // namespace kavrel
