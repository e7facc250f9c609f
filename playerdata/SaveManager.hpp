#pragma once
// The save check at launch and the cloud save after shopping. One instance for the whole run.
#include "platform/Object.hpp"
#include "platform/UI.hpp"

namespace kavrel {

class SaveManager : public Component {
  public:
    static inline SaveManager* instance = nullptr;

    Ref<GameObject> ErrorPanel;
    int versionData = 0;
    Ref<GameObject> loadingIcon;  // may be absent
    Ref<Text> loadingText;
    bool netError = false;
    bool canSave = true;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Start a save if allowed (launch, and leaving the car shop).
    void CallSave();
};

}  // namespace kavrel
