#pragma once
// The garage opened on a chosen car with the customisation screen entered, and the helpers
// the customisation tests share.
#include <string>

#include "car/CarGarage.hpp"
#include "customize/CustomizeManager.hpp"
#include "customize/UpgradeManager.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "tests/garage/GarageSceneFixture.hpp"

namespace kavrel::test {

class CustomizeTest : public GarageSceneTest {
  protected:
    // Opens the garage on catalogue car `index`, owned and chosen, with the given balances.
    void OpenOn(int index, int coins = 5000, int diamonds = 10) {
        PlayerStore::SetInt(Keys::YourCars(index), 1);
        PlayerStore::SetInt(Keys::SavedCar, index);
        PlayerStore::SetInt(Keys::Coins, coins);
        PlayerStore::SetInt(Keys::Diamonds, diamonds);
        OpenGarage();
        Tap("CustomizeButton");
    }

    CustomizeManager& cm() { return *CustomizeManager::instance; }
    UpgradeManager& um() { return *FindObjectOfType<UpgradeManager>(true); }
    CarGarage& car() { return *cm().myCar; }
    int carId() { return car().Car_Id; }

    // A hot spot of the shown car, pressed as a tap.
    void Spot(const std::string& name) { Tap("HotSpots/" + name); }
    // A tap followed by the car reload that a keep, a buy or a cancel starts.
    void TapAndReload(const std::string& name) {
        Tap(name);
        WaitForCar();
    }
};

}  // namespace kavrel::test
