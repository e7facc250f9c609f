#include "content/Content.hpp"

#include "content/CarModels.hpp"
#include "content/GarageScene.hpp"
#include "content/LobbyScenes.hpp"
#include "content/ShellScenes.hpp"
#include "shell/ShellComponents.hpp"

namespace kavrel {

void RegisterGameContent() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterShellComponentTypes();
    RegisterLobbyScenes();  // before the shell's stand-ins for the scenes still to come
    RegisterShellScenes();
    RegisterCarModels();
    RegisterGarageScene();
}

}  // namespace kavrel
