#include "customize/CustomizeManager.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "customize/InteriorCustomize.hpp"
#include "customize/StickerCustomize.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/GarageManager.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/window/Input.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

Ref<CustomizeManager> CustomizeManager::instance;

namespace {

// Captions for the player, in Persian: "Select", "Buy", "Buy for this car", then "Headlight: on"
// and "off", and "Fog light: on" and "off".
constexpr const char* kSelect = "انتخاب";
constexpr const char* kBuy = "خرید";
constexpr const char* kBuyForThisCar = "خريد براي اين خودرو";
constexpr const char* kHeadLightOn = "هدلایت : روشن";
constexpr const char* kHeadLightOff = "هدلایت : خاموش";
constexpr const char* kFogOn = "مه شکن : روشن";
constexpr const char* kFogOff = "مه شکن : خاموش";

// The rims that cannot be painted: the stock wheel and the chrome one.
bool PlainRim(int id) {
    return id == 0 || id == 24;
}

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void ShowPicker(const Ref<ColorPicker>& p, bool on) {
    if (p) p->object().SetActive(on);
}

// Slides a panel through its Animator's "Open" flag instead of switching the object off; a missing
// panel or Animator is ignored.
void SetOpen(GameObject* panel, bool open) {
    if (!panel) return;
    if (auto* a = panel->get<Animator>()) a->SetBool("Open", open);
}

void SetPressable(const Ref<Button>& b, bool on) {
    if (b) b->interactable = on;
}

void SetCaption(Button* b, const std::string& text) {
    if (!b) return;
    if (auto* t = b->object().getInChildren<Text>(true)) t->text = text;
}

// Reads the picker, or returns the caller's fallback when the scene has no such picker, so a
// colour can still be kept without one.
Color PickerColor(const Ref<ColorPicker>& p, Color fallback) {
    return p ? p->color() : fallback;
}

// Seeds the picker without notifying, so showing the current colour does not count as the player
// choosing it.
void SetPicker(const Ref<ColorPicker>& p, Color c) {
    if (p) p->setColorWithoutNotify(c);
}

Color BaseColor(const MaterialPtr& m) {
    return m ? m->GetColor(dressing::kBaseColor) : Color::white();
}

// The entry of `list` at a tried id; tried ids come from buttons and the store, so they are
// clamped like every other stored index.
template <class T>
T* Entry(std::vector<T>& list, int id) {
    // Null comes back only for an empty list. Callers that dereference the result at once rely on
    // an emptiness check made earlier, in themselves or in the method that called them.
    if (list.empty()) return nullptr;
    return &list[static_cast<size_t>(ClampIndex(id, list.size()))];
}

}  // namespace

void CustomizeManager::Awake() {
    instance = *this;
}

void CustomizeManager::OnDestroy() {
    // A newer manager may already have taken over the static reference, so only the current holder
    // clears it.
    if (instance.get() == this) instance.reset();
}

void CustomizeManager::Start() {
    findSiblings();
    SyncMyCar();
    if (GameObject* c = FindObject("Center")) {
        // This is the resting aim of the garage camera: EnterMainMenu returns to it, and ShotFor
        // uses it when there is no car.
        defaultCenterPosition = c->transform().position();
        if (!Center) Center = c->get<CenterGarage>();
    }
}

// Fills in only the references that are still empty, so those set beforehand are kept. The screen
// methods call it again because they may run before Start, or before a sibling component was
// there.
void CustomizeManager::findSiblings() {
    if (!stickerCustomize) stickerCustomize = getComponent<kavrel::StickerCustomize>();
    if (!customCars) customCars = getComponent<CustomizeCustomCars>();
    if (!interiorCustomize) interiorCustomize = getComponent<kavrel::InteriorCustomize>();
    if (!shared) shared = getComponent<SharedData>();
    if (!gm) gm = getComponent<GarageManager>();
    if (!cameraManager) cameraManager = getComponent<CameraManager>();
}

// The common guard of the panels: after it, myCar and shared may be dereferenced, but materials,
// wheels, canvases and item lists still need their own checks.
bool CustomizeManager::carReady() const {
    return myCar && shared;
}

int CustomizeManager::carId() const {
    return myCar ? myCar->Car_Id : 0;
}

// Follows the car held by SharedData. If that object has no CarGarage, myCar keeps its earlier
// value; the hub's car list is refreshed either way.
void CustomizeManager::SyncMyCar() {
    findSiblings();
    if (shared && shared->CurrentCar)
        if (auto* cg = shared->CurrentCar->get<CarGarage>()) myCar = *cg;
    if (gm) gm->RefreshSelectCarPanel();
}

// Turns the name of a pressed hot spot into a panel. The first table maps names to methods of this
// class; a name not found there is tried against the body-kit parts, and one that matches neither
// is only logged.
void CustomizeManager::HotSpot(std::string_view name) {
    static const struct {
        const char* name;
        void (CustomizeManager::*handler)();
    } kSpots[] = {
        {"Spoiler", &CustomizeManager::SpoilerCustomize},
        {"Color", &CustomizeManager::ColorCustomize},
        {"Glass", &CustomizeManager::GlassColorCustomize},
        {"Decal", &CustomizeManager::DecalCustomize},
        {"Rim", &CustomizeManager::RimsCustomize},
        {"Spring", &CustomizeManager::PenomaticCustomize},
        {"FrontLight", &CustomizeManager::FrontLightCustomize},
        {"PoliceLights", &CustomizeManager::PoliceLightsCustom},
        {"Pelak", &CustomizeManager::PlateCustomize},
        {"Sticker", &CustomizeManager::StickerCustomize},
        {"Interior", &CustomizeManager::InteriorCustomize},
    };
    for (const auto& s : kSpots)
        if (name == s.name) {
            (this->*s.handler)();
            return;
        }
    // The position in this list is the part id handed to CustomizeVoid, so the order must stay
    // front bumper, rear bumper, skirt, hood, wing.
    const char* kitSpots[5] = {"FBumper", "RBumper", "Skirt", "Hood", "Wings"};
    for (int part = 0; part < 5; ++part)
        if (name == kitSpots[part]) {
            findSiblings();
            if (customCars) customCars->CustomizeVoid(part);
            return;
        }
    Log::Info("No customisation panel for the hot spot " + std::string(name));
}

// --- screen -----------------------------------------------------------------------------

