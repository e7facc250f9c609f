#include "shell/SceneLoad.hpp"

#include "platform/core/Scene.hpp"

namespace kavrel {

void SceneLoad::Update() {
    GameObject* first = object().childAt(0);
    if (!first) return;
    std::string scene = SceneManager::ActiveSceneName();
    // In other scenes the child keeps its last state.
    if (scene == "Lobby" || scene == "MultiPlayer")
        first->SetActive(true);
    else if (scene == "Garage" || scene == "LoadGarage")
        first->SetActive(false);
}

void SceneLoad::LoadScene(std::string_view sceneName) {
    SceneManager::LoadScene(sceneName);
}

}  // namespace kavrel
