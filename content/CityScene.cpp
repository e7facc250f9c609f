// The single-player city, top to bottom: the map (ground, spawn point, fuel station, covered
// garage, traffic root), the weather, the city's controller object with the city game and its
// helpers on it, the chase camera, and the screen: driving controls, gauges, the pause menu and
// its windows, the fuel station's windows and the test drive's clock.
#include "content/CityScene.hpp"

#include <memory>
#include <string>

#include "car/CarAdditions.hpp"
#include "car/CarDashboard.hpp"
#include "car/CarGarage.hpp"
#include "car/CarInfo_Offline.hpp"
#include "car/CarRig.hpp"
#include "car/NewLightSystem.hpp"
#include "car/PenomaticManager.hpp"
#include "catalogue/Catalogue.hpp"
#include "city/BenzinManager.hpp"
#include "city/CityMap.hpp"
#include "city/GarageTriggers.hpp"
#include "city/MoeiManager.hpp"
#include "city/PlayerControls.hpp"
#include "city/PoliceButtonController.hpp"
#include "city/SingleManager.hpp"
#include "city/Speedometer.hpp"
#include "city/Traffic.hpp"
#include "city/WeatherManager.hpp"
#include "content/AdScenes.hpp"
#include "content/CityCarModels.hpp"
#include "content/CityLook.hpp"
#include "content/CityMaps.hpp"
#include "content/ExhaustEffects.hpp"
#include "content/MissionPanels.hpp"
#include "content/RaceScene.hpp"
#include "content/Widgets.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "shell/SceneLoad.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// A sky of the time of day: its colour overhead and at the horizon; the ground below the
// horizon is a darker shade of the horizon.
MaterialPtr Sky(Color top, Color horizon) {
    auto m = std::make_shared<Material>("Skybox/Procedural", "CitySky");
    m->SetColor("_SkyTint", top);
    m->SetColor("_HorizonColor", horizon);
    m->SetColor("_GroundColor", Color(horizon.r * 0.35f, horizon.g * 0.35f, horizon.b * 0.35f, 1));
    return m;
}

// Streaks of rain in a block 50 m across and `period` high, the same pattern stacked so the
// block can slide down by whole periods without a seam.
std::shared_ptr<Mesh> RainStreaks(float period) {
    auto m = std::make_shared<Mesh>();
    m->name = "RainStreaks";
    uint32_t seed = 0x7a1e5u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Dense, long and fairly wide so the rain still reads in a still picture, where a streak
    // has no motion to give it away.
    const int layers = 4, perLayer = 1500;
    for (int layer = 0; layer < layers; ++layer)
        for (int i = 0; i < perLayer; ++i) {
            Vector3 c{next() * 50 - 25, (static_cast<float>(layer) + next()) * period - period,
                      next() * 50 - 25};
            float a = next() * 6.283f;
            Vector3 side{std::cos(a) * 0.024f, 0, std::sin(a) * 0.024f};
            auto base = static_cast<uint32_t>(m->vertices.size());
            for (Vector3 p :
                 {c - side, c + side, c + side + Vector3{0, 0.8f, 0}, c - side + Vector3{0, 0.8f, 0}}) {
                m->vertices.push_back(p);
                m->normals.push_back({side.z, 0, -side.x});
                m->uv.push_back({0, 0});
            }
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m->triangles.push_back(base + k);
        }
    m->RecalculateBounds();
    // Always around the camera: never culled away.
    m->bounds = Bounds({0, 0, 0}, {200, 200, 200});
    return m;
}

