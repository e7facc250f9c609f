#pragma once
// A new player's first visit to the garage and the visit after a restart, as automation
// console commands with the answer each must give. Run by the in-process garage tests and,
// through the shipped executable, by the app tests.
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"

namespace kavrel::test {

struct FlowStep {
    std::string command;
    std::string answer;
};

// Positions in the browsing order of the first affordable car after the first one, and of
// the first car dearer than the starting coins; -1 when the catalogue has none.
struct FlowCars {
    int affordable = -1;
    int tooExpensive = -1;
};

inline FlowCars PickFlowCars(const CatalogueData& cat, int startingCoins = 5000) {
    FlowCars f;
    for (size_t p = 1; p < cat.carSpawnSort.size(); ++p) {
        const CarManager& car = cat.Cars[cat.carSpawnSort[p]];
        if (car.buyWith != 0) continue;
        if (f.affordable < 0 && car.car_Cost <= startingCoins) f.affordable = static_cast<int>(p);
        if (f.tooExpensive < 0 && car.car_Cost > startingCoins) f.tooExpensive = static_cast<int>(p);
    }
    return f;
}

// Enough frames for a garage car to load and dress.
inline const char* kCarFrames = "frames 90";

inline std::vector<FlowStep> FirstVisit(const CatalogueData& cat) {
    FlowCars f = PickFlowCars(cat);
    const CarManager& first = cat.Cars[cat.carSpawnSort[0]];
    const int buyIndex = cat.carSpawnSort[f.affordable];
    const CarManager& buy = cat.Cars[buyIndex];
    const CarManager& dear = cat.Cars[cat.carSpawnSort[f.tooExpensive]];
    std::vector<FlowStep> s = {
        {"until-scene Garage 60", "Garage"},
        {"frames 30", "ok"},
        // The welcome, with its exact text.
        {"ui AlarmWindow/Window/Box/Title", "Title shown=1 text=\"خوش آمدید\""},
        {"ui AlarmWindow/Window/Box/text",
         "text shown=1 text=\"سلام به بازي کاورل خوش آمديد. \\n لطفا از نمايشگاه خودرو ها ديدن فرماييد.\""},
        {"ui CubeDetail/CarName", "CarName shown=0 text=\"\""},
        {"press StartButton", "not pressable"},
        {"press AlarmWindow/Window/Box/ok", "pressed"},
        // Into the shop: the first car of the browsing order.
        {"press CarShopButton", "pressed"},
        {kCarFrames, "ok"},
        {"ui CubeDetail/CarName", "CarName shown=1 text=\"" + first.CarName + "\""},
    };
    // Browse with the arrows up to the affordable car.
    for (int p = 1; p <= f.affordable; ++p) {
        s.push_back({"press NextCarButton", "pressed"});
        s.push_back({kCarFrames, "ok"});
    }
    s.push_back({"ui CubeDetail/CarName", "CarName shown=1 text=\"" + buy.CarName + "\""});
    s.push_back({"ui CarFeePanel/Price", "Price shown=1 text=\"" + std::to_string(buy.car_Cost) + "\""});
    // A car dearer than the wallet, from the list: the not-enough window, nothing spent.
    s.push_back({"press " + dear.CarName, "pressed"});
    s.push_back({kCarFrames, "ok"});
    s.push_back({"press BuyCarButton", "pressed"});
    s.push_back({"press CarBuyWindow/Box/Yes", "not shown"});
    s.push_back({"press NoCoinWindow/Box/Close", "pressed"});
    s.push_back({"get int Coins", "absent"});
    s.push_back({"get int YourCars" + std::to_string(cat.carSpawnSort[f.tooExpensive]), "absent"});
    // Back to the affordable car by the list, and buy it.
    s.push_back({"press " + buy.CarName, "pressed"});
    s.push_back({kCarFrames, "ok"});
    s.push_back({"press BuyCarButton", "pressed"});
    s.push_back({"press CarBuyWindow/Box/Yes", "pressed"});
    s.push_back({"get int Coins", std::to_string(5000 - buy.car_Cost)});
    s.push_back({"get int YourCars" + std::to_string(buyIndex), "1"});
    s.push_back({"get int SavedCar", "absent"});
    s.push_back({"ui BuyCarButton/Label", "Label shown=1 text=\"انتخاب\""});
    // Select it: back on the hub with the car shown.
    s.push_back({"press BuyCarButton", "pressed"});
    s.push_back({kCarFrames, "ok"});
    s.push_back({"get int SavedCar", std::to_string(buyIndex)});
    s.push_back({"ui CarShop_Panel/BuyCarButton/Label", "Label shown=0 text=\"انتخاب\""});
    s.push_back({"ui CubeDetail/CarName", "CarName shown=1 text=\"" + buy.CarName + "\""});
    s.push_back({"press StartButton", "pressed"});
    s.push_back({"press StartButton", "pressed"});
    return s;
}

// After a restart: the same car, no welcome.
inline std::vector<FlowStep> ReturnVisit(const CatalogueData& cat) {
    FlowCars f = PickFlowCars(cat);
    const int buyIndex = cat.carSpawnSort[f.affordable];
    return {
        {"until-scene Garage 60", "Garage"},
        {kCarFrames, "ok"},
        {"ui AlarmWindow/Window/Box/Title", "Title shown=0 text=\"\""},
        {"ui CubeDetail/CarName", "CarName shown=1 text=\"" + cat.Cars[buyIndex].CarName + "\""},
        {"get int SavedCar", std::to_string(buyIndex)},
        {"get int Coins", std::to_string(5000 - cat.Cars[buyIndex].car_Cost)},
        {"press StartButton", "pressed"},
    };
}

}  // namespace kavrel::test
