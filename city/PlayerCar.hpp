#pragma once
// The car the player drives, named in one place. Possess moves the player into a car: the
// package's scene manager names it, it takes the player's driver (the car before gives it up and
// rests), the chase cameras and the minimap follow it, and the on-screen controls and the traffic
// know it. The city's spawn, the deliveries, the console's autodrive and the network's owner
// side all go through it.
namespace kavrel {

class CarController;

class PlayerCar {
  public:
    static void Possess(CarController& car);
    // The car is going away or is no longer the player's: nobody is named until the next Possess.
    static void Release(const CarController& car);
};

}  // namespace kavrel
