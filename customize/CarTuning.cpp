#include "customize/CarTuning.hpp"

#include <algorithm>
#include <cmath>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "customize/CarSelection.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/GarageCamera.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel {

namespace {

constexpr const char* kSelect = "انتخاب";
constexpr const char* kBuy = "خرید";

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void SetText(GameObject* o, const std::string& t) {
    if (!o) return;
    if (auto* text = o->getInChildren<Text>(true)) text->text = t;
}

template <class T>
T At(const std::vector<T>& v, int i, T fallback) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : fallback;
}

// Moves `v` towards `target` by `t`, landing on it once it is as good as there, so the
// stored-stance comparison can see the wheels settle.
float Approach(float v, float target, float t) {
    // From 0.25 towards 0.35 with t = 0.1 the result is 0.26. Each step covers only a share of
    // what is left, so without the snap below 0.0001 the value could creep on without being equal
    // to its target.
    float next = v + (target - v) * Clamp01(t);
    return std::abs(target - next) < 1e-4f ? target : next;
}

}  // namespace

float CarTuning::TintAlpha(int level) {
    // Alpha rises with the level: 0 (GlassNotint) gives 0.2 and 3 (Glass5) gives 0.9, so the glass
    // grows more opaque.
    static constexpr float kAlpha[4] = {0.2f, 0.5f, 0.7f, 0.9f};
    return kAlpha[ClampIndex(level, 4)];
}

GameObject* CarTuning::shownCar() const {
    // Null when there is no selection or the index lies outside the row; callers check the result
    // before they use it.
    if (!selection) return nullptr;
    return At(selection->Cars, CarSelected, Ref<GameObject>()).get();
}

MaterialPtr CarTuning::body() const {
    return At(Car, CarSelected, MaterialPtr());
}

MaterialPtr CarTuning::rimMaterial() const {
    // Looks the rim up by selectedRing on wheel 0, so selectedRing has to be set before a colour
    // is read or written through this material. Any missing link from car to rim gives null.
    GameObject* car = shownCar();
    auto* cc = car ? car->get<CarController>() : nullptr;
    GameObject* wheel = cc ? cc->wheelModels[0].get() : nullptr;
    GameObject* rim = wheel ? dressing::RimObject(*wheel, selectedRing) : nullptr;
    return rim ? dressing::FirstMaterial(dressing::RimPaintObject(*rim)) : nullptr;
}

void CarTuning::Start() {
    if (!selection) selection = getComponent<CarSelection>();
    // Item 0 of every list is owned.
    PlayerStore::SetBool(Keys::Showroom::RingBuyed(0), true);
    PlayerStore::SetBool(Keys::Showroom::SpoilerBuyed(0), true);
    PlayerStore::SetBool(Keys::Showroom::PoostehBuyed(0), true);
    // Must come after the three writes above, or item 0 would be read as not owned on a first run.
    readOwnership();
    // A fresh game starts in the drift preset; only a choice writes the key.
    applyMode(PlayerStore::GetInt(Keys::GameMode, 0) == 0);
    showShowroom(true);
    // CarSelection may have called TakeCar before this object had its selection, when shownCar
    // still gave null. Loading again here makes the result independent of which Start runs first.
    if (selection) TakeCar(selection->Selected);
}

void CarTuning::Update() {
    if (selection) CarSelected = selection->Selected;
    // While the plate screen is open the typed text is copied to the car each frame as a preview;
    // BackMenu later puts the kept plate back.
    if (PelakSelectPanel && PelakSelectPanel->activeSelf() && PelakText) setPlateLabels(PelakText->text());
    GameObject* car = shownCar();
    auto* cc = car ? car->get<CarController>() : nullptr;
    if (!cc) return;
    const float t = Time::deltaTime();
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear. With a frame of 0.02 s a height going
    // from 0.25 to 0.35 moves by 0.002 to 0.252, so changes glide instead of jumping.
    for (int w = 0; w < 4; ++w) {
        WheelCollider* c = cc->wheelColliders[w].get();
        if (!c) continue;
        bool front = w < 2;
        c->suspensionDistance = Approach(c->suspensionDistance, front ? f_height : r_height, t);
        c->camber = Approach(c->camber, front ? f_camber : r_camber, t);
    }
}

void CarTuning::readOwnership() {
    // The lists are emptied first because this runs again whenever wraps are opened or bought;
    // otherwise entries would pile up. Each list gets the length of its fee list, so one index
    // serves both price and ownership.
    for (auto* list : {&ringBuyed, &baleBuyed, &poostehBuyed}) list->clear();
    for (size_t n = 0; n < ringFee.size(); ++n)
        ringBuyed.push_back(PlayerStore::GetBool(Keys::Showroom::RingBuyed(static_cast<int>(n))));
    for (size_t n = 0; n < baleFee.size(); ++n)
        baleBuyed.push_back(PlayerStore::GetBool(Keys::Showroom::SpoilerBuyed(static_cast<int>(n))));
    for (size_t n = 0; n < poostehFee.size(); ++n)
        poostehBuyed.push_back(PlayerStore::GetBool(Keys::Showroom::PoostehBuyed(static_cast<int>(n))));
}

