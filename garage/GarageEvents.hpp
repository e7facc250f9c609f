#pragma once
// What the garage tells the screens built on it. The garage raises "car shown" and knows
// nothing of who listens; the customisation and upgrade screens, in the folder above,
// subscribe, so the hub also runs as a plain garage without them.
#include <vector>

#include "platform/ui/UI.hpp"

namespace kavrel {

class CarGarage;
class GameObject;

// The hub shows a car, at one of four moments.
struct CarShown {
    enum class Moment {
        Dressed,    // a newly shown car's model is loaded and dressed
        PickedUp,   // the shown car became the one the screens work on (the car shop opened or closed)
        Details,    // the hub's detail panel was redrawn for the shown car
        BackToHub,  // the hub went back from the car shop to its main menu
    };
    Moment moment;
    GameObject& garage;          // the garage controller object: every garage controller sits on it
    CarGarage* model = nullptr;  // the shown model; null while none is loaded
    // Dressed: the model's police-light bars, in order (empty when it has none).
    const std::vector<GameObject*>* policeBars = nullptr;
};

class GarageEvents {
  public:
    static inline Event<const CarShown&> carShown;
};

}  // namespace kavrel
