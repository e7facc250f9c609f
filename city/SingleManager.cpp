#include "city/SingleManager.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "car/CarAdditions.hpp"
#include "car/CarInfo_Offline.hpp"
#include "car/PenomaticManager.hpp"
#include "city/BenzinManager.hpp"
#include "city/CityMap.hpp"
#include "city/MoeiManager.hpp"
#include "city/PlayerCar.hpp"
#include "city/PlayerControls.hpp"
#include "city/WeatherManager.hpp"
#include "kits/EngineSound.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/InputMap.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

constexpr const char* kDrift = " دریفت";
constexpr const char* kOneLitre = "1 لیتر بنزین دریافت کردید.";
constexpr int kPenoRefill = 200;  // coins for a full air-suspension charge

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
bool Shown(const Ref<GameObject>& o) {
    return o && o->activeSelf();
}
void Pressable(const Ref<Button>& b, bool on) {
    if (b) b->interactable = on;
}

// Whole numbers as two digits, the sign before them.
std::string TwoDigits(int v) {
    // Two digits are a minimum width: 7 gives "07", -5 gives "-05" and 120 stays "120".
    char buf[16];
    std::snprintf(buf, sizeof buf, v < 0 ? "-%02d" : "%02d", std::abs(v));
    return buf;
}

}  // namespace

void SingleManager::Awake() {
    instance = *this;
    M = getComponent<MoeiManager>();
    Car_Id = PlayerStore::GetInt(Keys::SelectedCar, 0);
    // Zero means traffic is on, and so does a key that was not stored yet.
    if (CarsTraffic) CarsTraffic->SetActive(PlayerStore::GetInt(Keys::GameTraffic, 0) == 0);
    // The cars the city spawns take its reflections and weather.
    Ref<SingleManager> self = *this;
    // The callback holds a Ref and tests it before use, so a call without a living manager gets
    // the default cubemap. The weather is looked up at each call, so a car takes the values of the
    // moment it asks.
    CarInfo_Offline::cityLook = [self] {
        CityLook look;
        if (self) look.cubemap = self->gameCubemap;
        if (WeatherManager* w = WeatherManager::instance.get()) {
            look.hasWeather = true;
            look.reflectColor = w->carReflectColor;
            look.reflectStrength = w->carReflect;
        }
        return look;
    };
}

void SingleManager::OnDestroy() {
    CarInfo_Offline::cityLook = nullptr;
    if (MyCar) PlayerCar::Release(*MyCar);
}

void SingleManager::Start() {
    // A broken map sends the player back to the garage; its fault is already logged.
    for (CityMapSetup* setup : FindObjectsOfType<CityMapSetup>(true))
        if (!setup->ok()) mapFailed = true;
    // Leaves before any timer or car exists, so nothing here works on the failed map while the
    // garage loads.
    if (mapFailed) {
        Log::Error("The city map did not load (" + CityMapSetup::LastError() + "); back to the garage");
        SceneManager::LoadScene("LoadGarage");
        return;
    }
    hasTimer = PlayerStore::GetBool(Keys::TimerPlaying, false);
    // Volumes: an absent key is written as full.
    for (auto [key, value] : {std::pair{Keys::CarSound, &car_Sound}, std::pair{Keys::UiSound, &ui_Sound}}) {
        if (!PlayerStore::HasKey(key)) PlayerStore::SetFloat(key, 1);
        float v = PlayerStore::GetFloat(key, 1);
        // A value that is not finite becomes 1, -0.3 becomes 0 and 1.7 becomes 1. The corrected
        // number is used for this session and not written back.
        if (!std::isfinite(v) || v < 0 || v > 1) {
            float clamped = std::isfinite(v) ? (v < 0 ? 0.0f : 1.0f) : 1.0f;
            Log::Warning("Stored " + std::string(key) + " is out of range; using " + std::to_string(clamped));
            v = clamped;
        }
        *value = v;
    }
    // Showing the stored volume must not count as the player moving the slider, so the change
    // handler is left out.
    if (CarVolumeSlider) CarVolumeSlider->setValueWithoutNotify(car_Sound);
    if (UiVolumeSlider) UiVolumeSlider->setValueWithoutNotify(ui_Sound);

    ApplyStoredInputDevice();
    // The row method is called directly instead of Controller, which would store the value that
    // was just read.
    setSteeringRow(PlayerStore::GetInt(Keys::Controller, 0));
    int graphic = PlayerStore::GetInt(Keys::Graphic, 0);
    QualitySettings::SetQualityLevel(graphic);
    setGraphicRow(graphic);
    // The car is spawned further down, so this call sets the buttons and the global gear setting;
    // MyCar is still unset.
    setGearboxRow(PlayerStore::GetBool(Keys::GearboxType, false));
    refreshWallet();
    // The wallet labels are polled, so coins earned elsewhere need no call to this class but may
    // show up to two seconds late.
    InvokeRepeating([this] { refreshWallet(); }, 1, 2);
    // Two ticks a second, which makes drift_p a count of half seconds.
    InvokeRepeating([this] { DriftTick(); }, 5, 0.5f);
    spawnCar();
}