void CarTuning::TakeCar(int index) {
    CarSelected = index;
    const int i = index;
    CarLook look = LoadCarLook(i);
    ResetRingId = ClampIndex(look.RimSelected, std::max<size_t>(ringFee.size(), 1));
    ResetSpoilerId = ClampIndex(look.SpoilerSelected, std::max<size_t>(baleFee.size(), 1));
    resetPoosteh = ClampIndex(look.DecalSelected, std::max<size_t>(poostehFee.size(), 1));
    resetRingColor = PlayerStore::GetColor(Keys::Showroom::RimColor(ResetRingId), Color::white());
    resetSpoilerColor = PlayerStore::GetColor(Keys::Showroom::SpoilerColor(ResetSpoilerId), Color::white());
    // Paints never chosen start as white, and the inside and the glass as the model has them;
    // from then on they are the car's own.
    auto seed = [&](Color CarLook::*paint, const std::string& key, Color start) {
        if (PlayerStore::HasKey(key)) return look.*paint;
        look.*paint = start;
        SaveCarLook(i, look, paint);
        return start;
    };
    auto modelsOwn = [](const MaterialPtr& m) {
        return m ? m->GetColor(dressing::kBaseColor) : Color::white();
    };
    resetBodyColor = seed(&CarLook::BodyColor, Keys::CarColor(i), Color::white());
    resetPoostehColor = PlayerStore::GetColor(Keys::Showroom::PoostehColor(i), Color::white());
    resetInterior =
        seed(&CarLook::InteriorColor, Keys::CarInterior(i), modelsOwn(At(InteriorMats, i, MaterialPtr())));
    resetGlass = seed(&CarLook::GlassColor, Keys::CarGlass(i), modelsOwn(At(GlassMats, i, MaterialPtr())));
    bool stance =
        PlayerStore::HasKey(Keys::Showroom::FHeight(i)) || PlayerStore::HasKey(Keys::Showroom::RHeight(i));
    resetHeightF = stance ? PlayerStore::GetFloat(Keys::Showroom::FHeight(i), 0.25f) : 0.25f;
    resetHeightR = stance ? PlayerStore::GetFloat(Keys::Showroom::RHeight(i), 0.25f) : 0.25f;
    // The stored camber is not shown on arrival.
    resetCamberF = resetCamberR = 0;
    resetPelak = PlayerStore::GetString(Keys::Showroom::Pelak(i), kNoPlate);
    fHeightSelected = resetHeightF;
    rHeightSelected = resetHeightR;
    // The spoilers of this car.
    BaleMats.clear();
    if (GameObject* car = shownCar())
        if (GameObject* root = dressing::ModelRoot(*car))
            if (GameObject* pos = dressing::SpoilerPos(*root))
                for (size_t k = 0; k < pos->childCount(); ++k)
                    BaleMats.push_back(dressing::FirstMaterialInChildren(pos->childAt(k)));
    if (GameObject* car = shownCar()) {
        auto* cc = car->get<CarController>();
        for (int w = 0; cc && w < 4; ++w)
            if (WheelCollider* c = cc->wheelColliders[w].get())
                c->suspensionDistance = w < 2 ? resetHeightF : resetHeightR;
    }
    BackMenu();
}

// --- camera and screens -----------------------------------------------------------------

namespace {

// The part a close-up looks at, in the car's own frame, and where the camera stands from it:
// the cars differ in wheelbase, spoiler height and plate place, so fixed showroom spots miss them.
bool CloseUpOf(const CarRig& rig, const Transform& car, std::string_view point, Vector3& part,
               Vector3& from) {
    auto local = [&car](const GameObject* o) { return car.InverseTransformPoint(o->transform().position()); };
    if (point == "RimPoint") {
        const GameObject* wheel = rig.wheels[0].model.get();
        if (!wheel) return false;
        part = local(wheel);
        from = {-1.3f, 0.1f, 0.6f};  // out to the left and a little ahead of the front wheel
        return true;
    }
    if (point == "SpoilerPoint") {
        const GameObject* spoiler = rig.spoilers.empty() ? nullptr : rig.spoilers[0].get();
        if (spoiler) {
            part = local(spoiler);
        } else if (rig.wheels[2].model && rig.wheels[3].model) {
            // No spoiler slot: the boot lid, above and behind the rear axle.
            part = (local(rig.wheels[2].model.get()) + local(rig.wheels[3].model.get())) * 0.5f;
            part = part + Vector3{0, 0.6f, -0.6f};
        } else {
            return false;
        }
        from = {0.6f, 0.9f, -2.2f};
        return true;
    }
    if (point == "PelakPoint") {
        // The front plate: the plate farthest forward.
        const GameObject* plate = nullptr;
        for (const Ref<CarPlate>& p : rig.plates)
            if (p && (!plate || local(&p->object()).z > local(plate).z)) plate = &p->object();
        if (!plate) return false;
        part = local(plate);
        from = {0.3f, 0.15f, 1.5f};
        return true;
    }
    return false;
}

}  // namespace

