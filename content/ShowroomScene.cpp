// The showroom scene with its own tuning screen, top to bottom: the showroom object with the
// showroom and its tuning screen, the row of cars on the floor, the showroom's screen, the
// tuning buttons and panels, the confirmations, then the references and the handlers.
#include "content/ShowroomScene.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "car/CarDressing.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Widgets.hpp"
#include "customize/CarSelection.hpp"
#include "customize/CarTuning.hpp"
#include "customize/Tuning.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/GarageCamera.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// This is an upper limit: a shorter catalogue gives fewer cars, and so does a car whose prefab is
// not found.
constexpr size_t kRowLength = 8;  // cars in the showroom
constexpr Color kSide{0.08f, 0.09f, 0.12f, 0.9f};

// The palette of the body, interior, glass and wrap colours.
const std::vector<Color>& Palette() {
    static const std::vector<Color> colors = {
        {1, 1, 1, 1},
        {0.05f, 0.05f, 0.05f, 1},
        {0.55f, 0.55f, 0.58f, 1},
        {0.8f, 0.1f, 0.1f, 1},
        {0.95f, 0.45f, 0.1f, 1},
        {0.95f, 0.8f, 0.1f, 1},
        {0.15f, 0.6f, 0.2f, 1},
        {0.1f, 0.35f, 0.8f, 1},
        {0.05f, 0.1f, 0.35f, 1},
        {0.45f, 0.15f, 0.6f, 1},
        {0.9f, 0.4f, 0.65f, 1},
        {0.45f, 0.3f, 0.15f, 1},
    };
    return colors;
}

// A short click for the showroom's buttons.
std::shared_ptr<AudioClip> Click() {
    // The clip is computed rather than loaded: 0.08 s at 22050 samples a second is about 1764
    // samples of an 880 Hz sine. The sample count is taken from length and frequency, so those two
    // must be set before the resize.
    auto clip = std::make_shared<AudioClip>();
    clip->name = "ShowroomClick";
    clip->frequency = 22050;
    clip->channels = 1;
    clip->length = 0.08f;
    clip->samples.resize(static_cast<size_t>(clip->length * clip->frequency));
    for (size_t i = 0; i < clip->samples.size(); ++i) {
        float t = static_cast<float>(i) / clip->frequency;
        // The last factor falls in a straight line from 1 to nearly 0, so the sound does not stop
        // with a jump. Halfway through the clip it is 0.5, which brings the peak from 0.4 down to
        // 0.2.
        clip->samples[i] = 0.4f * std::sin(6.2831853f * 880 * t) * (1 - t / clip->length);
    }
    return clip;
}

// These are plain pointers into the canvas, which owns the objects. ConfirmWindow fills all three,
// so the callers use them without a null check.
struct Confirm {
    GameObject* window;
    Button* yes;
    Button* no;
};
// The question starts empty. Height, camber and plate get a fixed sentence from SetTextOf further
// down, while the ring, spoiler and wrap windows leave BuildShowroom with none. The handlers are
// attached by the caller, through the returned buttons.
Confirm ConfirmWindow(GameObject& canvas, std::string name) {
    GameObject& w = Window(canvas, std::move(name));
    GameObject& box = WindowBox(w);
    Label(box, "Text", {0.05f, 0.45f}, {0.95f, 0.92f}, "");
    Button& yes = MakeButton(box, "Yes", {0.55f, 0.08f}, {0.92f, 0.32f}, "بله");
    Button& no = MakeButton(box, "No", {0.08f, 0.08f}, {0.45f, 0.32f}, "خیر");
    return {&w, &yes, &no};
}

// The label is looked up by the name "Text", so renaming it in ConfirmWindow would make this do
// nothing, without any message.
void SetTextOf(GameObject& window, const std::string& text) {
    if (GameObject* t = window.findDeep("Text"))
        if (auto* label = t->get<Text>()) label->text = text;
}

// The close button comes back through the reference parameter, so callers may pass a pointer that
// is not set yet. The button takes the lower left of the panel, up to 0.45 of the width, which
// leaves room for a buy button from 0.55 on. The panel starts switched off.
GameObject& SidePanel(GameObject& canvas, std::string name, Button*& close) {
    GameObject& p = Panel(canvas, std::move(name), {0.72f, 0.16f}, {0.99f, 0.88f}, kSide);
    p.SetActive(false);
    close = &MakeButton(p, "Close", {0.05f, 0.02f}, {0.45f, 0.1f}, "بازگشت", 24);
    return p;
}

