#include "content/Content.hpp"

#include "city/CityMap.hpp"
#include "content/CarModels.hpp"
#include "content/CityCarModels.hpp"
#include "content/CityMaps.hpp"
#include "content/CityProps.hpp"
#include "content/CityScene.hpp"
#include "content/GarageScene.hpp"
#include "content/LobbyScenes.hpp"
#include "content/ShellScenes.hpp"
#include "content/ShowroomScene.hpp"
#include "customize/CustomizeScreens.hpp"
#include "shell/ShellComponents.hpp"

namespace kavrel {

void RegisterGameContent() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterShellComponentTypes();
    RegisterCityMapTypes();
    RegisterCityProps();
    RegisterCityMaps();     // before the shell's stand-ins, which fill only what is missing
    RegisterLobbyScenes();  // before the shell's stand-ins for the scenes still to come
    RegisterShellScenes();
    RegisterCarModels();
    RegisterCityCarModels();  // on the garage models
    RegisterGarageScene();
    RegisterCityScene();
    RegisterCustomizeScreens();
    RegisterShowroomScene();
}

}  // namespace kavrel