// A flat square of ground as triangles: a huge box makes wheel rays miss.
std::shared_ptr<Mesh> GroundMesh(float half) {
    // The four corners lie at height 0 around the mesh's own origin, so the square's side is twice
    // `half`: the call with 600 gives ground 1200 by 1200, reaching 600 out from the centre each
    // way.
    auto m = std::make_shared<Mesh>();
    m->vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    // The index order sets which side faces up. For the first triangle, the edge 0 to 2 crossed
    // with the edge 0 to 1 points along +Y, and the second triangle, 0, 3, 2, gives the same.
    // Swapping two indices of a triangle would turn its face and normal downwards.
    m->triangles = {0, 2, 1, 0, 3, 2};
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// The position is local to `parent`, so a box nested in another moves with it. The new object is
// returned so that the caller can add the component that reacts to the zone, as BuildStandInMap
// does for the station, the garage and the repair point.
GameObject& TriggerBox(GameObject& parent, std::string name, Vector3 position, Vector3 size) {
    GameObject& o = parent.add(std::move(name));
    o.transform().setLocalPosition(position);
    auto& box = o.add<BoxCollider>();
    box.size = size;
    box.isTrigger = true;
    return o;
}

// The stand-in map until the city's own map file is there: a square of ground with the places
// the city game uses.
void BuildStandInMap(Scene& scene, BenzinManager& fuel) {
    GameObject& map = scene.add("Map");
    GameObject& ground = map.add("Ground");
    auto& mc = ground.add<MeshCollider>();
    mc.sharedMesh = GroundMesh(600);
    // The spawn point sits 0.6 above the ground, so a car placed there starts over the surface and
    // not inside it.
    map.add("SpawnPoint").transform().setLocalPosition({0, 0.6f, 0});
    GameObject& station = TriggerBox(map, "FuelStation", {0, 1, 40}, {10, 4, 10});
    // The manager is bound at once here, so the closing loop of fitMapPlaces leaves this trigger
    // alone: it fills only those whose BM is still empty.
    station.add<BenzinTrigger>().BM = fuel;
    GameObject& garage = TriggerBox(map, "CoveredGarage", {-40, 2, 0}, {16, 6, 16});
    garage.add<TriggerGarage>();
    // The repair point hangs under the garage, so its offset is relative: the garage's height 2
    // with -1 puts its centre at height 1, and the box, 2 tall, reaches from the ground to height
    // 2.
    TriggerBox(garage, "RepairPoint", {0, -1, 0}, {4, 2, 4}).add<GarageTrigger>();
    // A bare object without a TrafficManager. When it serves as the traffic root, BuildCityGame
    // finds no manager on it and skips the hook for spawned cars.
    map.add("CarsTraffic");
}

// The map names its stations and its garage; the city game's components go on them.
void fitMapPlaces(Scene& scene, BenzinManager& fuel) {
    // Each root's tree is walked depth first with an explicit stack. The loop body adds components
    // and child objects but no new roots, so the list being iterated does not change under it.
    for (auto& root : scene.roots()) {
        std::vector<GameObject*> stack{root.get()};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            // The children are pushed before anything is added to this object, so a LampLight made
            // further down is not visited in the same walk.
            for (size_t i = 0; i < o->childCount(); ++i) stack.push_back(&o->child(i));
            const std::string& n = o->name();
            if (n == mapnames::kFuelTrigger && !o->get<BenzinTrigger>()) o->add<BenzinTrigger>();
            // Street lamps light the road at night, their glow sized by the camera's distance.
            if (auto* prop = o->get<MapPrefab>();
                prop && prop->prefab == "CityProps/Lamppost" && !o->get<LamppostLight>()) {
                // The light is a child of the lamppost, so the offsets below follow the post's own
                // position and rotation. The LamppostLight check in the condition looks only at
                // the post itself, while the component goes on this child.
                GameObject& head = o->add("LampLight");
                head.transform().setLocalPosition({0, 6.8f, 1.1f});
                // Turned 90 degrees about X, the projector looks straight down from the lamp head.
                // From 6.8 up, a far plane of 9 leaves 2.2 to spare below the foot of an unscaled
                // post, enough for ground that drops a little.
                head.transform().setLocalEulerAngles({90, 0, 0});
                auto& flare = head.add<LensFlare>();
                flare.color = Color(1, 0.85f, 0.6f, 1);
                auto& projector = head.add<Projector>();
                projector.fieldOfView = 90;
                projector.farClipPlane = 9;
                auto& lamp = head.add<LamppostLight>();
                lamp.flare = flare;
                // The lamp takes its colour from the flare, so the warm tint is written in one
                // place and both start out equal.
                lamp.color = flare.color;
                lamp.size = 2;
            }
            if (n == mapnames::kGarageTrigger && !o->get<TriggerGarage>()) o->add<TriggerGarage>();
            if (n == mapnames::kRepairPoint && !o->get<GarageTrigger>()) {
                // A repair point can be a bare marker in the map. It then gets a 4 by 2 by 4
                // trigger box and the trigger layer; one that comes with a collider keeps its own
                // shape and layer.
                if (!o->get<Collider>()) {
                    auto& box = o->add<BoxCollider>();
                    box.size = Vector3{4, 2, 4};
                    box.isTrigger = true;
                    o->layer = maplayer::Trigger;
                }
                o->add<GarageTrigger>();
            }
        }
    }
    // This pass runs after the walk, so it covers triggers that came with the map as well as those
    // just added. One that already has a manager is left as it is.
    for (BenzinTrigger* t : scene.findAll<BenzinTrigger>(true))
        if (!t->BM) t->BM = fuel;
}

// Returns the same button it was given, so that creating a button, wiring it and keeping its
// reference fit in one expression. The handler is added to the button's listeners and runs on a
// later click, long after the caller has returned, so it must not capture the caller's own locals
// by reference.
Button& Bind(Button& b, std::function<void()> fn) {
    b.onClick.AddListener(std::move(fn));
    return b;
}

// `a` and `b` are the lower left and upper right corners as fractions of the parent. The range is
// set here, before a caller adds its listener, so setting the limits cannot set off the caller's
// handler.
Slider& MakeSlider(GameObject& parent, std::string name, Vector2 a, Vector2 b, float lo, float hi) {
    GameObject& o = UiObject(parent, std::move(name), a, b);
    auto& s = o.add<Slider>();
    s.setMinValue(lo);
    s.setMaxValue(hi);
    return s;
}

// Builds the faint panel the player sees and a TouchControl that carries the same rectangle. The
// corners are fractions of the parent; they match fractions of the screen only because controlUi
// fills the whole canvas.
TouchControl& Touch(GameObject& parent, std::string name, TouchControl::Role role, Vector2 a, Vector2 b,
                    std::string caption) {
    GameObject& o = Panel(parent, std::move(name), a, b, {1, 1, 1, 0.15f});
    // The caption only names the control; the finger is read by the control's own rectangle.
    Label(o, "Caption", {0, 0}, {1, 1}, std::move(caption), 22).raycastTarget = false;
    auto& t = o.add<TouchControl>();
    t.role = role;
    // The control gets its own copy of the panel's corners. Moving the panel later without
    // updating these would leave the touch area behind at the old place.
    t.anchorMin = a;
    t.anchorMax = b;
    return t;
}

}  // namespace