GameObject* CarTuning::closeUp(GameObject& car, std::string_view point) {
    const CarRig* rig = CarRig::Of(car);
    Vector3 part, from;
    if (!rig || !CloseUpOf(*rig, car.transform(), point, part, from)) return nullptr;
    GameObject* spot = car.findChild(point);
    if (!spot) spot = &car.add(std::string(point));
    spot->transform().setLocalPosition(part + from);
    spot->transform().LookAt(car.transform().TransformPoint(part));
    return spot;
}

void CarTuning::switchCamera(int mode, const char* point) {
    cameraMode = mode;
    cameraPoint = point;
    if (!orbit) return;
    GameObject* spot = shownCar() ? closeUp(*shownCar(), point) : nullptr;
    if (!spot && shownCar()) spot = shownCar()->findDeep(point);
    if (!spot && cameraPoints) spot = cameraPoints->findDeep(point);
    struct Mode {
        float yMin, yMax, average, max, min;
    };
    // Photo mode, a close-up, the overview, the interior.
    static const Mode kModes[5] = {
        {10, 30, 4, 4, 4}, {-5, 60, 4, 5, 3}, {0, 30, 4, 4, 4}, {10, 30, 4, 4, 4}, {-180, 180, 0, 0, 0}};
    const Mode& m = kModes[mode >= 1 && mode <= 4 ? mode : 3];
    orbit->yMinLimit = m.yMin;
    orbit->yMaxLimit = m.yMax;
    orbit->averageDistance = orbit->distance = m.average;
    orbit->maxDistance = m.max;
    orbit->minDistance = m.min;
    if (mode == 2) {
        // The follower flies the camera to the point; the orbit lets go.
        orbit->setEnabled(false);
        if (follower) {
            follower->target = spot;
            follower->setEnabled(spot != nullptr);
        }
        return;
    }
    if (follower) follower->setEnabled(false);
    orbit->targetObject = mode == 4 && spot ? Ref<GameObject>(spot) : Center;
    orbit->setEnabled(true);
}

void CarTuning::openPanel(const Ref<GameObject>& panel, int mode, const char* point) {
    // The tuning row and its back button make way for the panel; BackMenu is what brings them
    // back.
    Show(PanelCustomize, false);
    Show(BackMenuButton, false);
    Show(panel, true);
    switchCamera(mode, point);
}

void CarTuning::showShowroom(bool on) {
    Show(Hidens, on);
    if (!MainPanel) return;
    if (auto* anim = MainPanel->get<Animator>()) anim->Play(on ? "OpenPanel" : "ClosePanel");
    MainPanel->SetActive(on);
}

void CarTuning::CustomizeBut() {
    // Has to be true before any later BackMenu call, which shows the tuning row only while this
    // flag is set. BackToMain and CaptureButton clear it.
    tuning_ = true;
    showShowroom(false);
    switchCamera(3, "MainPoint");
    Show(backToMenuBut, true);
    Show(PanelCustomize, true);
    Show(ShotButton, false);
}

void CarTuning::CaptureButton() {
    tuning_ = false;
    showShowroom(false);
    switchCamera(1, "Center");
    Show(backToMenuBut, true);
    Show(PanelCustomize, false);
    Show(ShotButton, true);
}

void CarTuning::BackToMain() {
    tuning_ = false;
    showShowroom(true);
    Show(ShotButton, false);
    Show(backToMenuBut, false);
    Show(PanelCustomize, false);
    switchCamera(3, "MainPoint");
}

