#pragma once
// The save check at launch and the cloud save after shopping. One instance for the whole run.
//
// A save builds a snapshot of the player store with version "VersionData" + 1 and hands it to
// CloudSync. At launch (in "FirstScene") the result is written back into the store and the
// garage opens; a failure there shows ErrorPanel. Later in the game a result only advances
// "VersionData", and failures are only logged.
#include <string>

#include "platform/Object.hpp"
#include "platform/Routine.hpp"
#include "platform/UI.hpp"
#include "playerdata/SaveSnapshot.hpp"

namespace kavrel {

class SaveManager : public Component {
  public:
    static inline SaveManager* instance = nullptr;

    Ref<GameObject> ErrorPanel;   // its buttons: TrySync, EnterGame, TelegramSupport
    int versionData = 0;          // the pending version; after a restore, the restored one
    Ref<GameObject> loadingIcon;  // may be absent
    Ref<Text> loadingText;        // may be absent
    bool netError = false;        // no network at launch: no save this run
    bool canSave = true;          // false for 30 seconds after a save starts
    MyGameData data;              // the last built or restored snapshot
    int carsValue = 47, rimsValue = 28, spoilersValue = 10, decalsValue = 13;

    void Awake() override;
    void Start() override;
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
};

}  // namespace kavrel
