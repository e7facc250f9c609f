#include "shell/MapLoader.hpp"

#include "platform/core/Scene.hpp"

namespace kavrel {

void MapLoader::Start() {
    StartRoutine(Load());
}

Routine MapLoader::Load() {
    auto op = SceneManager::LoadSceneAsync(LevelName, LoadSceneMode::Additive);
    op.setAllowSceneActivation(false);
    while (!op.isDone()) {
        // Activation is held back until progress reaches 0.9.
        if (op.progress() >= 0.9f) op.setAllowSceneActivation(true);
        co_await NextFrame{};
    }
    done_ = true;
}

}  // namespace kavrel
