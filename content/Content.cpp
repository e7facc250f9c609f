#include "content/Content.hpp"

#include "content/CarModels.hpp"
#include "content/GarageScene.hpp"
#include "content/ShellScenes.hpp"

namespace kavrel {

void RegisterGameContent() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterShellScenes();
    RegisterCarModels();
    RegisterGarageScene();
}

}  // namespace kavrel
