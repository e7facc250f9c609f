#pragma once
// The city's read-out of the car the player drives: its speed in km/h, the gear and the engine's
// RPM as digits and as a bar that fills towards the limit.
#include <string>

#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class Image;
class Text;

class Speedometer : public Component {
  public:
    Ref<Text> speedText, gearText, rpmText;
    Ref<Image> rpmBar;

    // What the read-out shows for a car: whole km/h forward or back, "R" reversing, "N" with the
    // engine off, and the RPM rounded to tens.
    static std::string SpeedLabel(float kmh);
    static std::string GearLabel(const CarController& car);
    static std::string RpmLabel(float rpm);

    void LateUpdate() override;
};

}  // namespace kavrel
