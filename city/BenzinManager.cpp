#include "city/BenzinManager.hpp"

#include <cmath>
#include <sstream>

#include "car/CarInfo_Offline.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

constexpr const char* kNoCoins = "سکه نداری !";
constexpr const char* kTankFull = "باک بنزین پر است.";
constexpr const char* kEngineOn = "خودرو را خاموش نمایید.";

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// The player's car behind a collider: its root is tagged "Player".
CarController* PlayerCarOf(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (!root.CompareTag("Player")) return nullptr;
    return root.get<CarController>();
}

}  // namespace

// A car without CarInfo_Offline falls back to the selected car's stored id, or 0 if none is
// stored. The id picks the fuel key, so cars with the same id share one saved tank.
int BenzinManager::CarIdOf(const CarController& car) {
    if (auto* info = car.object().get<CarInfo_Offline>()) return info->Car_Id;
    return PlayerStore::GetInt(Keys::SelectedCarMulti, 0);
}

void BenzinManager::StoreFuel(const CarController& car) {
    float fuel = car.fuelTank;
    if (!std::isfinite(fuel)) return;  // never save what the store could not give back
    PlayerStore::SetFloat(Keys::Benzin_Car_(CarIdOf(car)), fuel);
}

void BenzinManager::Start() {
    InvokeRepeating([this] { benzinSave(); }, 2, 5);
}

// With a capacity of 60 and 45 litres in the tank, fuelNeed becomes 15, the gauge 0.75 and the
// slider's maximum 15.
void BenzinManager::saveFrom(CarController& car) {
    fuelNeed = car.fuelTankCapacity - car.fuelTank;
    StoreFuel(car);
    if (FuelFill && car.fuelTankCapacity > 0) FuelFill->setFillAmount(car.fuelTank / car.fuelTankCapacity);
    // Under one litre of room the slider keeps its previous maximum; Serve calls the tank full at
    // the same threshold.
    if (slid && fuelNeed >= 1) slid->setMaxValue(fuelNeed);
}

void BenzinManager::benzinSave() {
    // The car found first is kept and looked up again only while Mycar is empty, whereas
    // SaveBenzin asks for the active car on every pass.
    if (!Mycar) Mycar = CarSceneManager::activePlayerVehicle();
    if (!Mycar) return;
    saveFrom(*Mycar);
}

void BenzinManager::StartOffline() {
    Mycar = CarSceneManager::activePlayerVehicle();
    InvokeRepeating([this] { SaveBenzin(); }, 0.2f, 3);
}

void BenzinManager::SaveBenzin() {
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return;
    saveFrom(*car);
    if (CoinText) CoinText->text = std::to_string(Coin::Coins);
}

void BenzinManager::SliderChange() {
    float v = slid ? slid->value() : 0;
    // buyBenzin charges this stored value without working it out again, so it has to follow every
    // slider move. 12 litres cost 240 coins.
    cost = static_cast<int>(v) * kLitrePrice;
    std::ostringstream litres;
    litres << v;
    if (helpLitr) helpLitr->text = litres.str() + " لیتر / " + std::to_string(cost) + " سکه";
}

void BenzinManager::buyBenzin() {
    bool bought = Purchases::Buy(Price::Coins(cost), [this] {
        if (CarController* car = CarSceneManager::activePlayerVehicle()) {
            float litres = slid ? slid->value() : 0;
            car->fuelTank = std::fmin(car->fuelTankCapacity, car->fuelTank + litres);
            StoreFuel(*car);
        }
    });
    if (!bought) {
        if (NoCoinWin) {
            NoCoinWin->SetActive(true);
            if (auto* t = NoCoinWin->getInChildren<Text>(true)) t->text = kNoCoins;
            Invoke([this] { DisableProblem(); }, 2);
        }
        if (offerFuelAd)
            offerFuelAd();
        else
            Log::Info("No fuel ad to offer");
        return;
    }
    Show(FuelWindow, false);
    for (BenzinTrigger* t : FindObjectsOfType<BenzinTrigger>(true)) t->fuelGeted = true;
}

void BenzinManager::DialogWindow(bool show) {
    Show(Window, show);
}

void BenzinManager::DisableProblem() {
    Show(NoCoinWin, false);
}

void BenzinManager::ShowProblem(const std::string& text) {
    Show(ProblemWindow, true);
    if (ProblemWindow)
        if (auto* t = ProblemWindow->getInChildren<RtlText>(true)) t->text = text;
}

void BenzinTrigger::OnTriggerStay(Collider& other) {
    CarController* car = PlayerCarOf(other);
    if (!car) return;
    Rigidbody* body = other.attachedRigidbody();
    if (!body) body = car->object().get<Rigidbody>();
    Serve(*car, body ? body->velocity.magnitude() : 0);
}

void BenzinTrigger::Serve(CarController& car, float speed) {
    if (fuelGeted || !BM) return;
    if (!(speed <= 2)) return;  // a speed the simulation lost counts as moving
    // The full tank is tested before the engine, so a full car with its engine running is told
    // only about the tank.
    if (BM->fuelNeed < 1) {
        BM->ShowProblem(kTankFull);
        Show(BM->FuelWindow, false);
    } else if (car.engineRunning) {
        BM->ShowProblem(kEngineOn);
        Show(BM->FuelWindow, false);
    } else {
        Show(BM->ProblemWindow, false);
        Show(BM->FuelWindow, true);
    }
}

void BenzinTrigger::OnTriggerExit(Collider& other) {
    if (!other.gameObject().root().CompareTag("Player")) return;
    if (BM) {
        Show(BM->FuelWindow, false);
        Show(BM->ProblemWindow, false);
        Show(BM->NoCoinWin, false);
    }
    // Leaving ends the visit, and Serve will sell again on the next one.
    fuelGeted = false;
}

}  // namespace kavrel
