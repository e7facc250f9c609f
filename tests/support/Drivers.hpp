#pragma once
// Who drives a car, as the tests check it: exactly one enabled driver on the car, and the car's
// own driver is that one.
#include <gtest/gtest.h>

#include <vector>

#include "kits/vehicle/Vehicle.hpp"

namespace kavrel::test {

inline std::vector<CarDriver*> EnabledDrivers(const CarController& car) {
    std::vector<CarDriver*> out;
    for (CarDriver* d : car.object().getAllInChildren<CarDriver>(true))
        if (d->enabled()) out.push_back(d);
    return out;
}

template <class Driver>
::testing::AssertionResult DrivenOnlyBy(const CarController& car) {
    auto drivers = EnabledDrivers(car);
    if (drivers.size() != 1)
        return ::testing::AssertionFailure()
               << drivers.size() << " enabled drivers on " << car.object().path();
    if (!dynamic_cast<Driver*>(drivers[0])) return ::testing::AssertionFailure() << "driven by another kind";
    if (car.driver() != drivers[0])
        return ::testing::AssertionFailure() << "the car's driver is not its driver";
    return ::testing::AssertionSuccess();
}

}  // namespace kavrel::test
