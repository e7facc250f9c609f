#include "customize/Tuning.hpp"

#include <algorithm>
#include <string>

#include "car/CarDressing.hpp"
#include "customize/CarSelection.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

// Entries stay null when there is no car or no CarController, so callers test each wheel before
// using it.
dressing::Wheels WheelsOf(GameObject* car) {
    dressing::Wheels wheels{};
    auto* cc = car ? car->get<CarController>() : nullptr;
    for (int w = 0; cc && w < 4; ++w) wheels[w] = cc->wheelModels[w].get();
    return wheels;
}

// Disables the chosen button and enables the others, which marks the choice and blocks a second
// press on it.
void Mark(std::vector<Ref<Button>>& buttons, int chosen) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]) buttons[i]->interactable = static_cast<int>(i) != chosen;
}

void PlayOn(GameObject* car, const char* state) {
    if (auto* anim = car ? car->getInChildren<Animator>(true) : nullptr) anim->Play(state);
}

}  // namespace

// --- Information --------------------------------------------------------------------------

void Information::collectMaterials() {
    RimMaterial.clear();
    if (!selection) return;
    // The first pass finds the largest rim count on any wheel, since cars may differ. The lists
    // are sized from it before the second pass fills them.
    size_t rims = 0;
    for (const auto& car : selection->Cars)
        for (GameObject* wheel : WheelsOf(car.get()))
            if (GameObject* c = wheel ? dressing::RimContainer(*wheel) : nullptr)
                rims = std::max(rims, c->childCount());
    RimMaterial.resize(rims);
    for (size_t m = 0; m < rims; ++m)
        for (const auto& car : selection->Cars)
            for (GameObject* wheel : WheelsOf(car.get())) {
                // List m belongs to rim m + 1, because rim 0 is the stock one. A wheel without
                // that rim or its material adds nothing to the list.
                GameObject* rim = wheel ? dressing::RimObject(*wheel, static_cast<int>(m) + 1) : nullptr;
                if (auto mat = rim ? dressing::FirstMaterial(dressing::RimPaintObject(*rim)) : nullptr)
                    RimMaterial[m].push_back(mat);
            }
}

void Information::Start() {
    collectMaterials();
    // The chosen entries first, so the paint below wears what was stored.
    RimSortedColor.assign(RimMaterial.size(), 0);
    // Needs the lists from collectMaterials for its size. Each stored colour is fitted to the
    // palette, so a stale number cannot index past its end.
    for (size_t m = 0; m < RimSortedColor.size(); ++m)
        RimSortedColor[m] = ClampIndex(PlayerStore::GetInt(Keys::Showroom::RimColors(static_cast<int>(m)), 0),
                                       RimColorSorted.size());
    if (selection)
        for (size_t i = 0; i < selection->Cars.size(); ++i) {
            const std::string key = Keys::Showroom::CarRim(static_cast<int>(i));
            if (!PlayerStore::HasKey(key)) continue;  // untouched cars keep the tuning screen's rim
            // Stored as the rim number less one, shown as the rim itself.
            const int rim = PlayerStore::GetInt(key, -1) + 1;
            // A stored 2 shows rim 3 and a stored -1 shows rim 0. Anything lower would come out
            // negative and is also shown as 0.
            dressing::ShowRim(WheelsOf(selection->Cars[i].get()), rim < 0 ? 0 : rim);
        }
    for (size_t m = 0; m < RimMaterial.size(); ++m) Paint(static_cast<int>(m));
}

// Recolours one rim number on every car that has it, since RimMaterial joins the cars' materials.
// A rim with no colour entry gets the first colour; an unknown rim or an empty palette is ignored.
void Information::Paint(int rimId) {
    if (rimId < 0 || static_cast<size_t>(rimId) >= RimMaterial.size() || RimColorSorted.empty()) return;
    const size_t m = static_cast<size_t>(rimId);
    dressing::PaintRims(RimMaterial[m],
                        RimColorSorted[static_cast<size_t>(ClampIndex(
                            m < RimSortedColor.size() ? RimSortedColor[m] : 0, RimColorSorted.size()))]);
}

