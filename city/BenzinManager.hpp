#pragma once
// Fuel in the city: the driven car's fuel is kept in the player store, the gauge shows it, and
// the stations sell litres for coins to a car that stands still inside them with its engine off.
#include <functional>
#include <string>

#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class Collider;
class Image;
class Slider;
class Text;

class BenzinManager : public Component {
  public:
    Ref<CarController> Mycar;
    float fuelNeed = 0;  // litres of room in the tank, as of the last save
    int cost = 10;       // coins for the litres on the slider
    Ref<Slider> slid;
    Ref<Text> helpLitr;
    Ref<Image> FuelFill;
    Ref<Text> CoinText;
    Ref<GameObject> FuelWindow, ProblemWindow, NoCoinWin, Window;

    // Asked when the coins do not cover the litres: the city's rewarded fuel ad, when it has one.
    std::function<void()> offerFuelAd;

    static constexpr int kLitrePrice = 20;

    void Start() override;

    void benzinSave();
    void StartOffline();
    void SaveBenzin();
    void SliderChange();
    void buyBenzin();
    void DialogWindow(bool show);
    void DisableProblem();

    // The text of the station's message window.
    void ShowProblem(const std::string& text);
    // The id the car's dresser holds, which names its fuel key.
    static int CarIdOf(const CarController& car);
    static void StoreFuel(const CarController& car);

  private:
    void saveFrom(CarController& car);
};

// One fuel station's volume.
class BenzinTrigger : public Component {
  public:
    Ref<BenzinManager> BM;
    bool fuelGeted = false;  // bought during this visit

    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    // The station's rule for a player's car standing in it.
    void Serve(CarController& car, float speedMetresPerSecond);
};

}  // namespace kavrel