void CarTuning::BackMenu() {
    switchCamera(3, "MainPoint");
    // The showroom also resets through here when its car changes: the tuning row and its back
    // button belong only to tuning.
    Show(BackMenuButton, tuning_);
    showRim(ResetRingId);
    // Set before the next line because rimMaterial looks up the rim by this number; otherwise the
    // stored colour would land on the rim that was only being tried.
    selectedRing = ResetRingId;
    if (auto m = rimMaterial()) m->SetColor(dressing::kDiffuseColor, resetRingColor);
    showSpoiler(ResetSpoilerId);
    selectedSpoiler = ResetSpoilerId;
    if (auto m = At(BaleMats, selectedSpoiler, MaterialPtr()))
        m->SetColor(dressing::kDiffuseColor, resetSpoilerColor);
    if (auto m = At(InteriorMats, CarSelected, MaterialPtr()))
        m->SetColor(dressing::kBaseColor, resetInterior);
    if (auto m = At(GlassMats, CarSelected, MaterialPtr())) m->SetColor(dressing::kBaseColor, resetGlass);
    if (auto m = body()) {
        m->SetColor(dressing::kBaseColor, resetBodyColor);
        // The wrap number is part of the resource name: wrap 3 is loaded from "Poosteh/Poosteh3".
        m->SetTexture(dressing::kDiffuseMap,
                      Resources::Load<Texture>("Poosteh/Poosteh" + std::to_string(resetPoosteh)));
        m->SetColor(dressing::kDiffuseColor, resetPoostehColor);
    }
    selectedPoosteh = resetPoosteh;
    f_height = resetHeightF;
    r_height = resetHeightR;
    f_camber = resetCamberF;
    r_camber = resetCamberR;
    // The sliders are moved without notice, so putting back stored values does not come in again
    // as if the player had dragged them.
    if (fSlider) fSlider->setValueWithoutNotify(f_height);
    if (rSlider) rSlider->setValueWithoutNotify(r_height);
    if (fCamberSlider) fCamberSlider->setValueWithoutNotify(f_camber);
    if (rCamberSlider) rCamberSlider->setValueWithoutNotify(r_camber);
    setPlateLabels(resetPelak);
    for (auto* b : {&GlassNotint, &Glass50, &Glass20, &Glass5})
        if (*b) (*b)->interactable = true;
    // The confirmation panels are in this list too. The height and camber answers rely on that,
    // since they do not hide their own panel.
    for (auto* p :
         {&ColorSelectPanel, &InteriorSelectPanel, &GlassSelectPanel, &RingSelectPanel, &BaleSelectPanel,
          &PoostehSelectPanel, &HeightSelectPanel, &CamberSelectPanel, &PelakSelectPanel, &BuyPanel,
          &BuyPanelSpoiler, &BuyPanelPoosteh, &HeightBuyPanel, &CamberBuyPanel, &PelakBuyPanel})
        Show(*p, false);
    Show(PanelCustomize, tuning_);
}

// --- colours ----------------------------------------------------------------------------

void CarTuning::ColorButton() {
    openPanel(ColorSelectPanel, 3, "ColorPoint");
}

void CarTuning::ColorSelect(int k) {
    // A preview on the material only. An index outside the palette falls back to the kept colour.
    if (auto m = body()) m->SetColor(dressing::kBaseColor, At(AllColors, k, resetBodyColor));
}

void CarTuning::BuyColor() {
    if (auto m = body()) {
        resetBodyColor = m->GetColor(dressing::kBaseColor);
        ChooseCarLook(
            CarSelected, [this](CarLook& l) { l.BodyColor = resetBodyColor; }, &CarLook::BodyColor);
    }
    BackMenu();
}

void CarTuning::InteriorButton() {
    openPanel(InteriorSelectPanel, 4, "InteriorPoint");
}

void CarTuning::InteriorSelection(int k) {
    if (auto m = At(InteriorMats, CarSelected, MaterialPtr()))
        m->SetColor(dressing::kBaseColor, At(AllColors, k, resetInterior));
}

void CarTuning::BuyInterior() {
    if (auto m = At(InteriorMats, CarSelected, MaterialPtr())) {
        resetInterior = m->GetColor(dressing::kBaseColor);
        ChooseCarLook(
            CarSelected, [this](CarLook& l) { l.InteriorColor = resetInterior; }, &CarLook::InteriorColor);
    }
    BackMenu();
}

void CarTuning::GlassButton() {
    openPanel(GlassSelectPanel, 3, "MainPoint");
    if (GlassLevel == 0 && GlassNotint) GlassNotint->interactable = false;
    if (GlassLevel == 1 && Glass50) Glass50->interactable = false;
}

void CarTuning::GlassSelection(int k) {
    if (auto m = At(GlassMats, CarSelected, MaterialPtr())) {
        Color c = At(AllColors, k, resetGlass);
        // The palette's own alpha is replaced with that of the current tint level, so picking a
        // colour does not change how dark the glass is.
        c.a = TintAlpha(GlassLevel);
        m->SetColor(dressing::kBaseColor, c);
    }
}

void CarTuning::TintSelect(int level) {
    if (level < 0 || level > 3) return;
    if (auto m = At(GlassMats, CarSelected, MaterialPtr())) {
        // Starts from the colour on the glass and changes alpha alone, so the tint can be altered
        // without losing a previewed colour.
        Color c = m->GetColor(dressing::kBaseColor);
        c.a = TintAlpha(level);
        m->SetColor(dressing::kBaseColor, c);
    }
    Ref<Button>* buttons[4] = {&GlassNotint, &Glass50, &Glass20, &Glass5};
    for (int i = 0; i < 4; ++i)
        if (*buttons[i]) (*buttons[i])->interactable = i != level;
    GlassLevel = level;
}

void CarTuning::BuyGlass() {
    if (auto m = At(GlassMats, CarSelected, MaterialPtr())) {
        resetGlass = m->GetColor(dressing::kBaseColor);
        ChooseCarLook(
            CarSelected, [this](CarLook& l) { l.GlassColor = resetGlass; }, &CarLook::GlassColor);
    }
    BackMenu();
}

// --- rims and spoilers ------------------------------------------------------------------