// A row of swatches "<prefix><k>" calling `pick` with k.
std::vector<Button*> Swatches(GameObject& panel, const std::string& prefix,
                              const std::vector<Color>& colors) {
    // The buttons come back in the order of the colours, so position k in the result is colour k.
    // The click handlers are added by the caller, who knows what a choice means on that panel.
    GameObject& grid = UiObject(panel, prefix + "Swatches", {0.03f, 0.44f}, {0.97f, 0.97f});
    std::vector<Button*> out;
    const size_t columns = 4;
    for (size_t k = 0; k < colors.size(); ++k) {
        // Cells fill from the right, four to a row, going down. For k = 5 the column and row are
        // both 1, so the button spans 0.51 to 0.74 across and 0.51 to 0.75 up. The row height is
        // fixed at a quarter of the grid, so at most 16 colours fit; the palette's 12 take three
        // rows.
        float cx = static_cast<float>(k % columns) / columns, cy = static_cast<float>(k / columns) * 0.25f;
        Button& b = MakeButton(grid, prefix + std::to_string(k), {1 - cx - 0.24f, 0.76f - cy},
                               {1 - cx - 0.01f, 1 - cy}, "", 16);
        // The colour is stored twice: on the graphic, where the player sees it, and in a
        // ColorValue component on the button, where other code can read it. Both have to be
        // changed together.
        b.targetGraphic->color = colors[k];
        b.object().add<ColorValue>().colors = colors[k];
        out.push_back(&b);
    }
    return out;
}

// Item buttons "<prefix><n>", each with a "Lock" child for wraps.
std::vector<Ref<Button>> Items(GameObject& panel, const std::string& prefix, size_t count, bool locks) {
    // Above the buy key's price, which stands on top of the key.
    GameObject& grid = UiObject(panel, prefix + "Items", {0.03f, 0.16f}, {0.97f, 0.42f});
    // The result keeps item order, so position n is item n of the catalogue list whose size was
    // passed in. The click handlers are added near the end of BuildShowroom.
    std::vector<Ref<Button>> out;
    const size_t columns = 6;
    // Rounding up gives a part-filled last row its own space: 14 items make (14 + 5) / 6 = 3 rows.
    // With no items, rows is 0 and the test on the next line avoids dividing by it; the loop then
    // adds nothing.
    const size_t rows = (count + columns - 1) / columns;
    const float h = rows ? 1.0f / static_cast<float>(rows) : 1.0f;
    for (size_t n = 0; n < count; ++n) {
        // The cells run right to left and then down, as in Swatches, but here the row height
        // shrinks to fit the count. With 14 items, item 7 is in column 1 of row 1 and spans 0.667
        // to 0.833 across and a third to two thirds up.
        float cx = static_cast<float>(n % columns) / columns, cy = static_cast<float>(n / columns) * h;
        Button& b = MakeButton(grid, prefix + std::to_string(n), {1 - cx - 1.0f / columns, 1 - cy - h},
                               {1 - cx, 1 - cy}, std::to_string(n), 16);
        if (locks) Panel(b.object(), "Lock", {0.7f, 0.7f}, {1, 1}, Color(0, 0, 0, 0.6f));
        out.emplace_back(b);
    }
    return out;
}

// A buy key: "Lock" with the price, and "Text" with the action.
Button& BuyKey(GameObject& panel, std::string name) {
    // The "Lock" strip is placed in the key's own units, from 1 to 1.6 of its height, so it stands
    // above the key. The key covers 0.02 to 0.1 of the panel, which puts the strip's top at 0.148,
    // just under the item grid that starts at 0.16. Making either one taller would bring them into
    // each other.
    Button& b = MakeButton(panel, std::move(name), {0.55f, 0.02f}, {0.95f, 0.1f}, "", 22, "Text");
    Label(Panel(b.object(), "Lock", {0, 1}, {1, 1.6f}, kPanel), "Price", {0, 0}, {1, 1}, "", 20);
    return b;
}