GameObject& BuildTouchControls(GameObject& canvas, PlayerControls& controls) {
    GameObject& controlUi = UiObject(canvas, "controlUi", {0, 0}, {1, 1});
    Touch(controlUi, "GasPedal", TouchControl::Gas, {0.88f, 0.05f}, {0.98f, 0.35f}, "گاز");
    Touch(controlUi, "BrakePedal", TouchControl::Brake, {0.76f, 0.05f}, {0.86f, 0.3f}, "ترمز");
    Touch(controlUi, "SteerLeft", TouchControl::Left, {0.02f, 0.05f}, {0.12f, 0.3f}, "◀");
    Touch(controlUi, "SteerRight", TouchControl::Right, {0.14f, 0.05f}, {0.24f, 0.3f}, "▶");
    // This rectangle covers both arrow buttons, which lie between 0.02 and 0.24 across and 0.05
    // and 0.3 up, so wheel steering and button steering share one corner of the screen and are
    // told apart by their roles.
    Touch(controlUi, "SteeringWheelArea", TouchControl::SteeringWheel, {0.02f, 0.05f}, {0.26f, 0.4f},
          "فرمان");
    Touch(controlUi, "Handbrake", TouchControl::Handbrake, {0.76f, 0.32f}, {0.86f, 0.45f}, "ترمز دستی");
    Touch(controlUi, "NitroButton", TouchControl::Nitro, {0.88f, 0.37f}, {0.98f, 0.5f}, "نیترو");
    Touch(controlUi, "SmokerButton", TouchControl::Smoker, {0.88f, 0.52f}, {0.98f, 0.62f}, "دود");
    Touch(controlUi, "HornButton", TouchControl::Horn, {0.76f, 0.47f}, {0.86f, 0.57f}, "بوق");
    // The controls are gathered from the tree once they have all been made. One created after this
    // loop would be drawn but would not be in the list PlayerControls holds.
    for (TouchControl* t : controlUi.getAllInChildren<TouchControl>(true))
        controls.touchControls.emplace_back(*t);
    return controlUi;
}