void CarTuning::setKey(const Ref<Button>& key, bool owned, int price) {
    if (!key) return;
    GameObject& k = key->object();
    // The lock carries the price and shows only for an item not owned, while the label switches
    // between choosing and buying. A key without a lock child still gets its label.
    if (GameObject* lock = k.findChild("Lock")) {
        lock->SetActive(!owned);
        SetText(lock, std::to_string(price));
    }
    SetText(k.findChild("Text"), owned ? kSelect : kBuy);
}

void CarTuning::showRim(int n) {
    GameObject* car = shownCar();
    auto* cc = car ? car->get<CarController>() : nullptr;
    if (!cc) return;
    dressing::Wheels wheels{};
    for (int w = 0; w < 4; ++w) wheels[w] = cc->wheelModels[w].get();
    dressing::ShowRim(wheels, n);
}

void CarTuning::showSpoiler(int n) {
    GameObject* car = shownCar();
    GameObject* root = car ? dressing::ModelRoot(*car) : nullptr;
    GameObject* pos = root ? dressing::SpoilerPos(*root) : nullptr;
    // A car with no place for spoilers, or none in it, is left as it is.
    if (!pos || pos->childCount() == 0) return;
    // All children are hidden first so the spoiler shown before does not stay beside the new one;
    // in the other order the new one would vanish as well.
    dressing::HideChildren(*pos);
    dressing::ShowChild(*pos, n);
}

void CarTuning::RingButton() {
    openPanel(RingSelectPanel, 2, "RimPoint");
    for (size_t i = 0; i < ringBut.size(); ++i)
        if (ringBut[i]) ringBut[i]->interactable = static_cast<int>(i) != selectedRing;
    setKey(buyKey, At(ringBuyed, selectedRing, false), At(ringFee, selectedRing, 0));
    // Rim 0 offers no colours, so its swatches are hidden; RingSelection keeps the same rule when
    // the choice changes.
    for (auto& c : Colors) Show(c ? Ref<GameObject>(c->object()) : Ref<GameObject>(), selectedRing != 0);
}

void CarTuning::RingSelection(int n) {
    // With an empty fee list the limit is still 1, so only rim 0 passes. Locked rims are accepted
    // here, since trying one on is free and ownership is checked in BuyRing.
    if (n < 0 || n >= static_cast<int>(std::max(ringFee.size(), size_t{1}))) return;
    selectedRing = n;
    showRim(n);
    for (size_t i = 0; i < ringBut.size(); ++i)
        if (ringBut[i]) ringBut[i]->interactable = static_cast<int>(i) != n;
    setKey(buyKey, At(ringBuyed, n, false), At(ringFee, n, 0));
    for (auto& c : Colors) Show(c ? Ref<GameObject>(c->object()) : Ref<GameObject>(), n != 0);
}

void CarTuning::ColorSelection(int k) {
    // Rim and spoiler swatches share this handler, and the open panel decides which part is
    // painted. With neither panel open the call does nothing.
    if (RingSelectPanel && RingSelectPanel->activeSelf()) {
        if (auto m = rimMaterial()) m->SetColor(dressing::kDiffuseColor, At(ringColors, k, Color::white()));
    } else if (BaleSelectPanel && BaleSelectPanel->activeSelf()) {
        if (auto m = At(BaleMats, selectedSpoiler, MaterialPtr()))
            m->SetColor(dressing::kDiffuseColor, At(baleColors, k, Color::white()));
    }
}

void CarTuning::storeRing() {
    const int n = selectedRing;
    Color c = rimMaterial() ? rimMaterial()->GetColor(dressing::kDiffuseColor) : Color::white();
    ChooseCarLook(
        CarSelected, [n](CarLook& l) { l.RimSelected = n; }, &CarLook::RimSelected);
    PlayerStore::SetInt(Keys::Showroom::RimColorInt(n), n);
    PlayerStore::SetColor(Keys::Showroom::RimColor(n), c);
    ResetRingId = n;
    resetRingColor = c;
}

void CarTuning::writeRingOwnership() {
    // Writes the whole list back, so ringBuyed has to hold what readOwnership loaded; a shorter or
    // stale list would store wrong flags.
    for (size_t m = 0; m < ringBuyed.size(); ++m)
        PlayerStore::SetBool(Keys::Showroom::RingBuyed(static_cast<int>(m)), ringBuyed[m]);
}

void CarTuning::BuyRing() {
    const int n = selectedRing;
    if (PlayerStore::GetBool(Keys::Showroom::RingBuyed(n))) {
        storeRing();
        BackMenu();
    } else if (!Wallet::CanAfford(Price::Coins(At(ringFee, n, 0)))) {
        Show(NoCoinWindow, true);  // the panel stays open
    } else {
        Show(BuyPanel, true);
        if (BuyPanel)
            SetText(BuyPanel->findDeep("Text"),
                    "از خريد رينگ به قيمت " + std::to_string(At(ringFee, n, 0)) + " اطمینان دارید؟");
    }
}