void CustomizeManager::EnterCustomize() {
    findSiblings();
    if (interiorCustomize) interiorCustomize->ClearInterior();
    for (auto* p : {&interiorPanel, &interiorEmojiPanel, &interiorSteeringWheel, &interiorColorPanel})
        Show(*p, false);
    isInterior = false;
    if (gm) {
        SetPressable(gm->StartButton, false);
        SetPressable(gm->UpgradeButton, false);
        SetPressable(gm->CarShopButton, false);
        if (gm->backButton)
            if (GameObject* inner = gm->backButton->childAt(0))
                if (auto* b = inner->get<Button>()) b->interactable = true;
    }
    SetOpen(CubeDetail.get(), false);
    ShowOverviewShot();

    if (gm) {
        Show(gm->Top_Panel, false);
        Show(gm->backButton, true);
        SetOpen(gm->Under_Panel.get(), false);
        SetOpen(gm->SidePanel.get(), false);
        SetPressable(gm->sidePanelButton, false);
    }
    if (myCar && myCar->CustomizeCanvas) {
        myCar->CustomizeCanvas->SetActive(true);
        if (GameObject* garage = &object()) myCar->CanvasGetButtons(*garage);
    }
    for (auto& o : PanelHideCustomize) Show(o, false);
    for (auto& o : PanelShowCustomize) Show(o, true);
}

void CustomizeManager::ShowOverviewShot() {
    findSiblings();
    if (cameraManager && cameraManager->cameraRotate) {
        CameraRotates& cam = *cameraManager->cameraRotate;
        cam.yMinLimit = -5;
        cam.yMaxLimit = 30;
        cam.minDistance = cam.averageDistance = cam.maxDistance = 5;
        cam.x = 0;
        cam.y = 0;
        cam.isIntriorSetted = false;
    }
    Shot overview = ShotFor("overview");
    if (Center) Center->CenterPos = overview.center;
    if (cameraManager) cameraManager->SetCameraPosition("CustomizeDefault", overview.center, false);
}

