#include "shell/ShellComponents.hpp"

#include "platform/core/ComponentTypes.hpp"
#include "shell/MapLoader.hpp"
#include "shell/SceneLoad.hpp"
#include "shell/SceneZero.hpp"
#include "shell/ScenesLoader.hpp"
#include "shell/frameRateSetting.hpp"

namespace kavrel {

void RegisterShellComponentTypes() {
    // The strings are looked up by name, so renaming one breaks scene files that use it. The async
    // member is left out because it is run-time state, set when a load starts.
    ComponentTypes::Register<ScenesLoader>("ScenesLoader")
        .field("loadingUI", &ScenesLoader::loadingUI)
        .field("loadingProgbar", &ScenesLoader::loadingProgbar)
        .field("Helper", &ScenesLoader::Helper)
        .field("Helps", &ScenesLoader::Helps);
    ComponentTypes::Register<SceneZero>("SceneZero")
        .field("S", &SceneZero::S)
        .field("sceneName", &SceneZero::sceneName);
    ComponentTypes::Register<SceneLoad>("SceneLoad");
    ComponentTypes::Register<MapLoader>("MapLoader").field("LevelName", &MapLoader::LevelName);
    ComponentTypes::Register<frameRateSetting>("frameRateSetting")
        .field("Target", &frameRateSetting::Target, {1, 1000});
}

}  // namespace kavrel