void CarTuning::BuyRingPanel(int yes) {
    if (yes == 1) {
        const int n = selectedRing;
        bool bought = Purchases::Buy(Price::Coins(At(ringFee, n, 0)), [&] {
            storeRing();
            if (n >= 0 && static_cast<size_t>(n) < ringBuyed.size()) ringBuyed[static_cast<size_t>(n)] = true;
            writeRingOwnership();
        });
        if (!bought) Show(NoCoinWindow, true);
    }
    Show(BuyPanel, false);
    BackMenu();
}

void CarTuning::SpoilerButton() {
    openPanel(BaleSelectPanel, 2, "SpoilerPoint");
    for (size_t i = 0; i < baleBut.size(); ++i)
        if (baleBut[i]) baleBut[i]->interactable = static_cast<int>(i) != selectedSpoiler;
    setKey(SpoilerbuyKey, At(baleBuyed, selectedSpoiler, false), At(baleFee, selectedSpoiler, 0));
    for (auto& c : BaleColors)
        Show(c ? Ref<GameObject>(c->object()) : Ref<GameObject>(), selectedSpoiler != 0);
}

void CarTuning::SpoilerSelection(int n) {
    // The same limit as for rims: at least spoiler 0 can be chosen, and numbers outside the list
    // leave the preview unchanged.
    if (n < 0 || n >= static_cast<int>(std::max(baleFee.size(), size_t{1}))) return;
    selectedSpoiler = n;
    showSpoiler(n);
    for (size_t i = 0; i < baleBut.size(); ++i)
        if (baleBut[i]) baleBut[i]->interactable = static_cast<int>(i) != n;
    setKey(SpoilerbuyKey, At(baleBuyed, n, false), At(baleFee, n, 0));
    for (auto& c : BaleColors) Show(c ? Ref<GameObject>(c->object()) : Ref<GameObject>(), n != 0);
}

void CarTuning::storeSpoiler() {
    const int n = selectedSpoiler;
    auto m = At(BaleMats, n, MaterialPtr());
    Color c = m ? m->GetColor(dressing::kDiffuseColor) : Color::white();
    ChooseCarLook(
        CarSelected, [n](CarLook& l) { l.SpoilerSelected = n; }, &CarLook::SpoilerSelected);
    PlayerStore::SetInt(Keys::Showroom::SpoilerColorInt(n), n);
    PlayerStore::SetColor(Keys::Showroom::SpoilerColor(n), c);
    ResetSpoilerId = n;
    resetSpoilerColor = c;
}

void CarTuning::BuySpoiler() {
    const int n = selectedSpoiler;
    if (PlayerStore::GetBool(Keys::Showroom::SpoilerBuyed(n))) {
        storeSpoiler();
        BackMenu();
    } else if (!Wallet::CanAfford(Price::Coins(At(baleFee, n, 0)))) {
        Show(NoCoinWindow, true);
    } else {
        Show(BuyPanelSpoiler, true);
        if (BuyPanelSpoiler)
            SetText(BuyPanelSpoiler->findDeep("Text"),
                    "از خريد باله به قيمت " + std::to_string(At(baleFee, n, 0)) + " اطمینان دارید؟");
    }
}

void CarTuning::BuySpoilerPanel(int yes) {
    if (yes == 1) {
        const int n = selectedSpoiler;
        bool bought = Purchases::Buy(Price::Coins(At(baleFee, n, 0)), [&] {
            storeSpoiler();
            if (n >= 0 && static_cast<size_t>(n) < baleBuyed.size()) baleBuyed[static_cast<size_t>(n)] = true;
            for (size_t m = 0; m < baleBuyed.size(); ++m)
                PlayerStore::SetBool(Keys::Showroom::SpoilerBuyed(static_cast<int>(m)), baleBuyed[m]);
        });
        if (!bought) Show(NoCoinWindow, true);
    }
    Show(BuyPanelSpoiler, false);
    BackMenu();
}

// --- wraps ------------------------------------------------------------------------------

void CarTuning::PoostehButton() {
    openPanel(PoostehSelectPanel, 3, "ColorPoint");
    resetPoosteh = ClampIndex(LoadCarLook(CarSelected).DecalSelected, std::max<size_t>(poostehFee.size(), 1));
    resetPoostehColor = PlayerStore::GetColor(Keys::Showroom::PoostehColor(CarSelected), Color::white());
    readOwnership();
    for (size_t i = 0; i < poostehBut.size(); ++i)
        if (poostehBut[i])
            if (GameObject* lock = poostehBut[i]->object().findChild("Lock"))
                lock->SetActive(!At(poostehBuyed, static_cast<int>(i), false));
    if (PoostehbuyKey) {
        GameObject& k = PoostehbuyKey->object();
        bool owned = At(poostehBuyed, selectedPoosteh, false);
        if (GameObject* price = k.childAt(0)) {
            price->SetActive(!owned);
            SetText(price, std::to_string(At(poostehFee, selectedPoosteh, 0)));
        }
        SetText(k.childAt(1), owned ? kSelect : kBuy);
    }
}