void BuildCityGame(Scene& scene, bool mapFailed) {
    // The weather and the sun.
    GameObject& weatherObj = scene.add("WeatherManager");
    auto& weather = weatherObj.add<WeatherManager>();
    // The map's sun, or one of our own.
    GameObject* sunObj = scene.findDeep("Sun");
    Light* sunLight = sunObj ? sunObj->get<Light>() : nullptr;
    if (!sunLight) {
        sunLight = &scene.add("Sun").add<Light>();
        sunLight->type = Light::Type::Directional;
    }
    Light& light = *sunLight;
    GameObject& clouds = scene.add("Clouds");
    clouds.SetActive(false);
    auto& weatherSound = weatherObj.add<AudioSource>();
    weatherSound.playOnAwake = false;

    // The city's controller object.
    GameObject& controller = scene.add("CityController");
    auto& moei = controller.add<MoeiManager>();
    auto& sm = controller.add<SingleManager>();
    auto& fuel = controller.add<BenzinManager>();
    auto& peno = controller.add<PenomaticManager>();
    auto& controls = controller.add<PlayerControls>();
    auto& wallet = controller.add<Coin>();

    sm.mapFailed = mapFailed;
    if (!mapFailed && !scene.findDeep(mapnames::kSpawnPoint)) BuildStandInMap(scene, fuel);
    fitMapPlaces(scene, fuel);
    if (!mapFailed) DressCity(scene, weather);
    if (auto lamp = Resources::Load<Material>("CityMaterials/StreetLamp"))
        weather.nightGlow.push_back({lamp, Color(2.2f, 1.9f, 1.4f, 1)});
    // Rain falls around the camera; snow is the same, slower, in white flakes.
    GameObject& rain = scene.add("Rain");
    {
        auto& fall = rain.add<RainFall>();
        auto& r = rain.add<MeshRenderer>();
        r.mesh = RainStreaks(fall.period);
        r.castShadows = false;
        auto drops = std::make_shared<Material>("Unlit/Transparent", "RainDrops");
        drops->SetColor("_BaseColor", Color(0.82f, 0.86f, 0.92f, 0.55f));
        r.sharedMaterials = {drops};
        auto flakes = std::make_shared<Material>("Unlit/Transparent", "SnowFlakes");
        flakes->SetColor("_BaseColor", Color(0.95f, 0.95f, 1, 0.8f));
        weather.snowMaterial = flakes;
    }
    rain.SetActive(false);
    weather.rainObj = rain;

    GameObject& cameraObj = scene.add("Main Camera");
    cameraObj.setTag("MainCamera");
    cameraObj.add<Camera>();
    cameraObj.add<AudioListener>();
    cameraObj.add<ChaseCamera>();

    // The screen.
    GameObject& canvas = ScreenCanvas(scene, "CityCanvas", 10);
    GameObject& controlUi = BuildTouchControls(canvas, controls);

    GameObject& hud = UiObject(canvas, "Hud", {0, 0}, {1, 1});
    // The wallet as the garage shows it, and the fuel left beside the challenge button.
    auto [coins, diamonds] =
        WalletPanel(hud, "Wallet", {0.68f, 0.89f}, {0.99f, 0.98f}, "CoinInGame", "DiamondInGame", 28);
    GameObject& gauge = Panel(hud, "FuelGauge", {0.42f, 0.9f}, {0.64f, 0.97f}, kPanel);
    Label(gauge, "FuelLabel", {0.7f, 0}, {0.97f, 1}, "بنزین", 22, TextAnchor::MiddleRight);
    GameObject& tank = Panel(gauge, "FuelTank", {0.04f, 0.3f}, {0.68f, 0.7f}, Color(1, 1, 1, 0.15f));
    auto& fuelFill = UiObject(tank, "FuelFill", {0, 0}, {1, 1}).add<Image>();
    fuelFill.type = Image::Type::Filled;
    fuelFill.fillOrigin = 1;  // drains towards the label, as the screen reads right to left
    fuelFill.color = kAccent;
    fuelFill.raycastTarget = false;
    Button& pause = Bind(MakeButton(hud, "StopButon", {0.02f, 0.88f}, {0.1f, 0.98f}, "||", 30),
                         [&sm] { sm.StopButon(); });
    (void)pause;
    Button& upDown = Bind(MakeButton(hud, "UpDownKey", {0.12f, 0.88f}, {0.2f, 0.98f}, "↻", 30),
                          [&sm] { sm.upDownButon(); });
    Button& penoButton = Bind(MakeButton(hud, "PenomaticButton", {0.22f, 0.88f}, {0.3f, 0.98f}, "P", 30),
                              [&peno] { peno.StartPeno(); });
    Button& policeButton = MakeButton(hud, "PoliceButton", {0.02f, 0.76f}, {0.1f, 0.86f}, "پلیس", 24);
    auto& police = policeButton.object().add<PoliceButtonController>();
    police.button = policeButton;
    Bind(policeButton, [&police] { police.PoliceLightController(); });
    GameObject& gearUp =
        Bind(MakeButton(hud, "gearUp", {0.66f, 0.3f}, {0.74f, 0.4f}, "+", 30), [] {}).object();
    GameObject& gearDown =
        Bind(MakeButton(hud, "gearDown", {0.66f, 0.18f}, {0.74f, 0.28f}, "-", 30), [] {}).object();
    Text& gearLabel = Number(hud, "CurrentGearShow", {0.66f, 0.42f}, {0.74f, 0.5f}, 30);
    gearLabel.object().add<CustomGearMobile>().label = gearLabel;
    // Speed, gear and RPM at the bottom centre, between the steering and the pedals.
    GameObject& meter = Panel(hud, "Speedometer", {0.42f, 0.02f}, {0.58f, 0.17f}, kPanel);
    auto& speedo = meter.add<Speedometer>();
    speedo.speedText = Number(meter, "SpeedText", {0.3f, 0.38f}, {0.72f, 0.98f}, 52);
    speedo.speedText->alignment = TextAnchor::MiddleCenter;
    Text& unit = Number(meter, "SpeedUnit", {0.3f, 0.24f}, {0.72f, 0.44f}, 18);
    unit.text = "km/h";
    unit.alignment = TextAnchor::MiddleCenter;
    speedo.gearText = Number(meter, "GearText", {0.75f, 0.3f}, {0.97f, 0.95f}, 44);
    speedo.gearText->alignment = TextAnchor::MiddleCenter;
    speedo.gearText->color = kAccent;
    speedo.rpmText = Number(meter, "RpmText", {0.02f, 0.45f}, {0.28f, 0.85f}, 20);
    speedo.rpmText->alignment = TextAnchor::MiddleCenter;
    Text& rpmUnit = Number(meter, "RpmUnit", {0.02f, 0.24f}, {0.28f, 0.46f}, 16);
    rpmUnit.text = "rpm";
    rpmUnit.alignment = TextAnchor::MiddleCenter;
    GameObject& rpmTrack = Panel(meter, "RpmTrack", {0.05f, 0.06f}, {0.95f, 0.18f}, Color(1, 1, 1, 0.15f));
    auto& rpmFill = UiObject(rpmTrack, "RpmBar", {0, 0}, {1, 1}).add<Image>();
    rpmFill.type = Image::Type::Filled;
    rpmFill.color = kGood;
    rpmFill.raycastTarget = false;
    rpmFill.setFillAmount(0);
    speedo.rpmBar = rpmFill;
    Text& clock = Number(hud, "timeEndText", {0.44f, 0.82f}, {0.56f, 0.9f}, 34);
    clock.object().SetActive(false);

    // The air suspension's wheel buttons.
    GameObject& penoPanel = Panel(canvas, "PenomaticPanel", {0.3f, 0.2f}, {0.7f, 0.5f}, kPanel);
    struct PenoKey {
        const char* name;
        void (PenomaticManager::*press)();
        void (PenomaticManager::*release)();
    };
    const PenoKey keys[] = {
        {"FrontDown", &PenomaticManager::FrontDownPress, &PenomaticManager::FrontRelease},
        {"FrontUp", &PenomaticManager::FrontUpPress, &PenomaticManager::FrontRelease},
        {"RearDown", &PenomaticManager::RearDownPress, &PenomaticManager::RearRelease},
        {"RearUp", &PenomaticManager::RearUpPress, &PenomaticManager::RearRelease},
    };
    float x = 0.02f;
    for (const PenoKey& k : keys) {
        Bind(MakeButton(penoPanel, k.name, {x, 0.5f}, {x + 0.22f, 0.95f}, k.name, 20),
             [&peno, p = k.press] { (peno.*p)(); });
        Bind(MakeButton(penoPanel, std::string(k.name) + "Release", {x, 0.05f}, {x + 0.22f, 0.45f}, "■", 20),
             [&peno, r = k.release] { (peno.*r)(); });
        x += 0.245f;
    }
    auto& charge = UiObject(penoPanel, "FillCharger", {0.02f, 0.96f}, {0.98f, 1}).add<Image>();
    charge.type = Image::Type::Filled;
    charge.fillOrigin = 1;
    charge.color = kGood;
    penoPanel.SetActive(false);

    // The pause menu and its options.
    GameObject& pausePanel = Panel(canvas, "PausePanel", {0.25f, 0.15f}, {0.75f, 0.85f}, kWindow);
    // Escape resumes, as the button says.
    Bind(MakeButton(pausePanel, "pausePanelResume", {0.1f, 0.78f}, {0.9f, 0.9f}, "ادامه", 28), [&sm] {
        sm.pausePanelResume();
    }).cancel = true;
    Bind(MakeButton(pausePanel, "pausePanelOptions", {0.1f, 0.64f}, {0.9f, 0.76f}, "تنظیمات", 28),
         [&sm] { sm.pausePanelOptions(); });
    Bind(MakeButton(pausePanel, "BenzinPanel", {0.1f, 0.5f}, {0.9f, 0.62f}, "بنزین", 28),
         [&sm] { sm.BenzinPanel(); });
    Bind(MakeButton(pausePanel, "PenomaticBut", {0.1f, 0.36f}, {0.9f, 0.48f}, "شارژ کمک فنر", 28),
         [&sm] { sm.PenomaticBut(); });
    Bind(MakeButton(pausePanel, "OpenPeno", {0.1f, 0.22f}, {0.9f, 0.34f}, "کمک فنر", 28),
         [&sm] { sm.OpenPeno(); });
    Bind(MakeButton(pausePanel, "pausePanelExit", {0.1f, 0.06f}, {0.9f, 0.18f}, "خروج", 28),
         [&sm] { sm.pausePanelExit(); });
    pausePanel.SetActive(false);

    // One row an option, its title at the right and its first choice next to it.
    // Below the HUD's top row, which stays in sight and in reach.
    GameObject& options = Panel(canvas, "pausePanelOption", {0.2f, 0.04f}, {0.8f, 0.86f}, kWindow);
    auto optionTitle = [&options](const char* name, const char* title, float y0, float y1) {
        Label(options, name, {0.74f, y0}, {0.97f, y1}, title, 24, TextAnchor::MiddleRight);
    };
    // Its way back to the pause menu, as Escape takes it.
    Bind(MakeButton(options, "pausePanelOptionClose", {0.01f, 0.93f}, {0.08f, 0.995f}, "✕", 24), [&sm] {
        sm.pausePanelOptions();
    }).cancel = true;
    optionTitle("SteeringTitle", "کنترل", 0.8f, 0.92f);
    Button& wheel = Bind(MakeButton(options, "SteeringWheel", {0.5f, 0.8f}, {0.72f, 0.92f}, "فرمان", 24),
                         [&sm] { sm.Controller(0); });
    Button& buttons = Bind(MakeButton(options, "ButtonSteer", {0.27f, 0.8f}, {0.49f, 0.92f}, "دکمه", 24),
                           [&sm] { sm.Controller(1); });
    Button& tilt = Bind(MakeButton(options, "SensorSteer", {0.04f, 0.8f}, {0.26f, 0.92f}, "سنسور", 24),
                        [&sm] { sm.Controller(2); });
    optionTitle("GraphicTitle", "گرافیک", 0.62f, 0.74f);
    Button& low = Bind(MakeButton(options, "lowGraphic", {0.5f, 0.62f}, {0.72f, 0.74f}, "کم", 24),
                       [&sm] { sm.GraphicSet(0); });
    Button& medium = Bind(MakeButton(options, "mediumGraphic", {0.27f, 0.62f}, {0.49f, 0.74f}, "متوسط", 24),
                          [&sm] { sm.GraphicSet(1); });
    Button& high = Bind(MakeButton(options, "highGraphic", {0.04f, 0.62f}, {0.26f, 0.74f}, "زیاد", 24),
                        [&sm] { sm.GraphicSet(2); });
    optionTitle("GearboxTitle", "گیربکس", 0.44f, 0.56f);
    Button& autoGear = Bind(MakeButton(options, "AutoGear", {0.385f, 0.44f}, {0.72f, 0.56f}, "اتوماتیک", 24),
                            [&sm] { sm.SelectGearboxType(0); });
    Button& manualGear = Bind(MakeButton(options, "ManualGear", {0.04f, 0.44f}, {0.375f, 0.56f}, "دستی", 24),
                              [&sm] { sm.SelectGearboxType(1); });
    optionTitle("CarVolumeTitle", "صدای خودرو", 0.26f, 0.38f);
    Slider& carVolume = MakeSlider(options, "CarVolumeSlider", {0.04f, 0.28f}, {0.72f, 0.36f}, 0, 1);
    carVolume.direction = Slider::Direction::RightToLeft;
    carVolume.onValueChanged.AddListener([&sm](float v) { sm.change_Car_Sound(v); });
    optionTitle("UiVolumeTitle", "صدای بازی", 0.12f, 0.24f);
    Slider& uiVolume = MakeSlider(options, "UiVolumeSlider", {0.04f, 0.14f}, {0.72f, 0.22f}, 0, 1);
    uiVolume.direction = Slider::Direction::RightToLeft;
    uiVolume.onValueChanged.AddListener([&sm](float v) { sm.change_Ui_Sound(v); });
    ChoiceRow({&wheel, &buttons, &tilt, &low, &medium, &high, &autoGear, &manualGear});
    // The keys and buttons of every action, over the options (their button included) while open.
    Button& bindingsOpen =
        MakeButton(options, "InputBindingsButton", {0.04f, 0.01f}, {0.72f, 0.1f}, "کلیدها", 24);
    GameObject& bindings = Panel(options, "InputBindings", {0, 0}, {1, 1}, kWindow);
    InputBindingPanel(UiObject(bindings, "Rows", {0.03f, 0.03f}, {0.97f, 0.86f}));
    Button& bindingsClose =
        Bind(MakeButton(bindings, "InputBindingsClose", {0.02f, 0.88f}, {0.12f, 0.98f}, "✕", 28),
             [&bindings] { bindings.SetActive(false); });
    bindingsClose.cancel = true;
    bindings.SetActive(false);
    Bind(bindingsOpen, [&bindings] { bindings.SetActive(true); });
    options.SetActive(false);

    // Fuel for a diamond.
    GameObject& benzinWindow = Window(canvas, "BenzinWindow");
    GameObject& benzinBox = WindowBox(benzinWindow);
    Label(benzinBox, "Message", {0.05f, 0.5f}, {0.95f, 0.9f}, "۱ لیتر بنزین با ۱ الماس", 28);
    Button& benzinBuy =
        Bind(MakeButton(benzinBox, "BenzinCoinButton", {0.55f, 0.08f}, {0.95f, 0.35f}, "خرید", 28),
             [&sm] { sm.BenzinBuyCoin(); });
    Bind(MakeButton(benzinBox, "BenzinClose", {0.05f, 0.08f}, {0.45f, 0.35f}, "بستن", 28),
         [&sm] { sm.BenzinPanel(); });

    // Air-suspension charge for coins.
    GameObject& penoBuy = Window(canvas, "PenoBuyWindow");
    GameObject& penoBox = WindowBox(penoBuy);
    Label(penoBox, "Message", {0.05f, 0.5f}, {0.95f, 0.9f}, "شارژ کامل کمک فنر: ۲۰۰ سکه", 28);
    Button& penoCoin = Bind(MakeButton(penoBox, "PenoCoinButton", {0.55f, 0.08f}, {0.95f, 0.35f}, "خرید", 28),
                            [&sm] { sm.PenoIntialize(1); });
    Bind(MakeButton(penoBox, "PenoClose", {0.05f, 0.08f}, {0.45f, 0.35f}, "بستن", 28),
         [&sm] { sm.PenoIntialize(0); });

    // The manual suspension panel.
    GameObject& penoWindow = Panel(canvas, "PenomaticWindow", {0.2f, 0.2f}, {0.8f, 0.8f}, kWindow);
    Slider* travel[4];
    const char* travelNames[4] = {"fLeftPeno", "fRightPeno", "RleftPeno", "rRightPeno"};
    for (int w = 0; w < 4; ++w) {
        float y = 0.75f - 0.17f * w;
        travel[w] = &MakeSlider(penoWindow, travelNames[w], {0.1f, y}, {0.9f, y + 0.1f}, 0, 0.6f);
    }
    travel[0]->onValueChanged.AddListener([&sm](float v) { sm.frontLeftPeno(v); });
    travel[1]->onValueChanged.AddListener([&sm](float v) { sm.frontRigtPeno(v); });
    travel[2]->onValueChanged.AddListener([&sm](float v) { sm.rearLeftPeno(v); });
    travel[3]->onValueChanged.AddListener([&sm](float v) { sm.rearRightPeno(v); });
    Bind(MakeButton(penoWindow, "PenomaticClose", {0.3f, 0.02f}, {0.7f, 0.1f}, "بستن", 24),
         [pw = Ref<GameObject>(penoWindow), cu = Ref<GameObject>(controlUi)] {
             if (pw) pw->SetActive(false);
             if (cu) cu->SetActive(true);
         });
    penoWindow.SetActive(false);

    // The station's windows.
    GameObject& fuelWindow = Window(canvas, "FuelWindow");
    GameObject& fuelBox = WindowBox(fuelWindow);
    Slider& litres = MakeSlider(fuelBox, "slid", {0.1f, 0.55f}, {0.9f, 0.7f}, 0, 60);
    litres.onValueChanged.AddListener([&fuel](float) { fuel.SliderChange(); });
    RtlText& help = Label(fuelBox, "helpLitr", {0.1f, 0.38f}, {0.9f, 0.52f}, "", 26);
    Bind(MakeButton(fuelBox, "buyBenzin", {0.55f, 0.08f}, {0.95f, 0.32f}, "خرید", 28),
         [&fuel] { fuel.buyBenzin(); });
    GameObject& problem = Window(canvas, "ProblemWindow");
    Label(WindowBox(problem), "ProblemText", {0.05f, 0.3f}, {0.95f, 0.9f}, "", 28);
    GameObject& noCoin = Window(canvas, "NoCoinWin");
    Label(WindowBox(noCoin), "NoCoinText", {0.05f, 0.3f}, {0.95f, 0.9f}, "", 28);
    GameObject& message = Window(canvas, "Window");
    GameObject& messageBox = WindowBox(message);
    Label(messageBox, "Text", {0.05f, 0.45f}, {0.95f, 0.9f}, "", 28);
    Bind(MakeButton(messageBox, "WindowClose", {0.3f, 0.08f}, {0.7f, 0.35f}, "باشه", 28),
         [&fuel] { fuel.DialogWindow(false); });

    // The test drive's end.
    GameObject& timerEnd = Window(canvas, "timerEndPanel");
    GameObject& timerBox = WindowBox(timerEnd);
    Label(timerBox, "Message", {0.05f, 0.5f}, {0.95f, 0.9f}, "زمان تست رانندگی تمام شد", 28);
    Bind(MakeButton(timerBox, "BackToGarage", {0.3f, 0.08f}, {0.7f, 0.35f}, "گاراژ", 28),
         [&sm] { sm.pausePanelExit(); });

    // The drift popup and the trap banner.
    // Both below the HUD's top row and the race's position plate.
    GameObject& points = UiObject(canvas, "PanelPoints", {0.35f, 0.53f}, {0.65f, 0.64f});
    moei.PanelPoints = points;
    moei.MoeiWindow = Resources::RegisterPrefab("UI/MoeiWindow", [](GameObject& root) {
        root.setName("MoeiWindow");
        Panel(root, "Box", {0, 0}, {1, 1}, kPanel);
        Label(root, "Text", {0, 0}, {1, 1}, "", 32);
    });
    GameObject& trap = Panel(canvas, "TrapAnimator", {0.25f, 0.66f}, {0.75f, 0.77f}, kPanel);
    trap.add<Animator>();
    Label(trap, "TrapText", {0, 0.5f}, {1, 1}, "", 24);
    // No picture of its own yet; the banners that show it switch it off.
    UiObject(trap, "TrapImage", {0, 0}, {0.2f, 0.5f}).add<Image>().setEnabled(false);
    Label(UiObject(trap, "TrapBox", {0.2f, 0}, {1, 0.5f}), "TrapRtl", {0, 0}, {1, 1}, "", 24);
    trap.SetActive(false);

    // The missions, on the map's places and this screen.
    BuildCityMissions(scene, controller, canvas);

    // References, bound last.
    weather.gameLight = light;
    weather.cloudObj = clouds;
    weather.audioSource = weatherSound;
    // Day, night and dusk (the third record, reached from the store alone).
    LightData day{{50, -30, 0},
                  1.15f,
                  Color(1, 0.97f, 0.9f, 1),
                  Sky({0.3f, 0.5f, 0.8f, 1}, {0.75f, 0.83f, 0.92f, 1}),
                  "Sun",
                  1,
                  Color::white()};
    day.ambientSky = Color(0.42f, 0.47f, 0.55f, 1);
    day.ambientGround = Color(0.2f, 0.19f, 0.15f, 1);
    day.fogColor = Color(0.74f, 0.81f, 0.9f, 1);
    day.fogDensity = 0.0018f;
    LightData night{{50, -30, 0},
                    0.12f,
                    Color(0.45f, 0.52f, 0.8f, 1),
                    Sky({0.01f, 0.015f, 0.05f, 1}, {0.05f, 0.07f, 0.13f, 1}),
                    "",
                    0.4f,
                    Color(0.3f, 0.3f, 0.4f, 1)};
    night.ambientSky = Color(0.07f, 0.08f, 0.14f, 1);
    night.ambientGround = Color(0.03f, 0.03f, 0.04f, 1);
    night.fogColor = Color(0.04f, 0.05f, 0.09f, 1);
    night.fogDensity = 0.0024f;
    night.darkness = 1;
    night.exposure = 1.25f;
    LightData dusk{
        {8, -60, 0}, 0.8f, Color(1, 0.62f, 0.38f, 1), Sky({0.22f, 0.25f, 0.45f, 1}, {0.95f, 0.6f, 0.38f, 1}),
        "Sun",       0.8f, Color(1, 0.8f, 0.7f, 1)};
    dusk.ambientSky = Color(0.3f, 0.28f, 0.36f, 1);
    dusk.ambientGround = Color(0.14f, 0.1f, 0.08f, 1);
    dusk.fogColor = Color(0.7f, 0.55f, 0.48f, 1);
    dusk.fogDensity = 0.0022f;
    dusk.darkness = 0.35f;
    weather.lightData = {day, night, dusk};

    sm.SpawnPoint = scene.findDeep(mapnames::kSpawnPoint);
    sm.CarsTraffic = scene.findDeep(mapnames::kTraffic);
    // Traffic cars are the city models driven by the computer, in random paint.
    if (auto* traffic = sm.CarsTraffic ? sm.CarsTraffic->get<TrafficManager>() : nullptr)
        traffic->onSpawned = [](GameObject& car) {
            if (auto* info = car.get<CarInfo_Offline>()) info->SelectCarType = CarInfo_Offline::ComputerCar;
            for (auto* c : car.getAllInChildren<CarDashboard>(true)) c->setEnabled(false);
            for (auto* c : car.getAllInChildren<DashboardHandController>(true)) c->setEnabled(false);
            if (auto* horn = car.get<CarHorn>()) horn->setEnabled(false);
        };
    sm.gameCubemap = Cubemap::Solid(4, {150, 170, 200, 255});
    sm.timeEndText = clock;
    sm.timerEndPanel = timerEnd;
    sm.TrapAnimator = trap;
    sm.PausePanel = pausePanel;
    sm.pausePanelOption = options;
    sm.SteeringWheel = wheel;
    sm.ButtonSteer = buttons;
    sm.SensorSteer = tilt;
    sm.lowGraphic = low;
    sm.mediumGraphic = medium;
    sm.highGraphic = high;
    sm.AutoGear = autoGear;
    sm.ManualGear = manualGear;
    sm.gearUp = gearUp;
    sm.gearDown = gearDown;
    sm.CurrentGearShow = gearLabel;
    sm.CarVolumeSlider = carVolume;
    sm.UiVolumeSlider = uiVolume;
    sm.CoinInGame = coins;
    sm.DiamondInGame = diamonds;
    sm.UpDownKey = upDown;
    sm.BenzinWindow = benzinWindow;
    sm.BenzinCoinButton = benzinBuy;
    sm.PenoBuyWindow = penoBuy;
    sm.PenoCoinButton = penoCoin;
    sm.PenomaticWindow = penoWindow;
    sm.fLeftPeno = *travel[0];
    sm.fRightPeno = *travel[1];
    sm.RleftPeno = *travel[2];
    sm.rRightPeno = *travel[3];
    sm.controlUi = controlUi;

    wallet.ShowCoin = coins;
    wallet.ShowDiamonds = diamonds;

    fuel.slid = litres;
    fuel.helpLitr = help;
    fuel.FuelFill = fuelFill;
    fuel.FuelWindow = fuelWindow;
    fuel.ProblemWindow = problem;
    fuel.NoCoinWin = noCoin;
    fuel.Window = message;

    peno.PenomaticButton = penoButton.object();
    peno.PenomaticPanel = penoPanel;
    peno.PenoBuyWindow = penoBuy;
    peno.FillCharger = charge;
    peno.BuyWithCoin = penoCoin;

    BuildInGameAds(scene, controller, canvas);
    BuildMusicPlayer(controller, canvas, hud);
    // The circuit race on the same controller object.
    BuildRace(scene, controller, canvas, sm.CarsTraffic.get());
    const CatalogueData& cat = Catalogue::Get();
    int index = PlayerStore::GetInt(Keys::SelectedCar, 0);
    if (cat.ok && index >= 0 && static_cast<size_t>(index) < cat.Cars.size()) {
        peno.MinHeight = cat.Cars[static_cast<size_t>(index)].minHeight;
        peno.MaxHeight = cat.Cars[static_cast<size_t>(index)].maxHeight;
    }
}

