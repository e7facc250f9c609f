#pragma once
// The generator of the shipped city "map0": a scene-file document laid out in code from a few
// rules (a grid of two-lane roads with junctions, blocks of buildings, a water edge to the
// south, and the places the city game and its missions use). `kavrel-make-map` writes it to
// data/maps/map0.json; the file is what the game loads and what reviewers read.
#include "platform/core/Json.hpp"

namespace kavrel {

Json GenerateMap0();
// The downloadable city "map1v8" (content/CityMap1v8Generator.cpp), packed into its bundle.
Json GenerateMap1v8();

}  // namespace kavrel
