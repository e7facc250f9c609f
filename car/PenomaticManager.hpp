#pragma once
// Air suspension in the city: held buttons raise or lower one wheel or an axle of the player's
// car at a fixed rate within the car's height range, every movement uses charge, and coins buy
// the charge back. The centre of mass follows the wheels and a lowered car steers less.
#include <array>

#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class CarController;
class Image;
class WheelCollider;

class PenomaticManager : public Component {
  public:
    bool Networked = false;
    int carId = 0;
    bool hasPeno = false;
    float penomaticCharge = 1000;  // full
    float currentErtafa = 0;
    float MinHeight = -0.3f, MaxHeight = 0.3f;  // the scene sets the car's range from the catalogue
    bool FLDown = false, FRDown = false, RLDown = false, RRDown = false;
    bool FLUp = false, FRUp = false, RLUp = false, RRUp = false;
    Ref<GameObject> PenomaticButton, PenomaticPanel, PenoBuyWindow;
    Ref<Image> FillCharger;
    Ref<Button> BuyWithCoin;
    Ref<CarController> car;
    std::array<Ref<WheelCollider>, 4> wheels;  // front left, front right, rear left, rear right

    void Start() override;
    void LateUpdate() override;

    void FLDownPress() { FLDown = true; }
    void FRDownPress() { FRDown = true; }
    void RLDownPress() { RLDown = true; }
    void RRDownPress() { RRDown = true; }
    void FLUpPress() { FLUp = true; }
    void FRUpPress() { FRUp = true; }
    void RLUpPress() { RLUp = true; }
    void RRUpPress() { RRUp = true; }
    void FrontDownPress() { FLDown = FRDown = true; }
    void RearDownPress() { RLDown = RRDown = true; }
    void FrontUpPress() { FLUp = FRUp = true; }
    void RearUpPress() { RLUp = RRUp = true; }
    void FLRelease() { FLDown = FLUp = false; }
    void FRRelease() { FRDown = FRUp = false; }
    void RLRelease() { RLDown = RLUp = false; }
    void RRRelease() { RRDown = RRUp = false; }
    void FrontRelease() { FLDown = FLUp = FRDown = FRUp = false; }
    void RearRelease() { RLDown = RLUp = RRDown = RRUp = false; }

    void StartPeno();
    void PenomaticBuy();
    void PenoIntialize(int id);
    void SavePeno();
    void NowSyncPeno();
    // A charge given outside the shop (a rewarded ad): the gauge shows it and the buy window closes.
    void Refill(float charge);

    // The controller's own steering angle, before a lowered stance took some of it.
    float ownSteerAngle() const { return ownSteer_; }

  private:
    bool takeCar();
    void showCharge();
    float ownSteer_ = -1;
};

}  // namespace kavrel
