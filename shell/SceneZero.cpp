#include "shell/SceneZero.hpp"

#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel {

void SceneZero::Start() {
    StartRoutine(Begin());
}

Routine SceneZero::Begin() {
    if (SceneManager::ActiveSceneName() == "GPGScene") {
        Device::SetScreenNeverSleep(true);
        // Fire and forget: the answers are not awaited.
        SystemServices::RequestPermission("android.permission.MANAGE_EXTERNAL_STORAGE");
        SystemServices::RequestPermission("android.permission.READ_EXTERNAL_STORAGE");
        SystemServices::RequestPermission("android.permission.WRITE_EXTERNAL_STORAGE");
    }
    co_await Resources::UnloadUnusedAssets();
    std::string target = sceneName;
    if (SceneManager::ActiveSceneName() == "LoadSingle")
        target = PlayerStore::GetString(Keys::SingleMap, "map0");
    if (!S) co_return;
    if (target == "map1v8")
        S->LoadBundleMap(target);
    else
        S->LoadScene(target);
}

}  // namespace kavrel
