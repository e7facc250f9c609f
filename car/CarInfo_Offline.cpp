#include "car/CarInfo_Offline.hpp"

#include <cmath>
#include <random>

#include "car/CarAdditions.hpp"
#include "car/CarDashboard.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "car/StickerScript.hpp"
#include "kits/EngineSound.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Routine.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

// An upgrade limit from the record: the model's own when never set, clamped with a warning
// naming its key when beyond any car.
float UpgradeLimit(int stored, float modelValue, float most, const std::string& key) {
    if (stored <= 0) return modelValue;
    if (static_cast<float>(stored) > most) {
        Log::Warning("Stored " + key + " is out of range (" + std::to_string(stored) + "); using " +
                     std::to_string(static_cast<int>(most)));
        return most;
    }
    return static_cast<float>(stored);
}

// One generator for the whole program, seeded at its first use, so cars dressed one after another
// continue the same sequence instead of repeating it.
std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}
// Both ends are included: RandomInt(0, 5) has six outcomes.
int RandomInt(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(Rng());
}
Color RandomColor() {
    std::uniform_real_distribution<float> u(0, 1);
    Color c = Color::HSVToRGB(u(Rng()), u(Rng()), u(Rng()));
    // Sets full opacity, whatever alpha the conversion returned.
    c.a = 1;
    return c;
}

}  // namespace

void CarInfo_Offline::Start() {
    car = getComponent<CarController>();
    CarRig* rig = getComponent<CarRig>();
    if (Dashboard_High) Dashboard_High->SetActive(true);
    if (rig) {
        // The city's reflections, and the weather's on the paint and glass.
        CityLook city = cityLook ? cityLook() : CityLook{};
        rig->reflection = city.cubemap;
        if (city.hasWeather)
            for (auto* m : {rig->body.get(), rig->extraBody.get(), rig->glass.get()})
                if (m) {
                    m->SetColor(dressing::kReflectionColor, city.reflectColor);
                    m->SetFloat(dressing::kReflectionStrength, city.reflectStrength);
                }
        switch (SelectCarType) {
            case PlayerCar:
                DressPlayerCar(*rig);
                break;
            case ComputerCar:
                DressComputerCar(*rig);
                break;
            case ParkedCar:
                DressParkedCar(*rig);
                break;
            default:
                break;
        }
    }
    dressed = true;
}

// Takes the car's icon off the minimap along with the car. A model without a "Point" has nothing
// to remove.
void CarInfo_Offline::OnDestroy() {
    if (GameObject* point = object().findDeep("Point")) Minimap::RemoveIcon(*point);
}

void CarInfo_Offline::DressPlayerCar(CarRig& rig) {
    if (Dashboard_Low) Dashboard_Low->SetActive(false);
    if (rig.point) rig.point->SetActive(false);
    look = LoadCarLook(Car_Id);
    Dress(rig, look);
    frontColor = look.FrontLightColor;
    flusherColor = look.FlusherLightColor;
    Tune(rig);
}

void CarInfo_Offline::Tune(CarRig& rig) {
    const int id = Car_Id;
    // A tank the record never held keeps the model's; one beyond the tank is clamped.
    if (car && look.HaveFuel != kModelsOwnFuel) {
        float v = look.HaveFuel, cap = car->fuelTankCapacity;
        if (std::isfinite(v) && v >= 0 && v <= cap) {
            car->fuelTank = v;
        } else {
            float used = std::isfinite(v) ? (v < 0 ? 0 : cap) : cap;
            Log::Warning("Stored " + Keys::Benzin_Car_(id) + " is out of range (" + std::to_string(v) +
                         "); using " + std::to_string(used));
            car->fuelTank = used;
        }
    }
    CarAdditions& add = CarAdditions::Of(object());
    add.Remaped = look.UseRemap;

    // The needles and the driving limits from the upgrades.
    dh = rig.hands;
    cd = rig.gauges;
    if (dh && cd) {
        needles = dressing::NeedleAngles::From(cd->maxRPMAngle, static_cast<float>(dh->MaxUpRpmAngle),
                                               cd->maxSpeedAngle, static_cast<float>(dh->MaxUpSpeedAngle));
        // A car whose upgrades were never written keeps its model's limits: a limit of 0 would
        // leave it unable to move.
        dh->maxRPM = UpgradeLimit(look.UpgradeRpm, car ? car->maxEngineRPM : 0, 20000, Keys::UpgradeRPM(id));
        dh->maxSpeed = UpgradeLimit(look.UpgradeSpeed, car ? car->maxspeed : 0, 600, Keys::UpgradeSpeed(id));
        cd->maxSpeed = dh->maxSpeed;
        if (car) dressing::ApplyDrivingLimits(*car, dh->maxSpeed, dh->maxRPM);
        cd->maxRPMAngle = needles.RpmEndAngle(look.RpmStep, cd->maxRPMAngle);
        cd->maxSpeedAngle = needles.SpeedEndAngle(look.SpeedStep, look.UseRemap, cd->maxSpeedAngle);
    }

    // Extras and the engine: the sound stops rising at the new limit, the whine comes with the turbo.
    if (!car) return;
    dressing::CarExtras extras;
    extras.nitro = look.UseNitro;
    extras.backfire = look.UseBackfire;
    extras.smoker = look.UseSmoker;
    extras.turbo = look.UseTurbo;
    dressing::ApplyExtras(*car, extras);
    add.useSmoker = extras.smoker;
    if (EngineSound* sound = rig.engineSound.get()) {
        sound->rpmLimit = car->maxEngineRPM;
        if (sound->superchargerSound) sound->superchargerSound->SetActive(car->useTurbo);
    }
}

void CarInfo_Offline::DressComputerCar(CarRig& rig) {
    look = ModelLook(rig);
    look.Car_Id = Car_Id;
    look.RimSelected = RandomInt(0, 5);
    look.SpoilerSelected = RandomInt(0, 5);
    look.DecalSelected = RandomInt(0, 7);
    look.BodyColor = RandomColor();
    look.Rim_Color = RandomColor();
    look.Spoiler_Color = RandomColor();
    Dress(rig, look);
    if (car) {
        car->useNOS = true;
        car->useExhaustFlame = true;
        car->useTurbo = true;
    }
    if (rig.point) {
        rig.point->SetActive(true);
        if (auto* marker = rig.point->get<MapMarker>()) marker->iconColor = look.BodyColor;
    }
}

void CarInfo_Offline::DressParkedCar(CarRig& rig) {
    if (car) car->canControl = false;
    look = ModelLook(rig);
    look.Car_Id = Car_Id;
    look.FrontHeight = look.RearHeight = -0.3f;
    look.FrontCamber = look.RearCamber = 0;
    look.IranianPelak.clear();
    look.WithoutPelak = true;
    Dress(rig, look);
    frontColor = flusherColor = Color::white();
    if (car) {
        car->useFuelConsumption = false;
        car->useNOS = false;
        car->useExhaustFlame = false;
        car->useTurbo = false;
    }
    CarAdditions::Of(object()).useSmoker = false;
}

}  // namespace kavrel
