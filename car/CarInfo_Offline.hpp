#pragma once
// The dresser on every single-player city car: the player's own car from its record, a
// computer driven car in random paint, or a parked car that starts without control. It
// dresses its car once, when the car starts, through the one dresser every car shares.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class CarController;
class CarDashboard;
class CarRig;
class Cubemap;
class DashboardHandController;

// What the city lends its cars: the reflection map, and the weather's paint reflection when
// the city has weather. The city game provides it; without one the cars go without.
struct CityLook {
    std::shared_ptr<Cubemap> cubemap;
    bool hasWeather = false;
    Color reflectColor = Color::white();
    float reflectStrength = 1;
};

class CarInfo_Offline : public Component {
  public:
    enum Kind { PlayerCar = 0, ComputerCar = 1, ParkedCar = 2 };
    int SelectCarType = PlayerCar;  // set on the model
    int Car_Id = 0;                 // set on the model

    CarLook look;  // what the car was dressed with
    // The light colours the car's lights read.
    Color frontColor = Color::white(), flusherColor = Color::white();

    Ref<GameObject> Dashboard_High, Dashboard_Low;
    Ref<DashboardHandController> dh;
    Ref<CarDashboard> cd;
    dressing::NeedleAngles needles;
    Ref<CarController> car;

    bool dressed = false;

    // Dresses the car at once, as its kind asks.
    void Start() override;
    void OnDestroy() override;

    // The city game sets it when its scene starts.
    static inline std::function<CityLook()> cityLook;

  private:
    void DressPlayerCar(CarRig& rig);
    void DressComputerCar(CarRig& rig);
    void DressParkedCar(CarRig& rig);
    // Fuel, the dashboard's needles and the driving limits from the upgrades, the extras and
    // the engine sound.
    void Tune(CarRig& rig);
};

}  // namespace kavrel
