#include "car/CarInfo_Offline.hpp"

#include <cmath>
#include <random>

#include "car/CarAdditions.hpp"
#include "car/CarDashboard.hpp"
#include "car/CarPlate.hpp"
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

// A stored number the car cannot use (NaN, or far outside what any car does) falls back, with
// a warning naming the key, so a damaged save never flips a car into the sky.
float StoredFloat(const std::string& key, float fallback, float lo, float hi) {
    float v = PlayerStore::GetFloat(key, fallback);
    if (std::isfinite(v) && v >= lo && v <= hi) return v;
    float clamped = std::isfinite(v) ? (v < lo ? lo : hi) : fallback;
    Log::Warning("Stored " + key + " is out of range (" + std::to_string(v) + "); using " +
                 std::to_string(clamped));
    return clamped;
}

// An upgrade limit from the store: the model's own when absent or not positive, clamped with a
// warning when beyond any car.
float UpgradeLimit(const std::string& key, float modelValue, float most) {
    int v = PlayerStore::GetInt(key, 0);
    if (v <= 0) return modelValue;
    if (static_cast<float>(v) > most) {
        Log::Warning("Stored " + key + " is out of range (" + std::to_string(v) + "); using " +
                     std::to_string(static_cast<int>(most)));
        return most;
    }
    return static_cast<float>(v);
}

constexpr float kHeightRange = 2;   // metres either way
constexpr float kCamberRange = 30;  // degrees either way

std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}
int RandomInt(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(Rng());
}
Color RandomColor() {
    std::uniform_real_distribution<float> u(0, 1);
    Color c = Color::HSVToRGB(u(Rng()), u(Rng()), u(Rng()));
    c.a = 1;
    return c;
}

}  // namespace

void CarInfo_Offline::Start() {
    StartRoutine(Dress());
}

void CarInfo_Offline::OnDestroy() {
    if (GameObject* point = object().findDeep("Point")) Minimap::RemoveIcon(*point);
}

dressing::WheelColliders CarInfo_Offline::colliders() const {
    dressing::WheelColliders out{};
    if (car)
        for (int w = 0; w < 4; ++w) out[w] = car->wheelColliders[w].get();
    return out;
}

dressing::Wheels CarInfo_Offline::wheels() const {
    return {flRims.get(), frRims.get(), rlRims.get(), rrRims.get()};
}

void CarInfo_Offline::takeMaterials() {
    GameObject* modelRoot = dressing::ModelRoot(object());
    if (!modelRoot) return;
    Body = dressing::FirstMaterial(dressing::Body0(*modelRoot));
    Body_2 = dressing::FirstMaterial(dressing::ExtraBody0(*modelRoot));
    Spoilers = dressing::SpoilerPos(*modelRoot);
    Pelaks.clear();
    for (CarPlate* p : dressing::Plates(object())) Pelaks.emplace_back(*p);
    sticker = dressing::StickerHolder(object());
    Glass_Material = dressing::FirstMaterial(dressing::GlassMesh(*modelRoot));
}

void CarInfo_Offline::paintBodies(const CityLook& look) {
    for (auto* m : {Body.get(), Body_2.get()})
        if (m) dressing::PaintBody(*m, BodyColor, Poosteh_Id, PoostehColor, look.cubemap);
}

void CarInfo_Offline::applyPlates(const std::string& text, bool nullPelak) {
    std::vector<CarPlate*> plates;
    for (auto& p : Pelaks)
        if (p) plates.push_back(p.get());
    dressing::ApplyPlates(plates, text, nullPelak);
}

Routine CarInfo_Offline::Dress() {
    // Find the parts.
    car = getComponent<CarController>();
    takeMaterials();
    if (Dashboard_High) Dashboard_High->SetActive(true);
    co_await NextFrame{};

    // The weather's reflection on the paint and glass.
    CityLook look = cityLook ? cityLook() : CityLook{};
    if (look.hasWeather)
        for (auto* m : {Body.get(), Body_2.get(), Glass_Material.get()})
            if (m) {
                m->SetColor(dressing::kReflectionColor, look.reflectColor);
                m->SetFloat(dressing::kReflectionStrength, look.reflectStrength);
            }
    co_await NextFrame{};

    switch (SelectCarType) {
        case PlayerCar:
            co_await DressPlayerCar(look);
            break;
        case ComputerCar:
            co_await DressComputerCar(look);
            break;
        case ParkedCar:
            co_await DressParkedCar();
            break;
        default:
            break;
    }
    dressed = true;
}