// The game's own components on every city car model, as the model's kind asks.
static void FitCityCar(GameObject& root, int index, CityCarKind kind) {
    root.getOrAdd<CarAdditions>();
    auto& info = root.getOrAdd<CarInfo_Offline>();
    info.Car_Id = index;
    info.SelectCarType = static_cast<int>(kind);
    root.getOrAdd<NewLightSystem>();
    if (kind != CityCarKind::Player) return;
    root.getOrAdd<CarHorn>();
    FitExhaustEffects(root);
    if (GameObject* gauges = root.findDeep(citycar::kGauges)) {
        auto& hands = gauges->add<DashboardHandController>();
        // Needle end angles of the stock car and of a fully upgraded one.
        hands.MaxUpRpmAngle = -270;
        hands.MaxUpSpeedAngle = -270;
        auto& board = gauges->add<CarDashboard>();
        board.handController = hands;
        board.maxRPMAngle = -200;
        board.maxSpeedAngle = -200;
        board.speedHand = gauges->findChild(citycar::kSpeedHand);
        board.RPMHand = gauges->findChild(citycar::kRPMHand);
        if (GameObject* t = gauges->findDeep(citycar::kClockHour)) board.txtClock_Hour = t->get<Text>();
        if (GameObject* t = gauges->findDeep(citycar::kClockMinute)) board.txtClock_Minute = t->get<Text>();
        board.txtClock_Dot = gauges->findDeep(citycar::kClockDot);
        if (auto* rig = root.get<CarRig>()) {
            rig->gauges = board;
            rig->hands = hands;
        }
    }
    if (GameObject* driverObj = root.findDeep(citycar::kDriver)) {
        auto& driver = driverObj->add<DriverScript>();
        Ref<GameObject>* slots[6] = {&driver.rightHand, &driver.leftHand,  &driver.gasPos,
                                     &driver.brakePos,  &driver.leftPedal, &driver.gearLever};
        for (int i = 0; i < 6; ++i) *slots[i] = driverObj->findDeep(citycar::kDriverPoints[i]);
    }
}

void RegisterCityScene() {
    RegisterAutodriveCommand();
    SetCityCarSetup(FitCityCar);
    auto cityOn = [](Scene& scene, const SceneFile& map) {
        // The loading screen stays first, so leaving the city shows it as every scene does.
        LoadingScreen(scene, "Canvas", false);
        scene.add("SceneLoad").add<SceneLoad>().object().add("MultiplayerPanel").SetActive(false);
        bool ok = LoadCityMap(scene, map);
        if (ok) AddMinimap(scene);
        BuildCityGame(scene, !ok);
    };
    auto city = [cityOn](Scene& scene) { cityOn(scene, SceneFile::Read(CityMapPath("map0"))); };
    SceneManager::Register("map0", city);
    // The showroom's start opens the same city under its own name.
    SceneManager::Register("SinglePlayer", city);
    // The downloaded city, once its bundle opens, is played as map0 is.
    AssetBundle::RegisterCarriedScene("map1v8", cityOn);
}

}  // namespace kavrel