void CarTuning::PoostehSelection(int n) {
    if (n < 0 || n >= static_cast<int>(std::max(poostehFee.size(), size_t{1}))) return;
    selectedPoosteh = n;
    // Only the texture changes; the colour set by PoostehColorSelect stays on the material, so
    // wrap and colour can be tried in either order.
    if (auto m = body())
        m->SetTexture(dressing::kDiffuseMap, Resources::Load<Texture>("Poosteh/Poosteh" + std::to_string(n)));
    if (PoostehbuyKey) {
        GameObject& k = PoostehbuyKey->object();
        bool owned = At(poostehBuyed, n, false);
        if (GameObject* price = k.childAt(0)) {
            price->SetActive(!owned);
            SetText(price, std::to_string(At(poostehFee, n, 0)));
        }
        SetText(k.childAt(1), owned ? kSelect : kBuy);
    }
}

void CarTuning::PoostehColorSelect(int k) {
    if (auto m = body()) m->SetColor(dressing::kDiffuseColor, At(AllColors, k, resetPoostehColor));
}

void CarTuning::BuyPoosteh() {
    const int n = selectedPoosteh;
    if (At(poostehBuyed, n, false)) {
        ChooseCarLook(
            CarSelected, [n](CarLook& l) { l.DecalSelected = n; }, &CarLook::DecalSelected);
        if (auto m = body())
            PlayerStore::SetColor(Keys::Showroom::PoostehColor(CarSelected),
                                  m->GetColor(dressing::kDiffuseColor));
        resetPoosteh = n;
        if (auto m = body()) resetPoostehColor = m->GetColor(dressing::kDiffuseColor);
        BackMenu();
    } else if (!Wallet::CanAfford(Price::Coins(At(poostehFee, n, 0)))) {
        Show(NoCoinWindow, true);
    } else {
        Show(BuyPanelPoosteh, true);
        if (BuyPanelPoosteh)
            SetText(BuyPanelPoosteh->findDeep("Text"),
                    "از خريد پوسته به قيمت " + std::to_string(At(poostehFee, n, 0)) + " اطمینان دارید؟");
    }
}

void CarTuning::PoostehBuyPanelIntialize(int yes) {
    if (yes == 1) {
        const int n = selectedPoosteh;
        Color tint = body() ? body()->GetColor(dressing::kDiffuseColor) : Color::white();
        bool bought = Purchases::Buy(Price::Coins(At(poostehFee, n, 0)), [&] {
            ChooseCarLook(
                CarSelected, [n](CarLook& l) { l.DecalSelected = n; }, &CarLook::DecalSelected);
            PlayerStore::SetColor(Keys::Showroom::PoostehColor(CarSelected), tint);
            PlayerStore::SetBool(Keys::Showroom::PoostehBuyed(n), true);
        });
        if (bought) {
            resetPoosteh = n;
            resetPoostehColor = tint;
            readOwnership();
        } else {
            Show(NoCoinWindow, true);
        }
    }
    Show(BuyPanelPoosteh, false);
    BackMenu();
}

// --- stance -----------------------------------------------------------------------------

void CarTuning::HeightPanel() {
    openPanel(HeightSelectPanel, 3, "ColorPoint");
}

void CarTuning::HeightF(float v) {
    // A NaN target would make Approach return NaN for the wheel, and each later step would start
    // from that NaN, so such values are dropped.
    if (std::isfinite(v)) f_height = v;
}

void CarTuning::HeightR(float v) {
    if (std::isfinite(v)) r_height = v;
}

void CarTuning::storeHeight() {
    // The slider's value wins over the field when there is a slider. Store, paid heights, targets
    // and reset fields all end equal, so a second BuyHeight with the sliders untouched costs
    // nothing.
    fHeightSelected = f_height = fSlider ? fSlider->value() : f_height;
    rHeightSelected = r_height = rSlider ? rSlider->value() : r_height;
    PlayerStore::SetFloat(Keys::Showroom::FHeight(CarSelected), fHeightSelected);
    PlayerStore::SetFloat(Keys::Showroom::RHeight(CarSelected), rHeightSelected);
    resetHeightF = fHeightSelected;
    resetHeightR = rHeightSelected;
}

void CarTuning::BuyHeight() {
    // Nothing to sell when the sliders stand on the stored heights. The sliders are asked, not
    // the wheels: a change bought before the wheels had moved would otherwise be free.
    const float f = fSlider ? fSlider->value() : f_height;
    const float r = rSlider ? rSlider->value() : r_height;
    if (f == fHeightSelected && r == rHeightSelected) {
        storeHeight();
        BackMenu();
    } else if (Wallet::CanAfford(Price::Coins(kHeightCost))) {
        Show(HeightBuyPanel, true);
    } else {
        Show(NoCoinWindow, true);
        BackMenu();
    }
}

void CarTuning::BuyHeightIntialize(int yes) {
    if (yes == 1) {
        if (!Purchases::Buy(Price::Coins(kHeightCost), [this] { storeHeight(); })) Show(NoCoinWindow, true);
    } else {
        Show(NoCoinWindow, false);
    }
    BackMenu();
}