Routine CarInfo_Offline::DressPlayerCar(CityLook look) {
    const int id = Car_Id;
    GameObject* modelRoot = dressing::ModelRoot(object());
    // Interior paints and the record's first values.
    if (Dashboard_Low) Dashboard_Low->SetActive(false);
    if (GameObject* dash = modelRoot ? dressing::Dashboard(*modelRoot) : nullptr) {
        GameObject* extra = dash->findChild("ExtraDashboard");
        GameObject* steering = dash->findChild("SteeringWheel");
        if (extra) Interior_Material = dressing::FirstMaterial(extra->childAt(0));
        Interior_Material2 = dressing::FirstMaterial(dash->childAt(0));
        if (steering) Interior_Material3 = dressing::FirstMaterial(steering->childAt(0));
    }
    Rim_Id = PlayerStore::GetInt(Keys::RimCar(id), 0);
    Spoiler_Id = PlayerStore::GetInt(Keys::SpoilerCar(id), 0);
    // A car the garage never dressed has no stored stance; it keeps the model's, on which it
    // drives, rather than a fixed height that may lift the wheels off the road.
    if (car && car->wheelColliders[0] && car->wheelColliders[2]) {
        Height_Front = car->wheelColliders[0]->transform().localPosition().y;
        Height_Rear = car->wheelColliders[2]->transform().localPosition().y;
    }
    if (PlayerStore::HasKey(Keys::FrontHeight(id)))
        Height_Front = StoredFloat(Keys::FrontHeight(id), Height_Front, -kHeightRange, kHeightRange);
    co_await NextFrame{};

    if (PlayerStore::HasKey(Keys::RearHeight(id)))
        Height_Rear = StoredFloat(Keys::RearHeight(id), Height_Rear, -kHeightRange, kHeightRange);
    if (PlayerStore::HasKey(Keys::FCamber(id)))
        Camber_Front = StoredFloat(Keys::FCamber(id), 0, -kCamberRange, kCamberRange);
    if (PlayerStore::HasKey(Keys::RCamber(id)))
        Camber_Rear = StoredFloat(Keys::RCamber(id), 0, -kCamberRange, kCamberRange);
    Poosteh_Id = PlayerStore::GetInt(Keys::Poosteh(id), 0);
    if (PlayerStore::HasKey(Keys::CarColor(id))) BodyColor = PlayerStore::GetColor(Keys::CarColor(id));
    frontColor = PlayerStore::GetColor(Keys::FrontLightColor(id), Color::white());
    flusherColor = PlayerStore::GetColor(Keys::FlusherLightColor(id), Color::white());
    stickerDefault = PlayerStore::GetString(Keys::Stickers(id), "0,0,0,0,0,0,0,0,0,0");
    co_await NextFrame{};

    // Stickers, and the rim's colour.
    if (sticker) dressing::ApplyStickers(*sticker, stickerDefault);
    if (Rim_Id == 0)
        Rim_Color = Color::white();
    else if (PlayerStore::HasKey(Keys::CarRimColor(id, Rim_Id)))
        Rim_Color = PlayerStore::GetColor(Keys::CarRimColor(id, Rim_Id));
    co_await NextFrame{};

    // Spoiler colour and plates.
    if (Spoiler_Id == 0)
        Spoiler_Color = BodyColor;
    else if (PlayerStore::HasKey(Keys::CarSpoilerColor(id, Spoiler_Id)))
        Spoiler_Color = PlayerStore::GetColor(Keys::CarSpoilerColor(id, Spoiler_Id));
    PelakText = PlayerStore::GetString(Keys::IranPelak(id), "");
    PelakNull = PlayerStore::GetBool(Keys::NullPelak(id), true);
    applyPlates(PelakText, PelakNull);
    co_await NextFrame{};

    // Fuel, the other colours, cover, emojis and police lights.
    if (car && PlayerStore::HasKey(Keys::Benzin_Car_(id)))
        car->fuelTank = StoredFloat(Keys::Benzin_Car_(id), car->fuelTankCapacity, 0, car->fuelTankCapacity);
    if (PlayerStore::HasKey(Keys::CarPoostehColor(id, Poosteh_Id)))
        PoostehColor = PlayerStore::GetColor(Keys::CarPoostehColor(id, Poosteh_Id));
    if (PlayerStore::HasKey(Keys::CarGlass(id))) GlassColor = PlayerStore::GetColor(Keys::CarGlass(id));
    if (PlayerStore::HasKey(Keys::CarInterior(id)))
        InteriorColor = PlayerStore::GetColor(Keys::CarInterior(id));
    steerCoverInt = PlayerStore::GetInt(Keys::CoverSteering(id), 0);
    emojiInt = PlayerStore::GetString(Keys::Emojis(id), "0,0,0,0,0,0");
    policeLightInt = PlayerStore::GetInt(Keys::PoliceLights(id), 0);
    co_await NextFrame{};

    // The needles, from the upgrades.
    remap = PlayerStore::GetBool(Keys::UseRemap(id));
    if (auto* extras = object().get<CarAdditions>()) extras->Remaped = remap;
    dh = object().getInChildren<DashboardHandController>(true);
    cd = object().getInChildren<CarDashboard>(true);
    if (dh && cd) {
        needles = dressing::NeedleAngles::From(cd->maxRPMAngle, static_cast<float>(dh->MaxUpRpmAngle),
                                               cd->maxSpeedAngle, static_cast<float>(dh->MaxUpSpeedAngle));
        // A car whose upgrades were never written keeps its model's limits: a limit of 0 would
        // leave it unable to move.
        dh->maxRPM = UpgradeLimit(Keys::UpgradeRPM(id), car ? car->maxEngineRPM : 0, 20000);
        dh->maxSpeed = UpgradeLimit(Keys::UpgradeSpeed(id), car ? car->maxspeed : 0, 600);
        cd->maxSpeed = dh->maxSpeed;
    }
    co_await NextFrame{};

    // Driving limits: speed, then RPM with its end angle, then the speed's end angle.
    if (car && dh)
        car->maxspeed =
            dressing::ControllerMaxSpeed(dh->maxSpeed, car->wheelTypeChoise == CarController::WheelType::AWD);
    co_await NextFrame{};
    if (car && dh) car->maxEngineRPM = dh->maxRPM;
    if (cd)
        cd->maxRPMAngle = needles.RpmEndAngle(PlayerStore::GetInt(Keys::RPM_Step(id), 0), cd->maxRPMAngle);
    co_await NextFrame{};
    if (cd)
        cd->maxSpeedAngle =
            needles.SpeedEndAngle(PlayerStore::GetInt(Keys::SPEED_Step(id), 0), false, cd->maxSpeedAngle);
    co_await NextFrame{};

    // Remap angle, emojis, cover and police lights, the rims.
    if (cd && remap) cd->maxSpeedAngle = needles.speedRemap;
    if (car) {
        flRims = car->wheelModels[0];
        frRims = car->wheelModels[1];
        rlRims = car->wheelModels[2];
        rrRims = car->wheelModels[3];
    }
    if (modelRoot) {
        if (GameObject* pos = dressing::EmojiPos(*modelRoot)) dressing::ShowEmojis(*pos, emojiInt, emojis);
        dressing::ShowSteeringCover(*modelRoot, steerCoverInt);
        dressing::ShowPoliceLight(*modelRoot, policeLightInt);
    }
    co_await NextFrame{};
    dressing::ShowRim(wheels(), Rim_Id);
    co_await NextFrame{};
    dressing::ZeroWheelPositions(wheels());
    RimMats = dressing::TakeRimMaterials(wheels(), Rim_Id);
    co_await NextFrame{};

    // Body kit and camber, then ride height.
    if (GameObject* point = object().findDeep("Point")) point->SetActive(false);
    customData = PlayerStore::GetString(Keys::CustomData(id), "0:0:0:0:0");
    dressing::ShowBodyKit(object(), customData);
    co_await NextFrame{};
    dressing::ApplyStance(colliders(), Height_Front, Height_Rear, Camber_Front, Camber_Rear);
    if (car) car->AlignWheels();
    co_await NextFrame{};

    // Paint: body, glass, interior, rims, spoiler.
    paintBodies(look);
    co_await NextFrame{};
    if (Glass_Material) dressing::PaintGlass(*Glass_Material, GlassColor, look.cubemap);
    const MaterialPtr interiors[3] = {Interior_Material, Interior_Material2, Interior_Material3};
    dressing::PaintInterior(interiors, InteriorColor);
    dressing::PaintRims(RimMats, Rim_Color);
    if (Spoilers) SpoilerMat = dressing::ShowSpoiler(*Spoilers, Spoiler_Id, Spoiler_Color);
    co_await NextFrame{};

    // Extras and the engine.
    if (car) {
        dressing::CarExtras extras = dressing::CarExtras::Read(id);
        dressing::ApplyExtras(*car, extras);
        CarAdditions& add = CarAdditions::Of(object());
        add.useSmoker = extras.smoker;
        add.LightColor = frontColor;
        add.FlusherColor = flusherColor;
        // The engine sound stops rising at the new limit; the whine comes with the turbo.
        if (auto* sound = object().getInChildren<EngineSound>(true)) {
            sound->rpmLimit = car->maxEngineRPM;
            if (sound->superchargerSound) sound->superchargerSound->SetActive(car->useTurbo);
        }
    }
}

