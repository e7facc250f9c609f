#pragma once
// The dresser on every single-player city car: the player's own car from the store, a computer
// driven car in random paint, or a parked car that starts without control. It dresses its car
// once, one group of changes a frame, from the operations every dresser shares.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class CarDashboard;
class CarPlate;
class Cubemap;
class DashboardHandController;
class StickerScript;
class Routine;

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

    MaterialPtr Body, Body_2, SpoilerMat, Glass_Material, Interior_Material, Interior_Material2,
        Interior_Material3;
    std::array<MaterialPtr, 4> RimMats;  // RimMat1 .. RimMat4
    std::vector<Ref<CarPlate>> Pelaks;
    Ref<StickerScript> sticker;
    Ref<GameObject> Spoilers;  // "SpoilerPos"
    Ref<GameObject> flRims, frRims, rlRims, rrRims;
    std::vector<Ref<GameObject>> emojis;

    int Rim_Id = 0, Spoiler_Id = 0, Poosteh_Id = 0;
    float Height_Front = 0.25f, Height_Rear = 0.25f, Camber_Front = 0, Camber_Rear = 0;
    Color BodyColor = Color::white(), Rim_Color = Color::white(), Spoiler_Color = Color::white(),
          PoostehColor = Color::black(), GlassColor = Color(0, 0, 0, 0.5f), InteriorColor = Color::white(),
          frontColor = Color::white(), flusherColor = Color::white();
    std::string PelakText;
    bool PelakNull = true;
    std::string stickerDefault = "0,0,0,0,0,0,0,0,0,0";
    std::string customData = "0:0:0:0:0";
    int steerCoverInt = 0, policeLightInt = 0;
    std::string emojiInt = "0,0,0,0,0,0";
    bool remap = false;

    Ref<GameObject> Dashboard_High, Dashboard_Low;
    Ref<DashboardHandController> dh;
    Ref<CarDashboard> cd;
    dressing::NeedleAngles needles;
    Ref<CarController> car;

    bool dressed = false;  // the last step has run

    void Start() override;
    void OnDestroy() override;

    // The city game sets it when its scene starts.
    static inline std::function<CityLook()> cityLook;

  private:
    Routine Dress();
    Routine DressPlayerCar(CityLook look);
    Routine DressComputerCar(CityLook look);
    Routine DressParkedCar();
    dressing::Wheels wheels() const;
    dressing::WheelColliders colliders() const;
    void takeMaterials();
    void paintBodies(const CityLook& look);
    void applyPlates(const std::string& text, bool nullPelak);
};

}  // namespace kavrel