// One key per rim number with no car in it, matching how Paint shares a colour between cars.
void Information::StoreColors() const {
    for (size_t m = 0; m < RimSortedColor.size(); ++m)
        PlayerStore::SetInt(Keys::Showroom::RimColors(static_cast<int>(m)), RimSortedColor[m]);
}

// --- Tuning -------------------------------------------------------------------------------

void Tuning::followShowroom() {
    // Without a selection the last known car stays. An index outside the list leaves CurrentCar
    // empty, which the later steps treat as no car.
    if (!selection) return;
    selectedCar = selection->Selected;
    const auto& cars = selection->Cars;
    CurrentCar = selectedCar >= 0 && static_cast<size_t>(selectedCar) < cars.size()
                     ? cars[static_cast<size_t>(selectedCar)]
                     : Ref<GameObject>();
}

void Tuning::Update() {
    followShowroom();
}

void Tuning::RimBut() {
    followShowroom();
    cameraTarget = "RimPoint";
    // Read before the panel is switched, so a press always moves to the opposite state.
    const bool open = !(RimPanel && RimPanel->activeSelf());
    if (RimPanel) RimPanel->SetActive(open);
    // Closing gives the tuning row back, so the player is never left without buttons; the
    // showroom's own widgets stay away while tuning.
    if (PanelCustom) PanelCustom->SetActive(!open);
    if (BackButton) BackButton->SetActive(!open);
    if (Hidens && open) Hidens->SetActive(false);
    if (!open) cameraTarget = "MainPoint";
}

Routine Tuning::changeRim(int n) {
    GameObject* car = CurrentCar.get();
    PlayOn(car, "OpenRim");
    // Update goes on refreshing CurrentCar during this wait, so the car held from before must be
    // compared again before its wheels are touched.
    co_await WaitSeconds{kRimChange};
    // The showroom may have moved on while the wheels were open.
    if (CurrentCar.get() != car || !car) co_return;
    dressing::ShowRim(WheelsOf(car), n);
    PlayOn(car, "CloseRim");
}

void Tuning::RimKeys(int n) {
    if (n < 0 || static_cast<size_t>(n) >= RimsKeys.size()) return;
    followShowroom();
    // Button 3 gives rimId 2; button 0, the stock rim, gives -1 and hides the colour buttons.
    rimId = n - 1;
    for (auto& c : RimColorsKeys)
        if (c) c->object().SetActive(n != 0);
    // Comes after followShowroom because the routine takes its car from CurrentCar. The choice is
    // stored below without waiting for the animation to finish.
    StartRoutine(changeRim(n));
    Mark(RimsKeys, n);
    PlayerStore::SetInt(Keys::Showroom::Car, selectedCar);
    PlayerStore::SetInt(Keys::Showroom::CarRim(selectedCar), rimId);
}

void Tuning::RimColorKey(int k) {
    // The stock rim has no paint; its colour buttons are hidden, a stray call changes nothing.
    if (rimId < 0 || k < 0 || static_cast<size_t>(k) >= RimColorsKeys.size()) return;
    followShowroom();
    Mark(RimColorsKeys, k);
    PlayerStore::SetInt(Keys::Showroom::Car, selectedCar);
    PlayerStore::SetInt(Keys::Showroom::CarRim(selectedCar), rimId);
    PlayerStore::SetInt(Keys::Showroom::CarRimColor(selectedCar, rimId), k);
    if (!information) return;
    auto& chosen = information->RimSortedColor;
    // The list may be shorter than the rim number; the added entries start at colour 0.
    if (static_cast<size_t>(rimId) >= chosen.size()) chosen.resize(static_cast<size_t>(rimId) + 1, 0);
    chosen[static_cast<size_t>(rimId)] = k;
    // Paint reads the colour from RimSortedColor, so the entry is set first. With rimId 2 and
    // colour 5, entry 2 becomes 5 and the materials of rim 3 are repainted.
    information->Paint(rimId);
    information->StoreColors();
}

}  // namespace kavrel
