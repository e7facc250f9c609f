#include "content/Content.hpp"

#include "content/CarModels.hpp"
#include "content/GarageScene.hpp"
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
    RegisterShellScenes();
    RegisterCarModels();
    RegisterGarageScene();
    RegisterCustomizeScreens();
    RegisterShowroomScene();
}

}  // namespace kavrel
