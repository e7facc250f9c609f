#include "content/CityMaps.hpp"

#include "catalogue/Catalogue.hpp"
#include "city/CityMap.hpp"
#include "content/Widgets.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "shell/SceneLoad.hpp"

namespace kavrel {

std::string CityMapPath(const std::string& name) {
    return Catalogue::DataDir() + "/maps/" + name + ".json";
}

bool LoadCityMap(Scene& scene, const SceneFile& file) {
    if (!file.ok()) {
        for (const std::string& e : file.errors()) Log::Error(e);
        CityMapSetup::SetLastError(file.errors().empty() ? file.file() + ": not a scene file"
                                                         : file.errors().front());
        return false;
    }
    size_t first = scene.roots().size();
    if (!file.Build(scene)) {
        CityMapSetup::SetLastError(file.file() + ": the map could not be built");
        return false;
    }
    // Its later checks name the file it came from, and switch off only what it made.
    std::vector<Ref<GameObject>> made;
    for (size_t i = first; i < scene.roots().size(); ++i) made.emplace_back(*scene.roots()[i]);
    for (auto& r : made)
        if (auto* setup = r->get<CityMapSetup>()) {
            setup->mapName = file.file();
            setup->mapRoots = made;
        }
    return true;
}

bool LoadCityMap(Scene& scene, const std::string& path) {
    return LoadCityMap(scene, SceneFile::Read(path));
}

void RegisterCityMaps() {
    SceneManager::Register("map0", [](Scene& scene) {
        // The loading screen stays first, so leaving the city shows it as every scene does.
        widgets::LoadingScreen(scene, "Canvas", false);
        scene.add("SceneLoad").add<SceneLoad>().object().add("MultiplayerPanel").SetActive(false);
        LoadCityMap(scene, CityMapPath("map0"));
    });
}

}  // namespace kavrel
