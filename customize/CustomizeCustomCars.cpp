#include "customize/CustomizeCustomCars.hpp"

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarModelParts.hpp"
#include "customize/CustomizeManager.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/GarageManager.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

Ref<CustomizeCustomCars> CustomizeCustomCars::instance;

namespace {

// Each part is seen from straight out of the car through its marker, from a little above.
struct PartShot {
    const char* spot;
    float lower, pitch, distance;
};
constexpr PartShot kShots[5] = {
    {"FBumper", 0.1f, 15, 2.5f}, {"RBumper", 0.1f, 15, 2.5f}, {"Skirt", 0, 12, 3.5f},
    {"Hood", 0.2f, 30, 2.5f},    {"Wings", 0.3f, 20, 2.5f},
};

GameObject* ShownCar() {
    return SharedData::instance && SharedData::instance->CurrentCar ? SharedData::instance->CurrentCar.get()
                                                                    : nullptr;
}

// Finds the object carrying the marker component; its children are the variants of that part, in
// index order.
template <class Marker>
GameObject* Holder(GameObject& car) {
    auto* m = car.getInChildren<Marker>(true);
    return m ? &m->object() : nullptr;
}

}  // namespace

void CustomizeCustomCars::Awake() {
    instance = *this;
    if (!cameraManager) cameraManager = getComponent<CameraManager>();
}

void CustomizeCustomCars::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

// Overwrites all five holders, so nothing of a previously shown car is kept. The result depends on
// the front bumper alone: StartCode treats a car without that group as having no kit.
bool CustomizeCustomCars::findParts() {
    GameObject* car = ShownCar();
    if (!car) return false;
    fBumpers = Holder<FBumper>(*car);
    rBumpers = Holder<RBumper>(*car);
    skirt = Holder<Skirt>(*car);
    hood = Holder<Hood>(*car);
    wing = Holder<Wing>(*car);
    return static_cast<bool>(fBumpers);
}

Ref<GameObject>& CustomizeCustomCars::holder(int part) {
    Ref<GameObject>* all[5] = {&fBumpers, &rBumpers, &skirt, &hood, &wing};
    return *all[part];
}

int& CustomizeCustomCars::current(int part) {
    int* all[5] = {&currentFBumper, &currentRBumper, &currentSkirt, &currentHood, &currentWing};
    return *all[part];
}

void CustomizeCustomCars::StartCode() {
    if (!findParts()) return;
    const int car = SharedData::instance->SelectedCar_Id;
    customDataCar = LoadCarLook(car).CustomData;
    if (!customDataCar.empty()) {
        std::array<int, 5> parts{};
        ParseIntList(customDataCar, ':', parts);
        for (int p = 0; p < 5; ++p) current(p) = parts[static_cast<size_t>(p)];
    }
    for (int p = 0; p < 5; ++p) {
        GameObject* h = holder(p).get();
        if (!h) continue;
        // A stored variant the car does not have shows the stock part.
        current(p) = ClampIndex(current(p), h->childCount());
        dressing::HideChildren(*h);
        dressing::ShowChild(*h, current(p));
    }
}

void CustomizeCustomCars::CustomizeVoid(int id) {
    if (customizePanel) customizePanel->SetActive(true);
    GarageManager* gm = SharedData::instance ? SharedData::instance->gm.get() : nullptr;
    if (gm && gm->backButton) gm->backButton->SetActive(false);
    if (id < 0 || id > 4) return;
    findParts();
    part_ = id;
    CustomizeManager* cm = CustomizeManager::instance.get();
    CarGarage* car = cm ? cm->myCar.get() : nullptr;
    const PartShot& shot = kShots[id];
    Vector3 at = cm ? cm->defaultCenterPosition : Vector3{};
    if (car && car->CustomizeCanvas)
        if (GameObject* spots = car->CustomizeCanvas->childAt(0))
            if (GameObject* s = spots->findChild(shot.spot)) at = s->transform().position();
    at.y -= shot.lower;
    if (cm && cm->Center) cm->Center->CenterPos = at;
    if (cameraManager) {
        cameraManager->SetCameraPosition("MainMenu", at, true);
        if (CameraRotates* cam = cameraManager->cameraRotate.get()) {
            CustomizeManager::Shot view = cm ? cm->ShotAt(at, shot.pitch, shot.distance)
                                             : CustomizeManager::Shot{at, 0, shot.pitch, shot.distance};
            cam->x = view.x;
            cam->y = view.y;
            cam->minDistance = cam->averageDistance = cam->maxDistance = view.distance;
        }
    }
    if (car && car->CustomizeCanvas) car->CustomizeCanvas->SetActive(false);
    if (cm)
        for (auto& o : cm->PanelShowCustomize)
            if (o) o->SetActive(false);
}

// Moves one part by one variant without wrapping. With three variants and index 2 shown, a step
// forward asks for 3 and is ignored. A car without the part is left alone.
void CustomizeCustomCars::step(int part, int by) {
    GameObject* h = holder(part).get();
    if (!h) return;
    int& c = current(part);
    int next = c + by;
    if (next < 0 || next >= static_cast<int>(h->childCount())) return;
    c = next;
    // All variants are hidden before one is shown, so two never overlap.
    dressing::HideChildren(*h);
    dressing::ShowChild(*h, c);
}

void CustomizeCustomCars::NextFBumper() {
    step(0, 1);
}
void CustomizeCustomCars::BackFBumper() {
    step(0, -1);
}
void CustomizeCustomCars::NextRBumper() {
    step(1, 1);
}
void CustomizeCustomCars::BackRBumper() {
    step(1, -1);
}
void CustomizeCustomCars::NextSkirt() {
    step(2, 1);
}
void CustomizeCustomCars::BackSkirt() {
    step(2, -1);
}
void CustomizeCustomCars::NextHood() {
    step(3, 1);
}
void CustomizeCustomCars::BackHood() {
    step(3, -1);
}
void CustomizeCustomCars::NextWing() {
    step(4, 1);
}
void CustomizeCustomCars::BackWing() {
    step(4, -1);
}

void CustomizeCustomCars::NextPart() {
    // The index is -1 while no part is open, and step would use it to index an array.
    if (part_ >= 0) step(part_, 1);
}
void CustomizeCustomCars::BackPart() {
    if (part_ >= 0) step(part_, -1);
}

void CustomizeCustomCars::SelectBtn() {
    std::array<int, 5> parts{currentFBumper, currentRBumper, currentSkirt, currentHood, currentWing};
    customDataCar = FormatCustomData(parts);
    if (SharedData::instance)
        ChooseCarLook(
            SharedData::instance->SelectedCar_Id, [this](CarLook& l) { l.CustomData = customDataCar; },
            &CarLook::CustomData);
    leavePanel();
}

void CustomizeCustomCars::CancelBtn() {
    StartCode();
    leavePanel();
}

void CustomizeCustomCars::leavePanel() {
    GarageManager* gm = SharedData::instance ? SharedData::instance->gm.get() : nullptr;
    if (gm && gm->backButton) gm->backButton->SetActive(true);
    CustomizeManager* cm = CustomizeManager::instance.get();
    if (customizePanel) customizePanel->SetActive(false);
    // Back on the overview exactly as it was entered.
    if (cm) cm->ShowOverview();
    part_ = -1;
}

}  // namespace kavrel