Routine CarInfo_Offline::DressComputerCar(CityLook look) {
    if (car) car->externalController = true;
    Rim_Id = RandomInt(0, 5);
    Spoiler_Id = RandomInt(0, 5);
    Poosteh_Id = RandomInt(0, 7);
    BodyColor = RandomColor();
    Rim_Color = RandomColor();
    Spoiler_Color = RandomColor();
    for (auto& p : Pelaks)
        if (p) p->SetPelak();
    if (car) {
        car->useNOS = true;
        car->useExhaustFlame = true;
        car->useTurbo = true;
    }
    if (GameObject* point = object().findDeep("Point")) {
        point->SetActive(true);
        if (auto* marker = point->get<MapMarker>()) marker->iconColor = BodyColor;
    }
    paintBodies(look);
    co_await NextFrame{};

    if (Glass_Material) dressing::PaintGlass(*Glass_Material, GlassColor, look.cubemap);
    if (car) {
        flRims = car->wheelModels[0];
        frRims = car->wheelModels[1];
        rlRims = car->wheelModels[2];
        rrRims = car->wheelModels[3];
    }
    co_await NextFrame{};

    dressing::ShowRim(wheels(), Rim_Id);
    dressing::ZeroWheelPositions(wheels());
    RimMats = dressing::TakeRimMaterials(wheels(), Rim_Id);
    dressing::PaintRims(RimMats, Rim_Color);
    if (Spoilers) SpoilerMat = dressing::ShowSpoiler(*Spoilers, Spoiler_Id, Spoiler_Color);
}

Routine CarInfo_Offline::DressParkedCar() {
    if (car) car->canControl = false;
    Rim_Id = 0;
    Spoiler_Id = 0;
    Height_Front = Height_Rear = -0.3f;
    Camber_Front = Camber_Rear = 0;
    Poosteh_Id = 0;
    frontColor = flusherColor = Color::white();
    co_await NextFrame{};

    PelakText.clear();
    applyPlates(PelakText, true);
    co_await NextFrame{};

    dressing::ApplyStance(colliders(), Height_Front, Height_Rear, Camber_Front, Camber_Rear);
    co_await NextFrame{};

    if (car) {
        car->AlignWheels();
        car->useFuelConsumption = false;
        car->useNOS = false;
        car->useExhaustFlame = false;
        car->useTurbo = false;
    }
    CarAdditions::Of(object()).useSmoker = false;
}

}  // namespace kavrel
