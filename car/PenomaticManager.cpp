#include "car/PenomaticManager.hpp"

#include <cmath>

#include "car/CarIfo.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {
constexpr float kFull = 1000;
constexpr int kRefillPrice = 200;
}  // namespace

void PenomaticManager::Start() {
    carId = PlayerStore::GetInt(Keys::SelectedCarMulti, 0);
    hasPeno = PlayerStore::GetBool(Keys::UsePeno(carId));
    if (PenomaticButton) PenomaticButton->SetActive(hasPeno);
    penomaticCharge = PlayerStore::GetFloat(Keys::PenomaticCharge(carId), kFull);
    // The lower bound is -1, not 0: LateUpdate tests the charge before taking 0.2 from it, so a
    // spent charge is stored slightly below zero.
    if (!std::isfinite(penomaticCharge) || penomaticCharge > kFull || penomaticCharge < -1) {
        Log::Warning("Stored " + Keys::PenomaticCharge(carId) + " is out of range; using a full charge");
        penomaticCharge = kFull;
    }
    showCharge();
    takeCar();
    InvokeRepeating([this] { SavePeno(); }, 1, 2);
    InvokeRepeating([this] { NowSyncPeno(); }, 3, 0.5f);
}

bool PenomaticManager::takeCar() {
    if (!car) car = CarSceneManager::activePlayerVehicle();
    if (!car) return false;
    for (int w = 0; w < 4; ++w) wheels[w] = car->wheelColliders[w];
    // Taken only while still negative, because NowSyncPeno overwrites steerAngle and a later read
    // could return the reduced angle.
    if (ownSteer_ < 0) ownSteer_ = car->steerAngle;
    return true;
}

void PenomaticManager::showCharge() {
    if (FillCharger) FillCharger->setFillAmount(penomaticCharge / kFull);
}

void PenomaticManager::LateUpdate() {
    if (!car && !takeCar()) return;
    // The flags follow the order of wheels twice, so i % 4 picks the wheel and i < 4 means down.
    const bool* flags[8] = {&FLDown, &FRDown, &RLDown, &RRDown, &FLUp, &FRUp, &RLUp, &RRUp};
    for (int i = 0; i < 8; ++i) {
        if (!*flags[i]) continue;
        WheelCollider* w = wheels[i % 4].get();
        if (!w) continue;
        const bool down = i < 4;
        Vector3 p = w->transform().localPosition();
        if (penomaticCharge < 0 || (down ? p.y >= MaxHeight : p.y <= MinHeight)) continue;
        // Lowering the car raises the wheel's local y. At a third of a unit per second, the
        // default range of 0.6 takes 1.8 seconds.
        float move = Time::deltaTime() / 3;
        w->transform().setLocalPosition({p.x, p.y + (down ? move : -move), p.z});
        penomaticCharge -= 0.2f;
        showCharge();
    }
}

void PenomaticManager::StartPeno() {
    if (PenomaticPanel) PenomaticPanel->SetActive(!PenomaticPanel->activeSelf());
}

void PenomaticManager::PenomaticBuy() {
    if (PenoBuyWindow) PenoBuyWindow->SetActive(true);
    if (BuyWithCoin) BuyWithCoin->interactable = Wallet::CanAfford(Price::Coins(kRefillPrice));
}

void PenomaticManager::PenoIntialize(int id) {
    if (id == 1) {
        if (Purchases::Buy(Price::Coins(kRefillPrice),
                           [this] { PlayerStore::SetFloat(Keys::PenomaticCharge(carId), kFull); }))
            penomaticCharge = kFull;
        if (PenoBuyWindow) PenoBuyWindow->SetActive(false);
        showCharge();
    } else if (id == 0) {
        if (PenoBuyWindow) PenoBuyWindow->SetActive(false);
    }
}

void PenomaticManager::Refill(float charge) {
    penomaticCharge = charge;
    if (PenoBuyWindow) PenoBuyWindow->SetActive(false);
    showCharge();
}

void PenomaticManager::SavePeno() {
    PlayerStore::SetFloat(Keys::PenomaticCharge(carId), penomaticCharge);
}

void PenomaticManager::NowSyncPeno() {
    if (!takeCar()) return;
    WheelCollider* w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = wheels[i].get();
        if (!w[i]) return;
    }
    // The centre of mass follows the wheels.
    if (GameObject* com = car->object().findChild("COM")) {
        float sum = 0;
        for (auto* c : w) {
            Transform* parent = c->transform().parent();
            sum += c->transform().localPosition().y - c->suspensionDistance +
                   (parent ? parent->localPosition().y : 0);
        }
        float z = (w[0]->transform().localPosition().z + w[2]->transform().localPosition().z) / 2 + 0.2f;
        com->transform().setLocalPosition({0, 0.25f * sum + 0.1f, z});
    }
    // A lowered car steers less.
    float h = w[0]->transform().localPosition().y;
    currentErtafa = h;
    if (h >= (MinHeight + MaxHeight) / 3 && MaxHeight > MinHeight)
        car->steerAngle = 22 - 10 * (h - MinHeight) / (MaxHeight - MinHeight);
    else if (ownSteer_ >= 0)
        car->steerAngle = ownSteer_;
    // In the shared city the other players see the wheels move while the panel is open.
    if (Networked && PenomaticPanel && PenomaticPanel->activeInHierarchy())
        if (auto* info = car->object().getInParent<CarIfo>()) info->SyncPenomatic();
}

}  // namespace kavrel
