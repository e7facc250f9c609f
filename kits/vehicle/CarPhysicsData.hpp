#pragma once
// Per-car physics tuning, read from "carphysics.json" in the data folder next to the catalogue:
// a "defaults" entry and a "cars" list keyed by "carId", each naming only what differs.
#include <map>
#include <string>
#include <vector>

#include "kits/vehicle/Vehicle.hpp"

namespace kavrel {

struct CarPhysicsTable {
    CarPhysicsTuning defaults;
    std::map<int, CarPhysicsTuning> cars;
    // A car's tuning, or the defaults for a car the file does not list.
    const CarPhysicsTuning& For(int carId) const;
};

// Reads `path` into `out`. A missing, unreadable or malformed file, one without cars, or a
// malformed entry (a carId that is not a whole number 0 to INT_MAX among them) is
// an error naming the file and the entry (the table keeps the defaults for what failed); a
// value that is not finite or lies out of range is clamped into range with a warning. Returns
// false when there was any error; `messages` gets every error and warning line.
bool LoadCarPhysics(const std::string& path, CarPhysicsTable& out, std::vector<std::string>& messages);

}  // namespace kavrel
