#pragma once
// What a car tells the game above it. The car raises these and knows nothing of who listens;
// the city's missions subscribe while they exist, so a car in the garage or a room collides
// without a penalty because nobody is listening. Likewise the customisation screens hear a
// garage car's hot spots, and the garage runs as a plain garage without them.
#include <string_view>

#include "platform/ui/UI.hpp"

namespace kavrel {

class GameObject;
struct Collision;

// A car's body touched something: raised on every collision of a car that carries the game's
// additions (the player's, a customer's, a computer driver's).
struct CarCollided {
    GameObject& car;  // the car's root object, with its controller
    const Collision& collision;
};

// One of a garage car's hot spots was pressed ("Spoiler", "Rim", ... "FBumper").
struct HotSpotPressed {
    GameObject& garage;  // the garage controller object the spots were wired to
    std::string_view spot;
};

class CarEvents {
  public:
    static inline Event<const CarCollided&> carCollided;
    static inline Event<const HotSpotPressed&> hotSpotPressed;
};

}  // namespace kavrel