void SingleManager::spawnCar() {
    const std::string path = "OfflineCars/" + std::to_string(Car_Id);
    auto prefab = Resources::Load<Prefab>(path);
    if (!prefab) {
        Log::Error("The city has no car model " + path + "; back to the garage");
        SceneManager::LoadScene("LoadGarage");
        return;
    }
    Vector3 pos = SpawnPoint ? SpawnPoint->transform().position() : Vector3::zero();
    Quaternion rot = SpawnPoint ? SpawnPoint->transform().rotation() : Quaternion::identity();
    GameObject& car = Resources::Instantiate(*prefab, pos, rot);
    car.setTag("Player");
    // One name the console can ask for; traffic cars of the same model share the model's.
    car.setName("PlayerCar");
    MyCar = car.get<CarController>();
    if (!MyCar) {
        Log::Error("The city car model " + path + " has no car controller; back to the garage");
        SceneManager::LoadScene("LoadGarage");
        return;
    }
    MyCar->canControl = true;
    PlayerCar::Possess(*MyCar);
}

void SingleManager::refreshWallet() {
    if (CoinInGame) CoinInGame->text = std::to_string(Coin::Coins);
    if (DiamondInGame) DiamondInGame->text = std::to_string(Coin::Diamonds);
}

// Each tick spent drifting adds one point and refreshes the open popup; the first tick without a
// drift closes the streak. Three seconds of drifting, about 6 ticks, pay 6 coins.
void SingleManager::DriftTick() {
    if (!MyCar) return;
    if (!MyCar->drifting) {
        endStreak();
        return;
    }
    drift_p += 1;
    if (drift_p > 1 && M) M->ShowWindow(std::to_string(drift_p) + kDrift, false);
}

void SingleManager::endStreak() {
    // A single tick is not a drift; it carries into the next streak.
    if (drift_p < 2) return;
    // The closing call takes the popup away, and the streak is paid before the counter is cleared.
    if (M) M->ShowWindow(std::to_string(drift_p) + kDrift, true);
    Coin::AddCoin(drift_p);
    drift_p = 0;
}

