#include "playerdata/SaveManager.hpp"

#include "platform/Device.hpp"
#include "platform/Scene.hpp"
#include "shell/SceneLoad.hpp"

namespace kavrel {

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
            if (SceneManager::ActiveSceneName() == "FirstScene") SceneLoad::LoadScene("LoadGarage");
        },
        3.0f);
}

void SaveManager::CallSave() {
    if (!canSave || netError || !Device::internetReachable()) return;
}

}  // namespace kavrel
