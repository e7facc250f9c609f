/*
 * Picks the next scene when its own scene starts and hands it to the ScenesLoader, after unused
 * assets have been unloaded.
 */
#include "shell/SceneZero.hpp"

#include "platform/Device.hpp"
#include "platform/Resources.hpp"
#include "platform/Scene.hpp"
#include "platform/Store.hpp"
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
        Android::RequestPermission("android.permission.MANAGE_EXTERNAL_STORAGE");
        Android::RequestPermission("android.permission.READ_EXTERNAL_STORAGE");
        Android::RequestPermission("android.permission.WRITE_EXTERNAL_STORAGE");
    }
    co_await Resources::UnloadUnusedAssets();
    std::string target = sceneName;
    // In LoadSingle the stored map choice replaces sceneName, with "map0" as the default.
    if (SceneManager::ActiveSceneName() == "LoadSingle")
        target = PlayerStore::GetString(Keys::SingleMap, "map0");
    // Without a loader the routine ends here and no scene change is requested.
    if (!S) co_return;
    // This map comes from a bundle file; other targets are loaded by scene name.
    if (target == "map1v8")
        S->LoadBundleMap(target);
    else
        S->LoadScene(target);
}

}  // namespace kavrel
