// Writes a city map from its generator: kavrel-make-map [OUT]. The file's name picks the map
// ("map0.json" the shipped city, "map1v8.json" the downloadable one); the default is
// data/maps/map0.json under the current folder.
#include <filesystem>
#include <iostream>
#include <string>

#include "content/CityMapGenerator.hpp"
#include "content/Content.hpp"
#include "platform/core/SceneFile.hpp"

int main(int argc, char** argv) {
    using namespace kavrel;
    std::string out = argc > 1 ? argv[1] : "data/maps/map0.json";
    std::string map = std::filesystem::path(out).stem().string();
    if (map != "map0" && map != "map1v8") {
        std::cerr << out << ": no generator for a map named '" << map << "' (map0, map1v8)\n";
        return 2;
    }
    RegisterGameContent();
    SceneFile file = SceneFile::FromJson(map == "map0" ? GenerateMap0() : GenerateMap1v8(), out);
    if (!file.ok()) {
        for (const auto& e : file.errors()) std::cerr << e << "\n";
        return 1;
    }
    if (!file.WriteFile(out)) {
        std::cerr << out << ": cannot be written\n";
        return 1;
    }
    std::cout << out << ": " << file.Write().size() << " bytes\n";
    return 0;
}