std::string SingleManager::TimerLabel(float t) {
    if (!std::isfinite(t)) t = 0;
    // The clock stops at zero: a test drive has no time past its end.
    t = std::fmax(0.0f, std::fmin(5999.0f, t));  // the label's four digits
    int minutes = static_cast<int>(std::floor(t / 60));
    int seconds = static_cast<int>(std::floor(std::fmod(t, 60.0f)));
    return TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

// Gears count from zero inside and from one on the label: 0 reads "1", and -1 is reverse.
std::string SingleManager::GearLabel(int gear) {
    return gear == -1 ? "R" : std::to_string(gear + 1);
}

void SingleManager::LateUpdate() {
    // The keyboard's and the gamepad's pause; the touch device pauses by its on-screen button.
    DefinePlayerActions();
    if (CarControllerSettings::controllerType() != ControllerType::Mobile && InputMap::Pressed("Pause"))
        StopPanel();
    if (hasTimer) {
        // A test drive never burns fuel.
        if (MyCar) MyCar->useFuelConsumption = false;
        if (timeEndText) timeEndText->object().SetActive(true);
        timeToEnd = std::fmax(0.0f, timeToEnd - Time::deltaTime());
        if (timeEndText) timeEndText->text = TimerLabel(timeToEnd);
        if (timeToEnd <= 0) Show(timerEndPanel, true);
    }
}

bool SingleManager::paused() const {
    return Shown(PausePanel);
}

// Steps back one level per call: open options close first and leave the game paused, then the
// pause panel closes and time resumes. With neither open, the game pauses.
void SingleManager::togglePause() {
    if (Shown(pausePanelOption)) {
        Show(pausePanelOption, false);
        return;
    }
    if (Shown(PausePanel)) {
        Show(PausePanel, false);
        resumeTime();
        return;
    }
    Show(PausePanel, true);
    Time::setTimeScale(0);
    AudioListener::SetPause(true);
}

// Undoes both halves of a pause. Whatever closes the pause panel for good has to call this, or the
// game stays frozen and silent.
void SingleManager::resumeTime() {
    Time::setTimeScale(1);
    AudioListener::SetPause(false);
}

void SingleManager::pausePanelResume() {
    resumeTime();
    Show(PausePanel, false);
}

void SingleManager::pausePanelOptions() {
    if (!Shown(pausePanelOption)) {
        // The pause panel is shown beneath the options, so closing them leads back to it.
        Show(PausePanel, true);
        Show(pausePanelOption, true);
    } else {
        Show(pausePanelOption, false);
    }
}

void SingleManager::pausePanelExit() {
    // Time and sound are set through static calls, not on this object, so they are put right
    // before the garage loads.
    resumeTime();
    Show(PausePanel, false);
    Show(pausePanelOption, false);
    SceneManager::LoadScene("LoadGarage");
}

// Applies a steering kind and makes its button unpressable, which marks the choice; the other two
// stay pressable. An id outside 0 to 2 changes nothing. PlayerControls notices the new kind on its
// next update and swaps the touch controls.
void SingleManager::setSteeringRow(int id) {
    if (id < 0 || id > 2) return;
    CarControllerSettings::setMobileSteering(id == 0   ? MobileSteering::SteeringWheel
                                             : id == 1 ? MobileSteering::TouchButtons
                                                       : MobileSteering::Tilt);
    Pressable(SteeringWheel, id != 0);
    Pressable(ButtonSteer, id != 1);
    Pressable(SensorSteer, id != 2);
}

// Marks the buttons alone; the callers set the quality level themselves.
void SingleManager::setGraphicRow(int level) {
    if (level < 0 || level > 2) return;
    Pressable(lowGraphic, level != 0);
    Pressable(mediumGraphic, level != 1);
    Pressable(highGraphic, level != 2);
}

// The two buttons are opposites, and the shift buttons and gear label are visible just for a
// manual gearbox. The choice goes to the global setting and also to the car if it is already
// there.
void SingleManager::setGearboxRow(bool manual) {
    Pressable(AutoGear, manual);
    Pressable(ManualGear, !manual);
    Show(gearUp, manual);
    Show(gearDown, manual);
    if (CurrentGearShow) CurrentGearShow->object().SetActive(manual);
    CarControllerSettings::setAutomaticGear(!manual);
    if (MyCar) MyCar->automaticGear = !manual;
}

void SingleManager::Controller(int id) {
    setSteeringRow(id);
    PlayerStore::SetInt(Keys::Controller, id);
}

void SingleManager::GraphicSet(int level) {
    setGraphicRow(level);
    QualitySettings::SetQualityLevel(level);
    PlayerStore::SetInt(Keys::Graphic, level);
}

void SingleManager::SelectGearboxType(int d) {
    setGearboxRow(d != 0);
    // Filled at once so the label that has just appeared shows the current gear; without a car it
    // reads "1".
    if (d != 0 && CurrentGearShow) CurrentGearShow->text = GearLabel(MyCar ? MyCar->currentGear : 0);
    PlayerStore::SetBool(Keys::GearboxType, d != 0);
}

// One slider drives the stored value, the car's engine and the weather. The weather's maximum is
// set before its refresh, which is called to take up the new volume.
void SingleManager::change_Car_Sound(float v) {
    car_Sound = v;
    PlayerStore::SetFloat(Keys::CarSound, v);
    if (MyCar) {
        MyCar->maxEngineSoundVolume = v;
        if (auto* sound = MyCar->object().getInChildren<EngineSound>(true)) sound->maxVolume = v;
    }
    if (WeatherManager* w = WeatherManager::instance.get()) {
        w->maxVolume = v;
        w->RefreshSoundVolume();
    }
}

void SingleManager::change_Ui_Sound(float v) {
    ui_Sound = v;
    PlayerStore::SetFloat(Keys::UiSound, v);
}

// Frees a stuck or overturned car: it is lifted by 3 and keeps just its heading, so angles (10,
// 40, 180) become (0, 40, 0). Its speed and spin are cleared so it does not carry on tumbling. The
// button rests for a second, so quick presses cannot stack the lifts.
void SingleManager::upDownButon() {
    Pressable(UpDownKey, false);
    if (CarController* car = CarSceneManager::activePlayerVehicle()) {
        Transform& t = car->transform();
        t.setPosition(t.position() + Vector3{0, 3, 0});
        t.setEulerAngles({0, t.eulerAngles().y, 0});
        if (auto* body = car->object().get<Rigidbody>()) {
            body->velocity = Vector3::zero();
            body->angularVelocity = Vector3::zero();
        }
    }
    Invoke([this] { Pressable(UpDownKey, true); }, 1);
}

void SingleManager::BenzinPanel() {
    if (Shown(BenzinWindow)) {
        Show(BenzinWindow, false);
        Pressable(BenzinCoinButton, true);
        return;
    }
    Show(BenzinWindow, true);
    if (!Wallet::CanAfford(Price::Diamonds(1))) Pressable(BenzinCoinButton, false);
}

void SingleManager::BenzinBuyCoin() {
    // A button held over from before the balance ran out must not sell for nothing.
    bool bought = Purchases::Buy(Price::Diamonds(1), [] {
        if (CarController* car = CarSceneManager::activePlayerVehicle()) {
            car->fuelTank = std::fmin(car->fuelTankCapacity, car->fuelTank + 1);
            BenzinManager::StoreFuel(*car);
        }
    });
    if (!bought) return;
    if (auto* bm = getComponent<BenzinManager>(); bm && bm->Window) {
        bm->Window->SetActive(true);
        for (size_t i = 0; i < 2; ++i)
            if (GameObject* c = bm->Window->childAt(i))
                if (auto* t = c->getInChildren<Text>(true)) t->text = kOneLitre;
    }
    Show(BenzinWindow, false);
}

void SingleManager::PenomaticBut() {
    Show(PenoBuyWindow, true);
    Pressable(PenoCoinButton, Wallet::CanAfford(Price::Coins(kPenoRefill)));
}

void SingleManager::PenoIntialize(int id) {
    if (auto* pm = getComponent<PenomaticManager>()) {
        if (!pm->PenoBuyWindow) pm->PenoBuyWindow = PenoBuyWindow;
        pm->PenoIntialize(id);
        return;
    }
    if (id == 1) {
        Purchases::Buy(Price::Coins(kPenoRefill), [] {
            PlayerStore::SetFloat(Keys::PenomaticCharge(PlayerStore::GetInt(Keys::SelectedCarMulti, 0)),
                                  1000);
        });
        Show(PenoBuyWindow, false);
    } else if (id == 0) {
        Show(PenoBuyWindow, false);
    }
}

// Swaps the pause panel and the driving controls for the suspension window and lets time run
// again, so the car can respond while it is adjusted.
void SingleManager::OpenPeno() {
    Show(PausePanel, false);
    Show(PenomaticWindow, true);
    Show(controlUi, false);
    if (CarController* car = CarSceneManager::activePlayerVehicle()) {
        // The order must match the car's wheelColliders, as slider and wheel are paired by index.
        // The sliders start from the car's present travel, without firing their change handlers.
        Ref<Slider> sliders[4] = {fLeftPeno, fRightPeno, RleftPeno, rRightPeno};
        for (int w = 0; w < 4; ++w)
            if (sliders[w] && car->wheelColliders[w])
                sliders[w]->setValueWithoutNotify(car->wheelColliders[w]->suspensionDistance);
    }
    resumeTime();
}

// `wheel` must be 0 to 3, the indices that OpenPeno uses. A value that is not finite is refused,
// so it cannot reach the wheel's physics.
void SingleManager::setTravel(int wheel, float v) {
    if (!std::isfinite(v)) return;
    if (CarController* car = CarSceneManager::activePlayerVehicle())
        if (auto& w = car->wheelColliders[wheel]) w->suspensionDistance = v;
}

// The gear control belongs to the touch device and switches its own object off as soon as it is
// enabled under another one.
void CustomGearMobile::OnEnable() {
    if (CarControllerSettings::controllerType() != ControllerType::Mobile) object().SetActive(false);
}

void CustomGearMobile::ResetGear() {
    // The label is looked up on first use and kept. Without a car the gear counts as 0, which
    // reads "1".
    if (!label) label = getComponent<Text>();
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (label) label->text = SingleManager::GearLabel(car ? car->currentGear : 0);
}

}  // namespace kavrel
