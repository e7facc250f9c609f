// Writes the shipped city map from its generator: kavrel-make-map [OUT]
// (default data/maps/map0.json under the current folder).
#include <iostream>
#include <string>

#include "content/CityMapGenerator.hpp"
#include "content/Content.hpp"
#include "platform/core/SceneFile.hpp"

int main(int argc, char** argv) {
    using namespace kavrel;
    std::string out = argc > 1 ? argv[1] : "data/maps/map0.json";
    RegisterGameContent();
    SceneFile file = SceneFile::FromJson(GenerateMap0(), out);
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