void BuildShowroom(Scene& scene) {
    const CatalogueData& cat = Catalogue::Get();

    GameObject& controller = scene.add("CarSelection");
    auto& selection = controller.add<CarSelection>();
    auto& tuning = controller.add<CarTuning>();
    controller.add<Coin>();
    auto& audio = controller.add<AudioSource>();
    audio.playOnAwake = false;
    // The simple rim tuner, started after the tuning screen so its stored rims show last.
    GameObject& rimTuner = scene.add("Tuning");
    auto& tuner = rimTuner.add<Tuning>();
    auto& information = rimTuner.add<Information>();
    ScenesLoader& loader = LoadingScreen(scene, "LoadingCanvas", false);
    (void)loader;

    // The row of cars; one is shown at a time.
    GameObject& floor = scene.add("ShowroomFloor");
    GameObject& row = floor.add("Cars");
    row.transform().setLocalEulerAngles({0, 180, 0});
    const size_t cars = std::min(kRowLength, cat.Cars.size());
    for (size_t i = 0; i < cars; ++i) {
        auto prefab = Resources::Load<Prefab>("GarageCars/" + cat.Cars[i].garageCarName);
        if (!prefab) continue;
        GameObject& car = Resources::Instantiate(*prefab, &row);
        car.SetActive(false);
        selection.Cars.emplace_back(car);
        selection.CarsName.push_back(cat.Cars[i].CarName);
        selection.FeeCars.push_back(cat.Cars[i].car_Cost);  // the showroom sells for coins only
        selection.speedCar.push_back(static_cast<float>(cat.Cars[i].DefaultSpeed));
        selection.torqeCar.push_back(static_cast<float>(cat.Cars[i].DefaultSpeed) * 8);
        selection.brakeCar.push_back(1500 + (cat.Cars[i].MaxSpeed - 150) * 20.0f);
        selection.steerCar.push_back(cat.Cars[i].steering * 100);
        GameObject* model = dressing::ModelRoot(car);
        tuning.Car.push_back(model ? dressing::FirstMaterial(dressing::Body0(*model)) : nullptr);
        tuning.GlassMats.push_back(model ? dressing::FirstMaterial(dressing::GlassMesh(*model)) : nullptr);
        GameObject* dash = model ? dressing::Dashboard(*model) : nullptr;
        tuning.InteriorMats.push_back(dash ? dressing::FirstMaterial(dash->childAt(0)) : nullptr);
        // The plate's two labels, front and rear, under the car's "Extra".
        GameObject* extra = model ? model->findChild("Extra") : nullptr;
        GameObject& plates = extra ? *extra : car;
        tuning.pelakF.emplace_back(plates.add("PelakF").add<Text>());
        tuning.pelakR.emplace_back(plates.add("PelakR").add<Text>());
    }
    GameObject& floorMesh = floor.add("Floor");
    auto& floorRenderer = floorMesh.add<MeshRenderer>();
    floorRenderer.mesh = Mesh::Box({14, 0.1f, 14});
    auto floorMaterial = std::make_shared<Material>("Standard", "ShowroomFloor");
    floorMaterial->SetColor("_Color", {0.14f, 0.14f, 0.17f, 1});
    floorRenderer.setSharedMaterial(floorMaterial);
    floorMesh.transform().setLocalPosition({0, -0.05f, 0});
    GameObject& sun = floor.add("KeyLight");
    auto& key = sun.add<Light>();
    key.type = Light::Type::Directional;
    key.intensity = 1.1f;
    key.shadows = Light::Shadows::Soft;
    sun.transform().setLocalEulerAngles({50, -30, 0});

    // The camera orbits "Center", the middle of the shown car.
    GameObject& center = scene.add("Center");
    center.transform().setLocalPosition({0, 0.6f, 0});
    GameObject& cam = scene.add("Cam");
    cam.setTag("MainCamera");
    auto& camera = cam.add<Camera>();
    camera.nearClipPlane = 0.05f;
    camera.farClipPlane = 200;
    auto& orbit = cam.add<CameraRotates>();
    orbit.targetObject = center;
    orbit.averageDistance = orbit.minDistance = orbit.maxDistance = 5.5f;
    orbit.x = orbit.xDeg = 30;
    orbit.y = orbit.yDeg = 15;
    orbit.distance = 5.5f;
    orbit.yMinLimit = 10;
    orbit.yMaxLimit = 30;
    const Quaternion view = Quaternion::Euler(15, 30, 0);
    cam.transform().setLocalRotation(view);
    cam.transform().setLocalPosition(Vector3{0, 0.6f, 0} - view * Vector3::forward() * 5.5f);
    // The follower flies to the close-ups: the shown car's own, else these poses about its stand.
    auto& follower = cam.add<GarageCamera>();
    follower.setEnabled(false);
    GameObject& points = scene.add("CameraPoints");
    struct Point {
        const char* name;
        Vector3 at, lookAt;
    };
    for (const Point& p :
         {Point{"RimPoint", {-2.1f, 0.45f, 1.9f}, {-0.8f, 0.35f, 1.3f}},
          Point{"SpoilerPoint", {0.6f, 1.9f, -4}, {0, 1, -1.8f}},
          Point{"PelakPoint", {0.3f, 0.6f, 3.6f}, {0, 0.45f, 2.1f}},
          Point{"InteriorPoint", {-0.35f, 1.05f, -0.1f}, {-0.35f, 1, 1}},
          Point{"MainPoint", {0, 0.6f, 0}, {0, 0.6f, 1}}, Point{"ColorPoint", {0, 0.6f, 0}, {0, 0.6f, 1}}}) {
        GameObject& o = points.add(p.name);
        o.transform().setLocalPosition(p.at);
        o.transform().LookAt(p.lookAt);
    }
    tuning.orbit = orbit;
    tuning.follower = follower;
    tuning.Center = center;
    tuning.cameraPoints = points;

    for (const auto& r : cat.Rims) tuning.ringFee.push_back(r.rim_Cost);
    for (const auto& s : cat.Spoilers) tuning.baleFee.push_back(s.spoiler_Cost);
    for (const auto& d : cat.Decals) tuning.poostehFee.push_back(d.decal_Cost);
    tuning.AllColors = Palette();
    tuning.ringColors = tuning.baleColors = Palette();

    // The showroom's screen.
    GameObject& canvas = ScreenCanvas(scene, "Canvas");
    GameObject& main = Panel(canvas, "MainPanel", {0, 0}, {1, 0.14f}, kPanel);
    main.add<Animator>();
    auto& customize = MakeButton(main, "CustomizeBut", {0.52f, 0.12f}, {0.74f, 0.88f}, "شخصی سازی");
    auto& play = MakeButton(main, "PlayButton", {0.76f, 0.12f}, {0.98f, 0.88f}, "شروع بازی", 30);
    auto& shot = MakeButton(main, "CaptureButton", {0.28f, 0.12f}, {0.5f, 0.88f}, "عکس");
    auto& settingButton = MakeButton(main, "SettingButton", {0.02f, 0.12f}, {0.13f, 0.88f}, "تنظیمات", 24);
    auto& aboutButton = MakeButton(main, "AboutButton", {0.15f, 0.12f}, {0.26f, 0.88f}, "درباره", 24);
    // Photo mode's own button; the picture itself is not taken here.
    auto& shotKey = MakeButton(canvas, "ShotButton", {0.42f, 0.02f}, {0.58f, 0.12f}, "ثبت عکس", 26);
    shotKey.object().SetActive(false);
    auto& carName = Label(canvas, "CarName", {0.6f, 0.88f}, {0.98f, 0.98f}, "", 34, TextAnchor::MiddleRight);
    // What the showroom shows beside the car; tuning and photo mode put it away.
    GameObject& hidens = UiObject(canvas, "Hidens", {0, 0}, {1, 1});
    auto& next = MakeButton(hidens, "NextCar", {0.02f, 0.42f}, {0.08f, 0.6f}, "◀", 44);
    auto& back = MakeButton(hidens, "BackCar", {0.92f, 0.42f}, {0.98f, 0.6f}, "▶", 44);
    // Above the arrow at this side, not over it.
    GameObject& info = Panel(hidens, "InfoPanel", {0.01f, 0.62f}, {0.27f, 0.86f}, kPanel);
    const char* stats[4] = {"Speed", "Torqe", "Brake", "Steer"};
    const char* statNames[4] = {"سرعت", "گشتاور", "ترمز", "فرمان"};
    for (int s = 0; s < 4; ++s) {
        GameObject& r = UiObject(info, stats[s], {0.04f, 0.77f - 0.24f * s}, {0.96f, 0.97f - 0.24f * s});
        auto& bar = *Panel(r, "Bar", {0, 0.1f}, {0.56f, 0.6f}, kAccent).get<Image>();
        bar.type = Image::Type::Filled;
        bar.setFillAmount(0);
        Number(r, "Value", {0.57f, 0}, {0.72f, 0.7f}, 18);
        Label(r, "Name", {0.72f, 0}, {1, 1}, statNames[s], 20, TextAnchor::MiddleRight);
    }
    GameObject& buy = Panel(hidens, "Buy", {0.4f, 0.16f}, {0.6f, 0.3f}, kPanel);
    Label(buy, "Fee", {0, 0.5f}, {1, 1}, "", 28);
    auto& buyButton = MakeButton(buy, "BuyButton", {0.1f, 0.05f}, {0.9f, 0.45f}, "خرید", 28);
    GameObject& carConfirm = Window(canvas, "BuyCarPanel");
    GameObject& carBox = WindowBox(carConfirm);
    auto& carConfirmText = Label(carBox, "Text", {0.05f, 0.45f}, {0.95f, 0.92f}, "");
    auto& carYes = MakeButton(carBox, "Yes", {0.55f, 0.08f}, {0.92f, 0.32f}, "بله");
    auto& carNo = MakeButton(carBox, "No", {0.08f, 0.08f}, {0.45f, 0.32f}, "خیر");
    GameObject& reg = Window(canvas, "RegisterWindow");
    GameObject& regBox = WindowBox(reg);
    GameObject& nameObj = UiObject(regBox, "NameInput", {0.1f, 0.5f}, {0.9f, 0.75f});
    nameObj.add<Image>();
    auto& nameInput = nameObj.add<InputField>();
    auto& regOk = MakeButton(regBox, "Ok", {0.3f, 0.08f}, {0.7f, 0.32f}, "تایید");

    // Settings (the control choice) and about.
    GameObject& settings = Window(canvas, "SettingPanel");
    settings.add<Animator>();
    GameObject& settingsBox = WindowBox(settings);
    Label(settingsBox, "Title", {0.05f, 0.75f}, {0.95f, 0.95f}, "تنظیمات", 32);
    auto& tilt = MakeButton(settingsBox, "TiltControll", {0.52f, 0.4f}, {0.95f, 0.65f}, "کنترل با سنسور", 24);
    auto& touch = MakeButton(settingsBox, "TouchControll", {0.05f, 0.4f}, {0.48f, 0.65f}, "کنترل لمسی", 24);
    auto& settingsClose = MakeButton(settingsBox, "Close", {0.3f, 0.06f}, {0.7f, 0.28f}, "بازگشت", 24);
    GameObject& about = Window(canvas, "AboutPanel");
    about.add<Animator>();
    GameObject& aboutBox = WindowBox(about);
    Label(aboutBox, "Title", {0.05f, 0.72f}, {0.95f, 0.95f}, "درباره بازی", 32);
    Label(aboutBox, "Game", {0.05f, 0.52f}, {0.95f, 0.7f}, "کاورل", 28);
    auto& version = Label(aboutBox, "Version", {0.05f, 0.34f}, {0.95f, 0.5f}, "", 24);
    auto& aboutClose = MakeButton(aboutBox, "Close", {0.3f, 0.06f}, {0.7f, 0.28f}, "بازگشت", 24);

    // The tuning screen: its button row, the panels and their confirmations.
    GameObject& panelCustom = UiObject(canvas, "PanelCustom", {0, 0}, {1, 0.14f});
    panelCustom.SetActive(false);
    const char* tuneNames[10] = {"ColorButton",   "InteriorButton", "GlassButton", "RingButton",
                                 "SpoilerButton", "PoostehButton",  "HeightPanel", "CamberPanel",
                                 "PelakButton",   "RimBut"};
    const char* tuneLabels[10] = {"رنگ",   "داخلی",  "شیشه",  "رینگ", "باله",
                                  "پوسته", "ارتفاع", "زاویه", "پلاک", "چرخ"};
    std::vector<Button*> tuneButtons;
    for (int b = 0; b < 10; ++b)
        tuneButtons.push_back(&MakeButton(panelCustom, tuneNames[b], {1 - (b + 1) / 10.0f, 0.1f},
                                          {1 - b / 10.0f, 0.9f}, tuneLabels[b], 20));
    auto& backToMain = MakeButton(canvas, "backToMenuBut", {0.01f, 0.88f}, {0.11f, 0.98f}, "بازگشت", 24);
    backToMain.object().SetActive(false);

    Button *colorClose, *interiorClose, *glassClose, *ringClose, *baleClose, *poostehClose, *heightClose,
        *camberClose, *pelakClose;
    GameObject& colorPanel = SidePanel(canvas, "ColorSelectPanel", colorClose);
    auto bodySwatches = Swatches(colorPanel, "BodyColor", Palette());
    auto& buyColor = MakeButton(colorPanel, "BuyColor", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 22);
    GameObject& interiorPanel = SidePanel(canvas, "InteriorSelectPanel", interiorClose);
    auto interiorSwatches = Swatches(interiorPanel, "InteriorColor", Palette());
    auto& buyInterior = MakeButton(interiorPanel, "BuyInterior", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 22);
    GameObject& glassPanel = SidePanel(canvas, "GlassSelectPanel", glassClose);
    auto glassSwatches = Swatches(glassPanel, "GlassColor", Palette());
    GameObject& tints = UiObject(glassPanel, "Tints", {0.03f, 0.2f}, {0.97f, 0.35f});
    auto& t0 = MakeButton(tints, "GlassNotint", {0.75f, 0}, {1, 1}, "0", 18);
    auto& t1 = MakeButton(tints, "Glass50", {0.5f, 0}, {0.74f, 1}, "50", 18);
    auto& t2 = MakeButton(tints, "Glass20", {0.25f, 0}, {0.49f, 1}, "20", 18);
    auto& t3 = MakeButton(tints, "Glass5", {0, 0}, {0.24f, 1}, "5", 18);
    auto& buyGlass = MakeButton(glassPanel, "BuyGlass", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 22);
    GameObject& ringPanel = SidePanel(canvas, "RingSelectPanel", ringClose);
    auto ringColorButtons = Swatches(ringPanel, "RingColor", Palette());
    tuning.ringBut = Items(ringPanel, "Ring", cat.Rims.size(), false);
    auto& ringKey = BuyKey(ringPanel, "buyKey");
    GameObject& balePanel = SidePanel(canvas, "BaleSelectPanel", baleClose);
    auto baleColorButtons = Swatches(balePanel, "BaleColor", Palette());
    tuning.baleBut = Items(balePanel, "Bale", cat.Spoilers.size(), false);
    auto& baleKey = BuyKey(balePanel, "SpoilerbuyKey");
    GameObject& poostehPanel = SidePanel(canvas, "PoostehSelectPanel", poostehClose);
    auto poostehSwatches = Swatches(poostehPanel, "PoostehColor", Palette());
    tuning.poostehBut = Items(poostehPanel, "Poosteh", cat.Decals.size(), true);
    Button& poostehKey =
        MakeButton(poostehPanel, "PoostehbuyKey", {0.55f, 0.02f}, {0.95f, 0.1f}, "", 22, "Price");
    Label(poostehKey.object(), "Text", {0, 0}, {1, 1}, "", 22);
    GameObject& heightPanel = SidePanel(canvas, "HeightSelectPanel", heightClose);
    auto slider = [](GameObject& p, std::string name, float y, float mn, float mx) -> Slider& {
        auto& s = UiObject(p, std::move(name), {0.05f, y}, {0.95f, y + 0.08f}).add<Slider>();
        s.setMinValue(mn);
        s.setMaxValue(mx);
        return s;
    };
    auto& fSlider = slider(heightPanel, "fSlider", 0.7f, 0.05f, 0.45f);
    auto& rSlider = slider(heightPanel, "rSlider", 0.55f, 0.05f, 0.45f);
    auto& buyHeight = MakeButton(heightPanel, "BuyHeight", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 22);
    GameObject& camberPanel = SidePanel(canvas, "CamberSelectPanel", camberClose);
    auto& fcSlider = slider(camberPanel, "fCamberSlider", 0.7f, -15, 15);
    auto& rcSlider = slider(camberPanel, "rCamberSlider", 0.55f, -15, 15);
    auto& buyCamber = MakeButton(camberPanel, "BuyCamber", {0.55f, 0.02f}, {0.95f, 0.1f}, "انتخاب", 22);
    GameObject& pelakPanel = SidePanel(canvas, "PelakSelectPanel", pelakClose);
    GameObject& pelakObj = UiObject(pelakPanel, "PelakText", {0.05f, 0.6f}, {0.95f, 0.75f});
    pelakObj.add<Image>();
    auto& pelakInput = pelakObj.add<InputField>();
    pelakInput.characterLimit = 16;
    auto& buyPelak = MakeButton(pelakPanel, "BuyPelak", {0.55f, 0.02f}, {0.95f, 0.1f}, "خرید", 22);

    // The rim tuner's panel: a rim button per rim and a colour button per table entry.
    Button* rimPanelClose;
    GameObject& rimPanel = SidePanel(canvas, "RimPanel", rimPanelClose);
    const std::vector<Color>& rimTable = Palette();
    std::vector<Button*> rimColorKeys = Swatches(rimPanel, "RimColorKey", rimTable);
    std::vector<Ref<Button>> rimKeys = Items(rimPanel, "RimKey", cat.Rims.size(), false);

    GameObject& modes = Panel(canvas, "selectGameType", {0.3f, 0.3f}, {0.7f, 0.6f}, kSide);
    modes.SetActive(false);
    auto& drift = MakeButton(modes, "DriftButon", {0.52f, 0.64f}, {0.95f, 0.93f}, "دریفت");
    auto& normal = MakeButton(modes, "NormalButon", {0.05f, 0.64f}, {0.48f, 0.93f}, "عادی");
    auto& single = MakeButton(modes, "StartSinglePlayer", {0.52f, 0.32f}, {0.95f, 0.6f}, "تک نفره");
    auto& multi = MakeButton(modes, "StartMultiplayer", {0.05f, 0.32f}, {0.48f, 0.6f}, "چند نفره");
    // A way back for a player who pressed play and changed their mind.
    auto& modesClose = MakeButton(modes, "Close", {0.3f, 0.05f}, {0.7f, 0.26f}, "بازگشت", 24);

    Confirm ringWin = ConfirmWindow(canvas, "BuyPanel");
    Confirm baleWin = ConfirmWindow(canvas, "BuyPanelSpoiler");
    Confirm poostehWin = ConfirmWindow(canvas, "BuyPanelPoosteh");
    Confirm heightWin = ConfirmWindow(canvas, "HeightBuyPanel");
    Confirm camberWin = ConfirmWindow(canvas, "CamberBuyPanel");
    Confirm pelakWin = ConfirmWindow(canvas, "PelakBuyPanel");
    SetTextOf(*heightWin.window, "از تنظیم ارتفاع به قيمت 500 اطمینان دارید؟");
    SetTextOf(*camberWin.window, "از تنظیم زاویه به قيمت 500 اطمینان دارید؟");
    SetTextOf(*pelakWin.window, "از خرید پلاک به قيمت 200 اطمینان دارید؟");
    GameObject& noCoin = Window(canvas, "NoCoinWindow");
    GameObject& noCoinBox = WindowBox(noCoin);
    Label(noCoinBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "سکه کافی ندارید.");
    auto& noCoinClose = MakeButton(noCoinBox, "Close", {0.3f, 0.08f}, {0.7f, 0.32f}, "باشه");

    // --- references ---
    selection.tuning = tuning;
    selection.carNameText = carName;
    selection.buyPanel = buy;
    selection.confirmPanel = carConfirm;
    selection.confirmText = carConfirmText;
    selection.customizeButton = customize;
    selection.playButton = play;
    selection.shotButton = shot;
    selection.nextButton = next;
    selection.backButton = back;
    selection.infoPanel = info;
    selection.registerWindow = reg;
    selection.nameInput = nameInput;
    selection.SettingPanel = settings;
    selection.AboutPanel = about;
    selection.versionText = version;
    selection.tiltButton = tilt;
    selection.touchButton = touch;
    selection.audioSource = audio;

    tuning.selection = selection;
    tuning.ColorSelectPanel = colorPanel;
    tuning.InteriorSelectPanel = interiorPanel;
    tuning.GlassSelectPanel = glassPanel;
    tuning.RingSelectPanel = ringPanel;
    tuning.BaleSelectPanel = balePanel;
    tuning.PoostehSelectPanel = poostehPanel;
    tuning.HeightSelectPanel = heightPanel;
    tuning.CamberSelectPanel = camberPanel;
    tuning.PelakSelectPanel = pelakPanel;
    tuning.BuyPanel = *ringWin.window;
    tuning.BuyPanelSpoiler = *baleWin.window;
    tuning.BuyPanelPoosteh = *poostehWin.window;
    tuning.HeightBuyPanel = *heightWin.window;
    tuning.CamberBuyPanel = *camberWin.window;
    tuning.PelakBuyPanel = *pelakWin.window;
    tuning.NoCoinWindow = noCoin;
    tuning.buyKey = ringKey;
    tuning.SpoilerbuyKey = baleKey;
    tuning.PoostehbuyKey = poostehKey;
    tuning.fSlider = fSlider;
    tuning.rSlider = rSlider;
    tuning.fCamberSlider = fcSlider;
    tuning.rCamberSlider = rcSlider;
    tuning.PelakText = pelakInput;
    tuning.GlassNotint = t0;
    tuning.Glass50 = t1;
    tuning.Glass20 = t2;
    tuning.Glass5 = t3;
    tuning.DriftButon = drift;
    tuning.NormalButon = normal;
    tuning.selectGameType = modes;
    tuning.PanelCustomize = panelCustom;
    tuning.BackMenuButton = backToMain.object();
    tuning.backToMenuBut = backToMain.object();
    tuning.ShotButton = shotKey.object();
    tuning.Hidens = hidens;
    tuning.MainPanel = main;
    for (Button* b : ringColorButtons) tuning.Colors.emplace_back(*b);
    for (Button* b : baleColorButtons) tuning.BaleColors.emplace_back(*b);

    tuner.selection = selection;
    tuner.information = information;
    tuner.RimPanel = rimPanel;
    tuner.PanelCustom = panelCustom;
    tuner.BackButton = backToMain.object();
    tuner.Hidens = hidens;
    tuner.RimsKeys = rimKeys;
    for (Button* b : rimColorKeys) tuner.RimColorsKeys.emplace_back(*b);
    information.selection = selection;
    information.RimColorSorted = rimTable;

    // --- handlers ---
    CarSelection* sel = &selection;
    CarTuning* t = &tuning;
    next.onClick.AddListener([sel] { sel->NextCar(); });
    back.onClick.AddListener([sel] { sel->BackCar(); });
    buyButton.onClick.AddListener([sel] { sel->BuyCar(); });
    carYes.onClick.AddListener([sel] { sel->BuyCarConfirm(1); });
    carNo.onClick.AddListener([sel] { sel->BuyCarConfirm(0); });
    regOk.onClick.AddListener([sel] { sel->RegisterName(); });
    customize.onClick.AddListener([t] { t->CustomizeBut(); });
    shotKey.onClick.AddListener([t] { t->Capturing(); });
    auto click = Click();
    settingButton.onClick.AddListener([sel, click] {
        sel->SoundSt(click);
        sel->SettingActive(true);
    });
    settingsClose.onClick.AddListener([sel, click] {
        sel->SoundSt(click);
        sel->SettingActive(false);
    });
    aboutButton.onClick.AddListener([sel, click] {
        sel->SoundSt(click);
        sel->AboutActive(true);
    });
    aboutClose.onClick.AddListener([sel, click] {
        sel->SoundSt(click);
        sel->AboutActive(false);
    });
    tilt.onClick.AddListener([sel] { sel->ControllSelect(1); });
    touch.onClick.AddListener([sel] { sel->ControllSelect(0); });
    shot.onClick.AddListener([t] { t->CaptureButton(); });
    play.onClick.AddListener([t] { t->GameTypeActive(true); });
    backToMain.onClick.AddListener([t] { t->BackToMain(); });
    void (CarTuning::*opens[9])() = {
        &CarTuning::ColorButton, &CarTuning::InteriorButton, &CarTuning::GlassButton,
        &CarTuning::RingButton,  &CarTuning::SpoilerButton,  &CarTuning::PoostehButton,
        &CarTuning::HeightPanel, &CarTuning::CamberPanel,    &CarTuning::PelakButton};
    for (int b = 0; b < 9; ++b)
        tuneButtons[static_cast<size_t>(b)]->onClick.AddListener([t, f = opens[b]] { (t->*f)(); });
    Tuning* rt = &tuner;
    tuneButtons[9]->onClick.AddListener([rt] { rt->RimBut(); });
    rimPanelClose->onClick.AddListener([rt] { rt->RimBut(); });
    for (size_t n = 0; n < rimKeys.size(); ++n)
        rimKeys[n]->onClick.AddListener([rt, n] { rt->RimKeys(static_cast<int>(n)); });
    for (size_t k = 0; k < rimColorKeys.size(); ++k)
        rimColorKeys[k]->onClick.AddListener([rt, k] { rt->RimColorKey(static_cast<int>(k)); });
    for (Button* b : {colorClose, interiorClose, glassClose, ringClose, baleClose, poostehClose, heightClose,
                      camberClose, pelakClose})
        b->onClick.AddListener([t] { t->BackMenu(); });
    for (size_t k = 0; k < bodySwatches.size(); ++k) {
        int i = static_cast<int>(k);
        bodySwatches[k]->onClick.AddListener([t, i] { t->ColorSelect(i); });
        interiorSwatches[k]->onClick.AddListener([t, i] { t->InteriorSelection(i); });
        glassSwatches[k]->onClick.AddListener([t, i] { t->GlassSelection(i); });
        ringColorButtons[k]->onClick.AddListener([t, i] { t->ColorSelection(i); });
        baleColorButtons[k]->onClick.AddListener([t, i] { t->ColorSelection(i); });
        poostehSwatches[k]->onClick.AddListener([t, i] { t->PoostehColorSelect(i); });
    }
    buyColor.onClick.AddListener([t] { t->BuyColor(); });
    buyInterior.onClick.AddListener([t] { t->BuyInterior(); });
    buyGlass.onClick.AddListener([t] { t->BuyGlass(); });
    int level = 0;
    for (Button* b : {&t0, &t1, &t2, &t3}) b->onClick.AddListener([t, l = level++] { t->TintSelect(l); });
    for (size_t n = 0; n < tuning.ringBut.size(); ++n)
        tuning.ringBut[n]->onClick.AddListener([t, n] { t->RingSelection(static_cast<int>(n)); });
    for (size_t n = 0; n < tuning.baleBut.size(); ++n)
        tuning.baleBut[n]->onClick.AddListener([t, n] { t->SpoilerSelection(static_cast<int>(n)); });
    for (size_t n = 0; n < tuning.poostehBut.size(); ++n)
        tuning.poostehBut[n]->onClick.AddListener([t, n] { t->PoostehSelection(static_cast<int>(n)); });
    ringKey.onClick.AddListener([t] { t->BuyRing(); });
    baleKey.onClick.AddListener([t] { t->BuySpoiler(); });
    poostehKey.onClick.AddListener([t] { t->BuyPoosteh(); });
    ringWin.yes->onClick.AddListener([t] { t->BuyRingPanel(1); });
    ringWin.no->onClick.AddListener([t] { t->BuyRingPanel(0); });
    baleWin.yes->onClick.AddListener([t] { t->BuySpoilerPanel(1); });
    baleWin.no->onClick.AddListener([t] { t->BuySpoilerPanel(0); });
    poostehWin.yes->onClick.AddListener([t] { t->PoostehBuyPanelIntialize(1); });
    poostehWin.no->onClick.AddListener([t] { t->PoostehBuyPanelIntialize(0); });
    fSlider.onValueChanged.AddListener([t](float v) { t->HeightF(v); });
    rSlider.onValueChanged.AddListener([t](float v) { t->HeightR(v); });
    fcSlider.onValueChanged.AddListener([t](float v) { t->CamberF(v); });
    rcSlider.onValueChanged.AddListener([t](float v) { t->CamberR(v); });
    buyHeight.onClick.AddListener([t] { t->BuyHeight(); });
    buyCamber.onClick.AddListener([t] { t->BuyCamber(); });
    heightWin.yes->onClick.AddListener([t] { t->BuyHeightIntialize(1); });
    heightWin.no->onClick.AddListener([t] { t->BuyHeightIntialize(0); });
    camberWin.yes->onClick.AddListener([t] { t->BuyCamberIntialize(1); });
    camberWin.no->onClick.AddListener([t] { t->BuyCamberIntialize(0); });
    buyPelak.onClick.AddListener([t] { t->BuyPelak(); });
    pelakWin.yes->onClick.AddListener([t] { t->BuyPelakIntialize(1); });
    pelakWin.no->onClick.AddListener([t] { t->BuyPelakIntialize(0); });
    drift.onClick.AddListener([t] { t->SelectDriftType(true); });
    normal.onClick.AddListener([t] { t->SelectDriftType(false); });
    single.onClick.AddListener([t] { t->StartSinglePlayer(); });
    multi.onClick.AddListener([t] { t->StartMultiplayer(); });
    modesClose.onClick.AddListener([t] { t->GameTypeActive(false); });
    GameObject* noCoinPtr = &noCoin;
    noCoinClose.onClick.AddListener([noCoinPtr] { noCoinPtr->SetActive(false); });
}

}  // namespace

// Registering stores the builder; no object is made until the scene is loaded. The console command
// is added after a check that it does not exist yet, so calling this again does not add it twice.
void RegisterShowroomScene() {
    SceneManager::Register("Showroom", BuildShowroom);
    // No screen of the game leads to the showroom; the console does.
    if (!Automation::HasCommand("showroom"))
        Automation::AddCommand("showroom", [](Engine&, std::string_view) -> std::string {
            // The reply does not depend on how the load goes: "ok" says that it was requested.
            SceneManager::LoadScene("Showroom");
            return "ok";
        });
}

}  // namespace kavrel