void CustomizeManager::ShowOverview() {
    ShowOverviewShot();
    if (myCar && myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(true);
    for (auto& o : PanelShowCustomize) Show(o, true);
}

// Undoes EnterCustomize for the hub: the buttons become pressable, the hot spots and panels
// disappear, and the camera returns to the centre recorded in Start. The two widget lists swap
// roles compared with EnterCustomize.
void CustomizeManager::EnterMainMenu() {
    findSiblings();
    if (gm) {
        SetPressable(gm->StartButton, true);
        SetPressable(gm->CustomizeButton, true);
        SetPressable(gm->UpgradeButton, true);
        SetPressable(gm->CarShopButton, true);
        if (gm->backButton)
            if (GameObject* inner = gm->backButton->childAt(0))
                if (auto* b = inner->get<Button>()) b->interactable = false;
    }
    if (myCar && myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(false);
    hideAllPanels();
    SetOpen(CubeDetail.get(), true);
    if (Center) Center->CenterPos = defaultCenterPosition;
    if (cameraManager) cameraManager->ShowHub();
    if (gm) {
        Show(gm->backButton, false);
        SetOpen(gm->SidePanel.get(), false);
        SetPressable(gm->sidePanelButton, true);
    }
    for (auto& o : PanelHideCustomize) Show(o, true);
    for (auto& o : PanelShowCustomize) Show(o, false);
}

// --- shots ------------------------------------------------------------------------------

CustomizeManager::Shot CustomizeManager::ShotFor(std::string_view panel) const {
    Shot shot;
    shot.center = defaultCenterPosition;
    GameObject* car = myCar ? &myCar->object() : nullptr;
    if (!car) return shot;

    // The car's drawn extent; the shots were tuned on a 4.5 m car and grow with the car.
    Bounds box{car->transform().position(), {}};
    bool any = false;
    const GameObject* markers = myCar->CustomizeCanvas.get();
    for (Renderer* r : car->getAllInChildren<Renderer>(false)) {
        // The markers stand off the body; they are not the car.
        bool marker = false;
        for (const GameObject* o = &r->object(); o && !marker; o = o->parent()) marker = o == markers;
        if (marker) continue;
        Bounds b = r->bounds();
        if (any)
            box.Encapsulate(b);
        else
            box = b;
        any = true;
    }
    float length = std::max({box.size.x, box.size.z, 1.0f});
    float scale = std::clamp(length / 4.5f, 0.6f, 2.5f);
    auto spot = [&](const char* name, Vector3& at) {
        GameObject* spots = myCar->CustomizeCanvas ? myCar->CustomizeCanvas->childAt(0) : nullptr;
        GameObject* s = spots ? spots->findChild(name) : nullptr;
        if (!s) return false;
        at = s->transform().position();
        return true;
    };
    // The car's nose and the side its markers stand on, read from the markers themselves:
    // the model may be turned any way on the floor. Angles are then the orbit's yaw that puts
    // the camera out along a direction from its pivot.
    auto flat = [](Vector3 v, Vector3 fallback) {
        v.y = 0;
        return v.magnitude() > 1e-3f ? v.normalized() : fallback;
    };
    Vector3 at;
    const Vector3 nose = flat(spot("Pelak", at) ? at - box.center : car->transform().forward(), {0, 0, 1});
    const Vector3 side = flat(spot("Color", at) ? at - box.center : car->transform().right(), {1, 0, 0});
    auto from = [&](Vector3 outward, float pitch, float distance) {
        outward = flat(outward, nose);
        shot.x = std::atan2(-outward.x, -outward.z) * kRad2Deg;
        shot.y = pitch;
        shot.distance = distance * scale;
    };

    shot.center = box.center;
    if (panel == "paint" || panel == "glass") {
        from(side + nose * 0.5f, 12, 4);
    } else if (panel == "wrap") {
        from(side + nose * 0.3f, 12, 5);
    } else if (panel == "lights") {
        // The front, at lamp height, a little from the markers' side.
        shot.center = box.center +
                      nose * (Vector3::Dot(box.extents(), {std::fabs(nose.x), 0, std::fabs(nose.z)}) * 0.7f);
        if (spot("FrontLight", at)) shot.center.y = at.y;
        from(nose + side * 0.6f, 10, 3);
    } else if (panel == "rims") {
        // The wheel under the rim marker, seen on its face and a little from the front.
        if (spot("Rim", at)) {
            float nearest = 1e9f;
            for (const auto& w : myCar->WheelsModels)
                if (w && Vector3::Distance(w->transform().position(), at) < nearest) {
                    nearest = Vector3::Distance(w->transform().position(), at);
                    shot.center = w->transform().position();
                }
        } else if (myCar->WheelsModels[0]) {
            shot.center = myCar->WheelsModels[0]->transform().position();
        }
        from(side + nose * 0.4f, 2, 2.5f);
    } else if (panel == "stance") {
        // The whole flank at wheel height, where the ride height and camber show.
        if (myCar->WheelsModels[0]) shot.center.y = myCar->WheelsModels[0]->transform().position().y + 0.2f;
        from(side, 4, 5);
    } else if (panel == "spoiler") {
        if (spot("Spoiler", shot.center)) shot.center.y -= 0.5f;
        from(side * 0.6f - nose, 30, 2.5f);
    } else if (panel == "plate") {
        spot("Pelak", shot.center);
        from(nose + side * 0.35f, 15, 2);
    } else {
        shot.distance = 5 * scale;
    }
    return shot;
}

CustomizeManager::Shot CustomizeManager::ShotAt(Vector3 point, float pitch, float distance) const {
    Shot overview = ShotFor("overview");
    Shot shot;
    shot.center = point;
    Vector3 out = point - overview.center;
    out.y = 0;
    if (out.magnitude() < 1e-3f) out = Vector3{0, 0, 1};
    out = out.normalized();
    shot.x = std::atan2(-out.x, -out.z) * kRad2Deg;
    shot.y = pitch;
    shot.distance = distance;
    return shot;
}

void CustomizeManager::openPanel(const Ref<GameObject>& panel, const Shot& framed) {
    findSiblings();
    // The panel covers the right of the screen: the part stands in the middle of what is left.
    Shot shot = framed;
    if (const auto* rt = panel ? panel->get<RectTransform>() : nullptr;
        rt && cameraManager && cameraManager->camera) {
        const Vector2 screen = Input::screenSize();
        const float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
        const float tanH = std::tan(cameraManager->camera->fieldOfView * 0.5f * kDeg2Rad) * aspect;
        const float freeMiddle = rt->anchorMin.x - 1;  // in -1..1 screen units, left of the panel
        const float yaw = shot.x * kDeg2Rad;
        const Vector3 right{std::cos(yaw), 0, -std::sin(yaw)};
        shot.center = shot.center - right * (freeMiddle * 0.5f * shot.distance * tanH);
    }
    if (Center) Center->CenterPos = shot.center;
    if (cameraManager) {
        cameraManager->SetCameraPosition("MainMenu", shot.center, true);
        if (cameraManager->cameraRotate) {
            CameraRotates& cam = *cameraManager->cameraRotate;
            cam.x = shot.x;
            cam.y = shot.y;
            cam.minDistance = cam.averageDistance = cam.maxDistance = shot.distance;
        }
    }
    Show(panel, true);
    if (myCar && myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(false);
    if (gm) Show(gm->backButton, false);
    for (auto& o : PanelShowCustomize) Show(o, false);
}

// Closes the exterior panels and the purchase windows. The interior panels are left out on purpose
// of the flow: CancelBuy calls this first and then checks which of them are still open.
void CustomizeManager::hideAllPanels() {
    for (auto* p : {&ColorPanel, &GlassColorPanel, &frontLightPanel, &PenomaticPanel, &policeLightsPanel,
                    &RimPanel, &SpoilerPanel, &DecalPanel, &RimBuyWindow, &SpoilerBuyWindow, &DecalBuyWindow,
                    &PenomaticBuyWindow, &buyPolicePanel, &PlatePanel, &PlateBuyWindow, &StickerPanel})
        Show(*p, false);
}

// Child 0 the price group, shown only while the item is not owned; child 1 the action label.
void CustomizeManager::setBuyButton(const Ref<Button>& button, bool owned, int price, int buyWith) {
    // A buyWith of 1 shows the diamond icon, any other non-negative value the coin icon, and a
    // negative one leaves the icon as it is, as the spoiler and wrap buttons do.
    if (!button) return;
    GameObject& b = button->object();
    if (GameObject* group = b.childAt(0)) {
        group->SetActive(!owned);
        if (auto* t = group->findChild("Price") ? group->findChild("Price")->get<Text>() : nullptr)
            t->text = std::to_string(price);
        if (buyWith >= 0 && gm)
            if (GameObject* icon = group->childAt(0))
                if (auto* img = icon->get<Image>())
                    img->sprite = buyWith == 1 ? gm->Diamond_Sprite : gm->Coin_Sprite;
    }
    if (GameObject* label = b.childAt(1)) {
        if (auto* t = label->get<Text>()) t->text = owned ? kSelect : kBuy;
        // Without the price above it the label takes the whole button, centred.
        GameObject* group = b.childAt(0);
        auto* groupRect = group ? group->get<RectTransform>() : nullptr;
        // If the price group starts at 0.4 of the button's height, the label of an unowned item
        // ends at 0.4; once owned, it reaches 1 and fills the space of the hidden price.
        if (auto* rt = label->get<RectTransform>(); rt && groupRect)
            rt->anchorMax.y = owned ? 1 : groupRect->anchorMin.y;
    }
}

// The button of the item being tried is disabled and the others enabled, so it also marks the
// current choice.
void CustomizeManager::setItemButtons(std::vector<Ref<Button>>& buttons, int tried) {
    for (size_t i = 0; i < buttons.size(); ++i) SetPressable(buttons[i], static_cast<int>(i) != tried);
}

// Not enough money: the hub says so, and the car goes back to what is stored.
void CustomizeManager::refuse(bool diamonds) {
    // The notice belongs to the hub and is not among the panels that CancelBuy hides, so it stays
    // up while the car is restored behind it.
    if (gm) Show(diamonds ? gm->NoDiamondWindow : gm->NoCoinWindow, true);
    CancelBuy();
}

// --- paint, glass, lights ---------------------------------------------------------------

void CustomizeManager::ColorCustomize() {
    if (!carReady()) return;
    openPanel(ColorPanel, ShotFor("paint"));
    // The picker starts from the colour on the material, so what the player sees on the car and in
    // the picker agree.
    SetPicker(ColorPicker_, BaseColor(myCar->Body_Mat));
}

void CustomizeManager::GlassColorCustomize() {
    if (!carReady()) return;
    openPanel(GlassColorPanel, ShotFor("glass"));
    SetPicker(GlassPicker, BaseColor(myCar->Glass_Mat));
}

// Paints the body as a preview: the materials change, while SharedData's BodyColor waits for
// BuyColor.
void CustomizeManager::ColorSelectCustomize() {
    if (!carReady()) return;
    Color c = PickerColor(ColorPicker_, shared->BodyColor);
    for (auto* m : {myCar->Body_Mat.get(), myCar->Body_Mat2.get()})
        if (m) m->SetColor(dressing::kBaseColor, c);
    // Spoiler 0 is painted with the body.
    if (shared->Spoiler_Id == 0) {
        if (myCar->Spoiler_Mat) myCar->Spoiler_Mat->SetColor(dressing::kDiffuseColor, c);
    } else if (!shared->Spoilers.empty()) {
        // Another spoiler is fitted, so only the entry of spoiler 0 takes the new colour; the
        // visible spoiler keeps its own.
        shared->Spoilers[0].spoiler_Color = c;
    }
}

void CustomizeManager::GlassColorSelectCustomize() {
    if (!carReady() || !myCar->Glass_Mat) return;
    myCar->Glass_Mat->SetColor(dressing::kBaseColor, PickerColor(GlassPicker, shared->GlassColor));
}

// Opens the light panel with the pickers on the car's present light colours. Both switches start
// at off each time the panel opens.
void CustomizeManager::FrontLightCustomize() {
    if (!carReady()) return;
    openPanel(frontLightPanel, ShotFor("lights"));
    SetPicker(frontLightPicker, myCar->frontLightColor);
    SetPicker(flusherLightPicker, myCar->flusherLightColor);
    lowBeamOn = false;
    fogLightIndex = 0;
    setLightLabels();
}

// The tried light colours live on the car object; BuyColor copies them to SharedData and the
// store.
void CustomizeManager::FrontLightColorSelectCustomize() {
    if (carReady()) myCar->frontLightColor = PickerColor(frontLightPicker, myCar->frontLightColor);
}

void CustomizeManager::FlusherLightColorSelectCustomize() {
    if (carReady()) myCar->flusherLightColor = PickerColor(flusherLightPicker, myCar->flusherLightColor);
}

// Flips one of the two switches: true the fog light, false the headlight. It changes the flags
// held here and redraws both captions.
void CustomizeManager::SetLightEnable(bool fogLight) {
    if (fogLight)
        fogLightIndex = fogLightIndex == 1 ? 0 : 1;
    else
        lowBeamOn = !lowBeamOn;
    setLightLabels();
}

void CustomizeManager::setLightLabels() {
    SetCaption(headLightTurnBtn.get(), lowBeamOn ? kHeadLightOn : kHeadLightOff);
    SetCaption(flusherTurnBtn.get(), fogLightIndex == 1 ? kFogOn : kFogOff);
}

void CustomizeManager::BuyColor(std::string_view itemType) {
    if (!carReady()) return;
    const int car = carId();
    if (itemType == "BodyColor") {
        shared->BodyColor = PickerColor(ColorPicker_, shared->BodyColor);
        if (!shared->Spoilers.empty()) shared->Spoilers[0].spoiler_Color = shared->BodyColor;
        const Color body = shared->BodyColor;
        ChooseCarLook(
            car, [body](CarLook& l) { l.BodyColor = body; }, &CarLook::BodyColor);
        // The bare spoiler wears the body's paint, kept with the spoilers whichever is fitted.
        PlayerStore::SetColor(Keys::CarSpoilerColor(car, 0), body);
    } else if (itemType == "GlassColor") {
        shared->GlassColor = PickerColor(GlassPicker, shared->GlassColor);
        const Color glass = shared->GlassColor;
        ChooseCarLook(
            car, [glass](CarLook& l) { l.GlassColor = glass; }, &CarLook::GlassColor);
    } else if (itemType == "InteriorColor") {
        shared->InteriorColor = PickerColor(InteriorPicker, shared->InteriorColor);
        const Color inside = shared->InteriorColor;
        ChooseCarLook(
            car, [inside](CarLook& l) { l.InteriorColor = inside; }, &CarLook::InteriorColor);
    } else if (itemType == "FrontLightColor") {
        shared->frontLightColor = myCar->frontLightColor;
        shared->flusherLightColor = myCar->flusherLightColor;
        ChooseCarLook(
            car,
            [this](CarLook& l) {
                l.FrontLightColor = shared->frontLightColor;
                l.FlusherLightColor = shared->flusherLightColor;
            },
            &CarLook::FrontLightColor, &CarLook::FlusherLightColor);
        CancelBuy();
    } else {
        return;
    }
    if (isInterior) {
        Show(interiorColorPanel, false);
        if (interiorCustomize) interiorCustomize->ShowInteriorArrows(true);
        return;
    }
    if (myCar && myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(true);
    for (auto* p : {&ColorPanel, &GlassColorPanel, &frontLightPanel, &interiorColorPanel}) Show(*p, false);
    lowBeamOn = false;
    fogLightIndex = 0;
    for (auto& o : PanelShowCustomize) Show(o, true);
    EnterCustomize();
}

// --- interior ---------------------------------------------------------------------------

void CustomizeManager::InteriorCustomize() {
    if (!carReady()) return;
    findSiblings();
    isInterior = true;
    // Into the driver's seat: the car's own hood camera point, looked around from inside.
    Vector3 seat = ShotFor("overview").center;
    if (auto* cc = myCar->object().get<CarController>())
        if (cc->chassis)
            if (GameObject* hood = cc->chassis->findDeep("HoodCamera")) seat = hood->transform().position();
    if (Center) Center->CenterPos = seat;
    if (cameraManager) {
        cameraManager->SetCameraPosition("CustomizeDefault", seat, false);
        if (CameraRotates* cam = cameraManager->cameraRotate.get()) {
            // At distance zero the camera turns on the spot instead of orbiting. The wide limits
            // allow looking from straight down to straight up; EnterCustomize narrows them again.
            cam->minDistance = cam->averageDistance = cam->maxDistance = 0;
            cam->xDeg = -100;
            cam->yDeg = 30;
            cam->yMinLimit = -90;
            cam->yMaxLimit = 90;
        }
    }
    Show(interiorPanel, true);
    // CancelBuy comes back here when one of these sub-panels was open, so closing them is part of
    // returning to the cabin's main view.
    for (auto* p : {&interiorEmojiPanel, &interiorSteeringWheel, &interiorColorPanel}) Show(*p, false);
    if (myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(false);
    if (gm) Show(gm->backButton, false);
    for (auto& o : PanelShowCustomize) Show(o, false);
    if (interiorCustomize) interiorCustomize->InitializeInterior();
}

void CustomizeManager::InteriorColorCustomize() {
    if (!carReady()) return;
    Show(interiorColorPanel, true);
    SetPicker(InteriorPicker, BaseColor(myCar->Interior_Mat));
}

void CustomizeManager::InteriorColorSelectCustomize() {
    if (!carReady()) return;
    // A car can have up to three interior materials; they are painted alike, and missing ones are
    // skipped. BuyColor does the storing.
    Color c = PickerColor(InteriorPicker, shared->InteriorColor);
    for (auto* m : {myCar->Interior_Mat.get(), myCar->Interior_Mat2.get(), myCar->Interior_Mat3.get()})
        if (m) m->SetColor(dressing::kBaseColor, c);
}

// --- stance -----------------------------------------------------------------------------

void CustomizeManager::PenomaticCustomize() {
    if (!carReady()) return;
    openPanel(PenomaticPanel, ShotFor("stance"));
    // The height limits belong to the shown car and are set before the values, so each slider
    // already has this car's range when it receives its height.
    const CarManager* entry = shared->shownEntry();
    for (auto* s : {&Front_Height_Slider, &Rear_Height_Slider})
        if (*s && entry) {
            (*s)->setMinValue(entry->minHeight);
            (*s)->setMaxValue(entry->maxHeight);
        }
    if (Front_Height_Slider) Front_Height_Slider->setValueWithoutNotify(shared->Front_Height);
    if (Rear_Height_Slider) Rear_Height_Slider->setValueWithoutNotify(shared->Rear_Height);
    // Camber is read from the wheels themselves: collider 0 stands for the front axle and 2 for
    // the rear.
    if (Front_Camber_Slider && myCar->WheelsColliders[0])
        Front_Camber_Slider->setValueWithoutNotify(myCar->WheelsColliders[0]->camber);
    if (Rear_Camber_Slider && myCar->WheelsColliders[2])
        Rear_Camber_Slider->setValueWithoutNotify(myCar->WheelsColliders[2]->camber);
    // The stance has no owned state, so the button shows its price every time; each new setting is
    // paid for separately.
    setBuyButton(PenomaticBuyButton, false, PenomaticCost, 1);
}

// Fits the wheels to the whole look in SharedData, so the four slider handlers only need to change
// their own value first.
void CustomizeManager::applyStance() {
    if (carReady()) myCar->CheckWheels(shared->Look());
}

// The stance sliders share this pattern: a value that is not finite is dropped and the last good
// one stays, otherwise it becomes the working value and shows on the car. The store is untouched
// until the purchase is confirmed.
void CustomizeManager::frontSuspention(float v) {
    if (!shared || !std::isfinite(v)) return;
    shared->Front_Height = v;
    applyStance();
}

void CustomizeManager::rearSuspention(float v) {
    if (!shared || !std::isfinite(v)) return;
    shared->Rear_Height = v;
    applyStance();
}

void CustomizeManager::frontCamber(float v) {
    if (!shared || !std::isfinite(v)) return;
    shared->Front_Camber = v;
    applyStance();
}

void CustomizeManager::rearCamber(float v) {
    if (!shared || !std::isfinite(v)) return;
    shared->Rear_Camber = v;
    applyStance();
}

void CustomizeManager::BuyPenomatic() {
    if (!carReady()) return;
    auto& w = myCar->WheelsColliders;
    auto height = [&](int i) { return w[i] ? w[i]->transform().localPosition().y : 0.0f; };
    auto camber = [&](int i) { return w[i] ? w[i]->camber : 0.0f; };
    // Exactly the stance last loaded: nothing to sell.
    if (height(0) == shared->DefFrontHeight && height(1) == shared->DefFrontHeight &&
        height(2) == shared->DefRearHeight && height(3) == shared->DefRearHeight &&
        camber(0) == shared->DefFrontCamber && camber(1) == shared->DefFrontCamber &&
        camber(2) == shared->DefRearCamber && camber(3) == shared->DefRearCamber) {
        CancelBuy();
        return;
    }
    if (Wallet::CanAfford(Price::Diamonds(PenomaticCost)))
        Show(PenomaticBuyWindow, true);
    else
        refuse(false);  // the coins window, though the price is in diamonds
}

void CustomizeManager::BuyPenomaticIntialize(int id) {
    if (id != 0 && carReady()) {
        auto& w = myCar->WheelsColliders;
        const int car = carId();
        bool bought = Purchases::Buy(Price::Diamonds(PenomaticCost), [&] {
            CarLook look = LoadCarLook(car);
            if (w[0]) look.FrontHeight = w[0]->transform().localPosition().y;
            if (w[2]) look.RearHeight = w[2]->transform().localPosition().y;
            if (w[0]) look.FrontCamber = w[0]->camber;
            if (w[2]) look.RearCamber = w[2]->camber;
            if (w[0]) SaveCarLook(car, look, &CarLook::FrontHeight, &CarLook::FrontCamber);
            if (w[2]) SaveCarLook(car, look, &CarLook::RearHeight, &CarLook::RearCamber);
        });
        if (!bought) return refuse(false);
    }
    CancelBuy();
}

// --- stickers ---------------------------------------------------------------------------

void CustomizeManager::StickerCustomize() {
    if (!carReady()) return;
    findSiblings();
    // Only the distance changes here; the camera keeps its aim and angles, so the player goes on
    // looking at the same side of the car.
    if (cameraManager && cameraManager->cameraRotate) {
        CameraRotates& cam = *cameraManager->cameraRotate;
        cam.minDistance = cam.averageDistance = cam.maxDistance = 4;
    }
    Show(StickerPanel, true);
    if (myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(false);
    if (gm) Show(gm->backButton, false);
    for (auto& o : PanelShowCustomize) Show(o, false);
    // The sticker component sets up its own arrows once the panel is open; CancelBuy hides them
    // again.
    if (stickerCustomize) stickerCustomize->SetArrows();
}

// --- police lights ----------------------------------------------------------------------

void CustomizeManager::PoliceLightsCustom() {
    if (!carReady()) return;
    findSiblings();
    if (cameraManager && cameraManager->cameraRotate) {
        CameraRotates& cam = *cameraManager->cameraRotate;
        cam.minDistance = cam.averageDistance = cam.maxDistance = 4;
    }
    Show(policeLightsPanel, true);
    if (myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(false);
    if (gm) Show(gm->backButton, false);
    for (auto& o : PanelShowCustomize) Show(o, false);
    // The caption is replaced just below, after this call, because setBuyButton writes the general
    // "buy" label itself. The longer text tells the player that the purchase counts for this car.
    setBuyButton(buyPoliceBtn, shared->policeLightBuyed, PoliceLightCost, 1);
    if (!shared->policeLightBuyed && buyPoliceBtn)
        if (GameObject* label = buyPoliceBtn->object().childAt(1))
            if (auto* t = label->get<Text>()) t->text = kBuyForThisCar;
    showPoliceLight();
}

void CustomizeManager::showPoliceLight() {
    if (!shared) return;
    // The index may come from the store or belong to a car with more bars, so it is limited to
    // this list before exactly the matching bar is switched on.
    shared->customPoliceLight = ClampIndex(shared->customPoliceLight, allPoliceLights.size());
    for (size_t i = 0; i < allPoliceLights.size(); ++i)
        if (allPoliceLights[i])
            allPoliceLights[i]->SetActive(static_cast<int>(i) == shared->customPoliceLight);
}

// Stops at the last bar without wrapping: with four bars, index 3 is the end. The tried index is
// held in SharedData, not in a temporary of this class.
void CustomizeManager::NextPoliceLight() {
    if (!shared || shared->customPoliceLight + 1 >= static_cast<int>(allPoliceLights.size())) return;
    ++shared->customPoliceLight;
    showPoliceLight();
}

void CustomizeManager::BackPoliceLight() {
    if (!shared || shared->customPoliceLight <= 0) return;
    --shared->customPoliceLight;
    showPoliceLight();
}

void CustomizeManager::BuyPoliceLight() {
    if (!carReady()) return;
    if (shared->policeLightBuyed) {
        const int bar = shared->customPoliceLight;
        ChooseCarLook(
            carId(),
            [bar](CarLook& l) {
                l.PoliceLightBought = true;
                l.PoliceLightSelected = bar;
            },
            &CarLook::PoliceLightBought, &CarLook::PoliceLightSelected);
        CancelBuy();
    } else if (!Wallet::CanAfford(Price::Diamonds(PoliceLightCost))) {
        // The panel stays open, so the player can still look through the bars.
        if (gm) Show(gm->NoDiamondWindow, true);
    } else {
        Show(buyPolicePanel, true);
    }
}

void CustomizeManager::BuyPoliceLightInitialize(int id) {
    if (id == 1 && carReady()) {
        const int car = carId();
        const int bar = shared->customPoliceLight;
        bool bought = Purchases::Buy(Price::Diamonds(PoliceLightCost), [car, bar] {
            ChooseCarLook(
                car,
                [bar](CarLook& l) {
                    l.PoliceLightBought = true;
                    l.PoliceLightSelected = bar;
                },
                &CarLook::PoliceLightBought, &CarLook::PoliceLightSelected);
        });
        if (!bought) return refuse(true);
        CancelBuy();
    } else if (id == 0) {
        CancelBuy();
    }
}

// --- rims -------------------------------------------------------------------------------

void CustomizeManager::RimsCustomize() {
    if (!carReady() || shared->Rims.empty()) return;
    openPanel(RimPanel, ShotFor("rims"));
    // Trying starts from the fitted rim, so the buy button first describes what the car already
    // wears.
    rimTemp = ClampIndex(shared->Rim_Id, shared->Rims.size());
    showTriedRim();
}

// Shows a rim on the four wheels and makes its material the car's Rim_Mat, so that RimColorSelect
// paints the rim on show and not the one before it. The index is clamped here too, because the
// method can be called on its own.
void CustomizeManager::ChangeWheels(int rimId) {
    if (!carReady() || shared->Rims.empty()) return;
    rimId = ClampIndex(rimId, shared->Rims.size());
    myCar->Rim_Mat = shared->Rims[static_cast<size_t>(rimId)].RimMaterial;
    dressing::Wheels wheels{};
    for (int w = 0; w < 4; ++w) wheels[w] = myCar->WheelsModels[w].get();
    dressing::ShowRim(wheels, rimId);
}

void CustomizeManager::RimsSelect(int rim_Id) {
    if (!carReady() || shared->Rims.empty()) return;
    rimTemp = ClampIndex(rim_Id, shared->Rims.size());
    // Must run before showTriedRim, which reads the picker's colour from the material set here.
    ChangeWheels(rimTemp);
    showTriedRim();
}

// The picker, buy button and item buttons follow the rim being tried.
void CustomizeManager::showTriedRim() {
    // A plain rim has no picker, and its material is not read for one.
    ShowPicker(RimPicker, !PlainRim(rimTemp));
    if (!PlainRim(rimTemp) && myCar->Rim_Mat)
        SetPicker(RimPicker, myCar->Rim_Mat->GetColor(dressing::kDiffuseColor));
    RimManager& e = *Entry(shared->Rims, rimTemp);
    setBuyButton(RimBuyButton, e.bought, e.rim_Cost, e.buyWith);
    setItemButtons(rimButtons, rimTemp);
}

// Previews a colour on the tried rim. Rims 0 and 24 are left alone, and keepRim stores them as
// white.
void CustomizeManager::RimColorSelect() {
    if (carReady() && myCar->Rim_Mat && !PlainRim(rimTemp))
        myCar->Rim_Mat->SetColor(dressing::kDiffuseColor, PickerColor(RimPicker, Color::white()));
}

void CustomizeManager::keepRim(int id) {
    RimManager& e = *Entry(shared->Rims, id);
    e.rim_Color = PlainRim(id) ? Color::white() : PickerColor(RimPicker, Color::white());
    e.selected = e.bought = true;
    const int car = carId();
    ChooseCarLook(
        car,
        [&](CarLook& l) {
            l.RimSelected = id;
            l.Rim_Color = e.rim_Color;
        },
        &CarLook::RimSelected, &CarLook::Rim_Color);
    PlayerStore::SetInt(Keys::CarRingBuyed(car, id), 1);
}

void CustomizeManager::buyIntializeRims(int id) {
    if (id == 0 || !carReady() || shared->Rims.empty()) {
        CancelBuy();
        return;
    }
    RimManager& e = *Entry(shared->Rims, rimTemp);
    Price price = Price::In(e.buyWith, e.rim_Cost);
    if (!Purchases::Buy(price, [this] { keepRim(rimTemp); }))
        return refuse(price.currency == Currency::Diamonds);
    CancelBuy();
}

// --- spoilers ---------------------------------------------------------------------------

void CustomizeManager::SpoilerCustomize() {
    if (!carReady() || shared->Spoilers.empty()) return;
    openPanel(SpoilerPanel, ShotFor("spoiler"));
    spoilerTemp = ClampIndex(shared->Spoiler_Id, shared->Spoilers.size());
    // Spoiler 0 follows the body paint, so it gets no picker.
    ShowPicker(SpoilerPicker, spoilerTemp != 0);
    if (spoilerTemp != 0 && myCar->Spoiler_Mat)
        SetPicker(SpoilerPicker, myCar->Spoiler_Mat->GetColor(dressing::kDiffuseColor));
    showTriedSpoiler();
}

void CustomizeManager::SpoilerSelect(int spoiler_Id) {
    if (!carReady() || shared->Spoilers.empty()) return;
    spoilerTemp = ClampIndex(spoiler_Id, shared->Spoilers.size());
    for (auto& s : myCar->Spoilers)
        if (s) s->SetActive(false);
    // The item list may be longer than the car's set of spoiler models. Such an id shows no
    // spoiler, instead of reading past the end.
    if (static_cast<size_t>(spoilerTemp) < myCar->Spoilers.size())
        if (auto& s = myCar->Spoilers[static_cast<size_t>(spoilerTemp)]) s->SetActive(true);
    myCar->Spoiler_Mat = shared->Spoilers[static_cast<size_t>(spoilerTemp)].SpoilerMaterial;
    ShowPicker(SpoilerPicker, spoilerTemp != 0);
    // A painted spoiler hands its colour to the picker; spoiler 0 receives the body colour
    // instead.
    if (myCar->Spoiler_Mat) {
        if (spoilerTemp != 0)
            SetPicker(SpoilerPicker, myCar->Spoiler_Mat->GetColor(dressing::kDiffuseColor));
        else
            myCar->Spoiler_Mat->SetColor(dressing::kDiffuseColor, shared->BodyColor);
    }
    showTriedSpoiler();
}

// Refreshes the price and the item buttons for the tried spoiler. The -1 leaves the currency icon
// alone, as spoilers are paid for in coins.
void CustomizeManager::showTriedSpoiler() {
    SpoilerManager& e = *Entry(shared->Spoilers, spoilerTemp);
    setBuyButton(SpoilerBuyButton, e.bought, e.spoiler_Cost, -1);
    setItemButtons(spoilerButtons, spoilerTemp);
}

void CustomizeManager::SpoilerColorSelect() {
    if (carReady() && myCar->Spoiler_Mat && spoilerTemp != 0)
        myCar->Spoiler_Mat->SetColor(dressing::kDiffuseColor, PickerColor(SpoilerPicker, Color::white()));
}

void CustomizeManager::keepSpoiler(int id) {
    SpoilerManager& e = *Entry(shared->Spoilers, id);
    e.spoiler_Color = id == 0 ? shared->BodyColor : PickerColor(SpoilerPicker, Color::white());
    e.selected = e.bought = true;
    const int car = carId();
    ChooseCarLook(
        car,
        [&](CarLook& l) {
            l.SpoilerSelected = id;
            l.Spoiler_Color = e.spoiler_Color;
        },
        &CarLook::SpoilerSelected, &CarLook::Spoiler_Color);
    PlayerStore::SetInt(Keys::CarSpoilerBuyed(car, id), 1);
}

void CustomizeManager::buyIntializeSpoiler(int id) {
    if (id == 0 || !carReady() || shared->Spoilers.empty()) {
        CancelBuy();
        return;
    }
    if (!Purchases::Buy(Price::Coins(Entry(shared->Spoilers, spoilerTemp)->spoiler_Cost),
                        [this] { keepSpoiler(spoilerTemp); }))
        return refuse(false);
    CancelBuy();
}

// --- wraps ------------------------------------------------------------------------------

void CustomizeManager::DecalCustomize() {
    if (!carReady() || shared->Decals.empty()) return;
    openPanel(DecalPanel, ShotFor("wrap"));
    // The stored wrap is the starting choice, limited to the wraps that exist.
    decalTemp = ClampIndex(shared->Decal_Id, shared->Decals.size());
    showTriedDecal();
}

void CustomizeManager::DecalSelect(int decal_Id) {
    if (!carReady() || shared->Decals.empty()) return;
    decalTemp = ClampIndex(decal_Id, shared->Decals.size());
    // The texture is found by its number: wrap 3 loads "Poosteh/Poosteh3". It goes onto both body
    // materials, so a car whose body is split in two is covered evenly.
    auto tex = Resources::Load<Texture>("Poosteh/Poosteh" + std::to_string(decalTemp));
    for (auto* m : {myCar->Body_Mat.get(), myCar->Body_Mat2.get()})
        if (m) m->SetTexture(dressing::kDiffuseMap, tex);
    showTriedDecal();
}

void CustomizeManager::showTriedDecal() {
    // The wrap's tint is the diffuse colour of the body material, separate from the base colour
    // that the paint panel changes.
    if (myCar->Body_Mat) SetPicker(DecalPicker, myCar->Body_Mat->GetColor(dressing::kDiffuseColor));
    DecalManager& e = *Entry(shared->Decals, decalTemp);
    setBuyButton(DecalBuyButton, e.bought, e.decal_Cost, -1);
    setItemButtons(decalButtons, decalTemp);
}

// Previews the wrap's tint on both body materials; black is used when there is no picker.
void CustomizeManager::DecalColorSelectCustomize() {
    if (!carReady()) return;
    Color c = PickerColor(DecalPicker, Color::black());
    for (auto* m : {myCar->Body_Mat.get(), myCar->Body_Mat2.get()})
        if (m) m->SetColor(dressing::kDiffuseColor, c);
}

void CustomizeManager::keepDecal(int id) {
    DecalManager& e = *Entry(shared->Decals, id);
    e.decal_Color = PickerColor(DecalPicker, e.decal_Color);
    e.selected = e.bought = true;
    const int car = carId();
    ChooseCarLook(
        car,
        [&](CarLook& l) {
            l.DecalSelected = id;
            l.PoostehColor = e.decal_Color;
        },
        &CarLook::DecalSelected, &CarLook::PoostehColor);
    PlayerStore::SetInt(Keys::CarPoostehBuyed(car, id), 1);
}

void CustomizeManager::buyIntializeDecal(int id) {
    if (id == 0 || !carReady() || shared->Decals.empty()) {
        CancelBuy();
        return;
    }
    if (!Purchases::Buy(Price::Coins(Entry(shared->Decals, decalTemp)->decal_Cost),
                        [this] { keepDecal(decalTemp); }))
        return refuse(false);
    CancelBuy();
}

// --- select or buy ----------------------------------------------------------------------

void CustomizeManager::BuyItem(std::string_view itemType) {
    if (!carReady()) return;
    if (itemType == "Rims" && !shared->Rims.empty()) {
        RimManager& e = *Entry(shared->Rims, rimTemp);
        if (e.bought) {
            keepRim(rimTemp);
            CancelBuy();
            return;
        }
        Price price = Price::In(e.buyWith, e.rim_Cost);
        if (Wallet::CanAfford(price))
            Show(RimBuyWindow, true);
        else
            refuse(price.currency == Currency::Diamonds);
    } else if (itemType == "Spoiler" && !shared->Spoilers.empty()) {
        SpoilerManager& e = *Entry(shared->Spoilers, spoilerTemp);
        if (e.bought) {
            keepSpoiler(spoilerTemp);
            CancelBuy();
        } else if (Wallet::CanAfford(Price::Coins(e.spoiler_Cost))) {
            Show(SpoilerBuyWindow, true);
        } else {
            refuse(false);
        }
    } else if (itemType == "Decal" && !shared->Decals.empty()) {
        DecalManager& e = *Entry(shared->Decals, decalTemp);
        if (e.bought) {
            keepDecal(decalTemp);
            CancelBuy();
        } else if (Wallet::CanAfford(Price::Coins(e.decal_Cost))) {
            Show(DecalBuyWindow, true);
        } else {
            refuse(false);
        }
    }
}

// --- plate ------------------------------------------------------------------------------

namespace {
// Latin codes of the plate letters, in the letter sprites' order, and the Persian letters.
constexpr const char* kPlateCodes[14] = {"A", "B", "J", "D", "H", "V", "Y",
                                         "N", "L", "T", "S", "X", "G", "M"};
// Both tables share one index, so a letter and its code must stay at the same place: index 3 is
// the code "D".
constexpr const char* kPlateLetters[14] = {"الف", "ب", "ج", "د", "هـ", "و", "ي",
                                           "ن",   "ل", "ط", "ص", "س",  "ق", "م"};
// Where the seven digits stand in the eight-character plate text; position 2 is the letter.
constexpr int kDigitPositions[7] = {0, 1, 3, 4, 5, 6, 7};
}  // namespace

bool CustomizeManager::ValidPlate(std::string_view text) {
    return CarPlate::IsPlateText(text);
}

// Puts the letter after the second digit: the digits 1, 2, 3, 4, 5, 4, 2 with "D" become
// "12D34542". PlateCustomize takes a stored text apart by the same layout.
std::string CustomizeManager::ComposedPlate() const {
    std::string t;
    for (int i = 0; i < 7; ++i) {
        if (i == 2) t += plateEnglish;
        t += static_cast<char>('0' + plateNumbers[static_cast<size_t>(i)]);
    }
    return t;
}

// The first plate can speak for all of them, because SetOnPelakGarage writes the same text to
// each. A car without plates gives an empty text.
std::string CustomizeManager::firstPlateText() const {
    if (myCar)
        for (auto& p : myCar->Plates)
            if (p) return p->fullPelakText;
    return {};
}

void CustomizeManager::writePlateLabels() {
    for (size_t i = 0; i < 7; ++i)
        if (plateUiNumbers[i]) plateUiNumbers[i]->text = std::to_string(plateNumbers[i]);
    if (plateUiAlphba) plateUiAlphba->text = plateAlphba;
}

void CustomizeManager::PlateCustomize() {
    if (!carReady()) return;
    fillPlateLetters();
    openPanel(PlatePanel, ShotFor("plate"));
    // A stored text the panel could not have composed is treated as no plate.
    const std::string& stored = shared->Plate;
    if (!ValidPlate(stored)) {
        plateNumbers = {1, 2, 3, 4, 5, 4, 2};
        plateEnglish = "D";
    } else {
        for (size_t i = 0; i < 7; ++i)
            plateNumbers[i] = stored[static_cast<size_t>(kDigitPositions[i])] - '0';
        plateEnglish = std::string(1, stored[2]);
    }
    int letter = CarPlate::LetterIndex(plateEnglish[0]);
    plateAlphba = kPlateLetters[letter];
    auto it = std::find(AlphaAlgoritm.begin(), AlphaAlgoritm.end(), plateAlphba);
    alphbaSelected = it == AlphaAlgoritm.end() ? 0 : static_cast<int>(it - AlphaAlgoritm.begin());
    writePlateLabels();
    if (!ValidPlate(stored)) {
        SetOnPelakGarage();
        setBuyButton(BuyPelakButton, false, PlateCost, 1);
    } else {
        setBuyButton(BuyPelakButton, firstPlateText() == LoadCarLook(carId()).IranianPelak, PlateCost, 1);
    }
}

// Raises one of the seven digits, going from 9 to 0, and redraws both the panel and the plates on
// the car.
void CustomizeManager::PelakUpButton(int id) {
    if (id < 0 || id > 6) return;
    int& d = plateNumbers[static_cast<size_t>(id)];
    d = d >= 9 ? 0 : d + 1;
    writePlateLabels();
    SetOnPelakGarage();
}

// The reverse of PelakUpButton: 0 goes to 9, and the other digits are not affected.
void CustomizeManager::PelakDownButton(int id) {
    if (id < 0 || id > 6) return;
    int& d = plateNumbers[static_cast<size_t>(id)];
    d = d <= 0 ? 9 : d - 1;
    writePlateLabels();
    SetOnPelakGarage();
}

// Fills the list only when it is empty, so one supplied beforehand keeps its own letters and
// order.
void CustomizeManager::fillPlateLetters() {
    if (AlphaAlgoritm.empty()) AlphaAlgoritm.assign(std::begin(kPlateLetters), std::end(kPlateLetters));
}

void CustomizeManager::showPlateLetter() {
    plateAlphba = AlphaAlgoritm[static_cast<size_t>(alphbaSelected)];
    // The code is found by comparing letters rather than by using the selected index, because the
    // list may be in a different order from the tables.
    for (int i = 0; i < 14; ++i)
        if (plateAlphba == kPlateLetters[i]) plateEnglish = kPlateCodes[i];
    writePlateLabels();
    SetOnPelakGarage();
}

void CustomizeManager::PelakAlphaUpButton() {
    fillPlateLetters();
    const int n = static_cast<int>(AlphaAlgoritm.size());
    // Wraps at the end: with the fourteen standard letters, index 13 goes to 0.
    alphbaSelected = alphbaSelected + 1 >= n ? 0 : alphbaSelected + 1;
    showPlateLetter();
}

void CustomizeManager::PelakAlphaDownButton() {
    fillPlateLetters();
    const int n = static_cast<int>(AlphaAlgoritm.size());
    alphbaSelected = alphbaSelected <= 0 ? n - 1 : alphbaSelected - 1;
    // Brings the index back into range when the list is shorter than the position remembered from
    // before.
    if (alphbaSelected >= n) alphbaSelected = n - 1;
    showPlateLetter();
}

void CustomizeManager::SetOnPelakGarage() {
    if (!carReady()) return;
    const std::string text = ComposedPlate();
    for (auto& p : myCar->Plates) {
        if (!p) continue;
        p->fullPelakText = text;
        p->nullPelak = false;
        p->SetPelak();
    }
    setBuyButton(BuyPelakButton, firstPlateText() == LoadCarLook(carId()).IranianPelak, PlateCost, 1);
}

void CustomizeManager::BuyPlate() {
    if (!carReady()) return;
    const std::string text = firstPlateText();
    if (!text.empty() && text == LoadCarLook(carId()).IranianPelak) {
        ChooseCarLook(
            carId(), [](CarLook& l) { l.WithoutPelak = false; }, &CarLook::WithoutPelak);
        CancelBuy();
    } else if (Wallet::CanAfford(Price::Diamonds(PlateCost))) {
        Show(PlateBuyWindow, true);
    } else {
        refuse(false);  // the coins window, though the price is in diamonds
    }
}

void CustomizeManager::IntializeBuyPlate(int id) {
    if (id == 1 && carReady()) {
        const std::string text = firstPlateText();
        // Only a composed plate is ever stored.
        if (ValidPlate(text)) {
            const int car = carId();
            bool bought = Purchases::Buy(Price::Diamonds(PlateCost), [&] {
                ChooseCarLook(
                    car,
                    [&](CarLook& l) {
                        l.WithoutPelak = false;
                        l.IranianPelak = text;
                    },
                    &CarLook::WithoutPelak, &CarLook::IranianPelak);
            });
            if (!bought) return refuse(false);
        } else {
            Log::Error("The plate on the car is not a plate text; nothing was bought");
        }
    }
    CancelBuy();
}

void CustomizeManager::BuyWithoutPelak() {
    if (!carReady()) return;
    for (auto& p : myCar->Plates)
        if (p) p->object().SetActive(false);
    ChooseCarLook(
        carId(), [](CarLook& l) { l.WithoutPelak = true; }, &CarLook::WithoutPelak);
    CancelBuy();
}

// --- cancel -----------------------------------------------------------------------------

void CustomizeManager::CancelBuy() {
    findSiblings();
    // Reloads the car from the store, which is what discards a tried but unbought item. Buyers
    // come through here as well, so anything not yet written would be lost.
    if (shared) shared->StartRefreshData(shared->carGarageId);
    hideAllPanels();
    lowBeamOn = false;
    fogLightIndex = 0;
    if (gm) {
        Show(gm->backButton, true);
        // The wallet display is the first child of the top panel; its own switch is turned on
        // here.
        if (gm->Top_Panel)
            if (GameObject* wallet = gm->Top_Panel->childAt(0)) wallet->SetActive(true);
    }
    if (stickerCustomize) stickerCustomize->HideArrows();
    // Back to the interior view when one of its sub-panels was open.
    bool interior = false;
    // Read after hideAllPanels, which leaves these three alone, so an open one still tells that
    // the player was in the cabin.
    for (auto* p : {&interiorEmojiPanel, &interiorSteeringWheel, &interiorColorPanel})
        if (*p && (*p)->activeSelf()) interior = true;
    if (interior) {
        InteriorCustomize();
        // Returns before the exterior widgets are shown; InteriorCustomize has just hidden them
        // and set its own camera.
        return;
    }
    for (auto& o : PanelShowCustomize) Show(o, true);
    if (myCar && myCar->CustomizeCanvas) myCar->CustomizeCanvas->SetActive(true);
    EnterCustomize();
}

}  // namespace kavrel