void CarTuning::CamberPanel() {
    openPanel(CamberSelectPanel, 3, "ColorPoint");
}

void CarTuning::CamberF(float v) {
    if (std::isfinite(v)) f_camber = v;
}

void CarTuning::CamberR(float v) {
    if (std::isfinite(v)) r_camber = v;
}

void CarTuning::storeCamber(float f, float r) {
    ChooseCarLook(
        CarSelected,
        [f, r](CarLook& l) {
            l.FrontCamber = f;
            l.RearCamber = r;
        },
        &CarLook::FrontCamber, &CarLook::RearCamber);
}

void CarTuning::BuyCamber() {
    const float f = fCamberSlider ? fCamberSlider->value() : f_camber;
    const float r = rCamberSlider ? rCamberSlider->value() : r_camber;
    auto store = [&] {
        storeCamber(f, r);
        resetCamberF = f;
        resetCamberR = r;
    };
    const CarLook look = LoadCarLook(CarSelected);
    if (look.FrontCamber == f_camber && look.RearCamber == r_camber) {
        store();
        BackMenu();
    } else if (Wallet::CanAfford(Price::Coins(kCamberCost))) {
        Show(CamberBuyPanel, true);
    } else {
        Show(NoCoinWindow, true);
        BackMenu();
    }
}

void CarTuning::BuyCamberIntialize(int yes) {
    if (yes == 1) {
        const float f = fCamberSlider ? fCamberSlider->value() : f_camber;
        const float r = rCamberSlider ? rCamberSlider->value() : r_camber;
        bool bought = Purchases::Buy(Price::Coins(kCamberCost), [&] { storeCamber(f, r); });
        if (bought) {
            resetCamberF = f;
            resetCamberR = r;
        } else {
            Show(NoCoinWindow, true);
        }
    } else {
        Show(NoCoinWindow, false);
    }
    BackMenu();
}

// --- plate ------------------------------------------------------------------------------

void CarTuning::setPlateLabels(const std::string& text) {
    // Front and rear labels are lists indexed by car; a car without an entry is passed over.
    for (auto* labels : {&pelakF, &pelakR})
        if (auto t = At(*labels, CarSelected, Ref<Text>())) t->text = text;
}

void CarTuning::PelakButton() {
    openPanel(PelakSelectPanel, 2, "PelakPoint");
    // The field starts with the kept plate, which Update then copies to the car, so opening the
    // screen changes nothing visible on the plates.
    if (PelakText) PelakText->setTextWithoutNotify(resetPelak);
}

void CarTuning::BuyPelak() {
    const std::string text = PelakText ? PelakText->text() : resetPelak;
    if (text == resetPelak) {
        BackMenu();
    } else if (Wallet::CanAfford(Price::Coins(kPelakCost))) {
        Show(PelakBuyPanel, true);
    } else {
        Show(NoCoinWindow, true);
        BackMenu();
    }
}

void CarTuning::BuyPelakIntialize(int yes) {
    if (yes == 1 && PelakText) {
        const std::string text = PelakText->text();
        if (Purchases::Buy(Price::Coins(kPelakCost),
                           [&] { PlayerStore::SetString(Keys::Showroom::Pelak(CarSelected), text); }))
            resetPelak = text;
        else
            Show(NoCoinWindow, true);
    }
    Show(PelakBuyPanel, false);
    BackMenu();
}

// --- game mode and start ----------------------------------------------------------------

void CarTuning::GameTypeActive(bool active) {
    Show(selectGameType, active);
}

void CarTuning::applyMode(bool drift) {
    // Sets the driving behaviour and marks the chosen button by making it unpressable, but stores
    // nothing, so Start can use it for the default without writing the key.
    CarControllerSettings::setBehaviorType(drift ? DrivingBehavior::Drift : DrivingBehavior::Custom);
    if (DriftButon) DriftButon->interactable = !drift;
    if (NormalButon) NormalButon->interactable = drift;
}

void CarTuning::SelectDriftType(bool drift) {
    applyMode(drift);
    // Drift is stored as 0 and the other mode as 1, matching the test for 0 in Start.
    PlayerStore::SetInt(Keys::GameMode, drift ? 0 : 1);
}

void CarTuning::start(const std::string& scene) {
    // Both keys are written before the scene changes. CarSelection::Start reads FirstCar, so the
    // showroom opens on this car next time.
    PlayerStore::SetInt(Keys::Showroom::FirstCar, CarSelected);
    PlayerStore::SetInt(Keys::SelectedCar, CarSelected);
    // The loader object is used when the scene has one; otherwise the scene is loaded directly, so
    // starting works either way.
    if (auto* loader = FindObjectOfType<ScenesLoader>(true))
        loader->LoadScene(scene);
    else
        SceneManager::LoadScene(scene);
}

void CarTuning::StartSinglePlayer() {
    start("SinglePlayer");
}

void CarTuning::StartMultiplayer() {
    start("MultiPlayer");
}

}  // namespace kavrel
