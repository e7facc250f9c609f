#include "content/LobbyScenes.hpp"

#include <memory>
#include <string>

#include "car/CarIfo.hpp"
#include "car/CarInfo_Offline.hpp"
#include "catalogue/Catalogue.hpp"
#include "city/CityMap.hpp"
#include "city/PlayerControls.hpp"
#include "content/CarModels.hpp"
#include "content/CityCarModels.hpp"
#include "content/CityMaps.hpp"
#include "content/CityScene.hpp"
#include "content/PenomaticControls.hpp"
#include "content/PlateArt.hpp"
#include "content/Widgets.hpp"
#include "multiplayer/ComputerDrivers.hpp"
#include "multiplayer/DedicatedHost.hpp"
#include "multiplayer/LobbyBtns.hpp"
#include "multiplayer/LobbyManag.hpp"
#include "multiplayer/LobbyPlayerName.hpp"
#include "multiplayer/MultiplayerPause.hpp"
#include "multiplayer/NetConsole.hpp"
#include "multiplayer/NetNotice.hpp"
#include "multiplayer/NetworkCarDriver.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "multiplayer/RoomDirectory.hpp"
#include "multiplayer/RoomList.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// Two rows of eight: more than a room holds, so no two cars ever start in one place.
constexpr int kStartPositions = 16;

// Each multiplayer scene keeps the hidden loading screen on its canvas, so it can lead on.
GameObject& SceneCanvas(Scene& scene) {
    // This call has to come first: it makes the "Canvas" that the next line looks up and
    // dereferences without a null check.
    LoadingScreen(scene, "Canvas", false);
    return *scene.find("Canvas");
}

// The lobby's and the room's screen: a dark backdrop that lets touches through, and a title.
void Backdrop(GameObject& canvas, const char* title) {
    Panel(canvas, "Backdrop", {0, 0}, {1, 1}, {0.06f, 0.08f, 0.12f, 1}).get<Image>()->raycastTarget = false;
    Label(canvas, "Title", {0.25f, 0.88f}, {0.75f, 0.98f}, title, 34);
}

// Over everything else on its canvas: what went wrong with a room, and the way on.
void NoticePanel(Scene& scene, GameObject& canvas) {
    // Dims the screen and takes its touches: only the notice's button leads on.
    GameObject& panel = Panel(canvas, "NetNotice", {0, 0}, {1, 1}, {0, 0, 0, 0.6f});
    GameObject& window =
        Panel(panel, "NetNoticeWindow", {0.2f, 0.3f}, {0.8f, 0.7f}, {0.12f, 0.13f, 0.17f, 1});
    auto& text = Label(window, "NetNoticeText", {0.05f, 0.35f}, {0.95f, 0.95f}, "", 24);
    Button& button = MakeButton(window, "NetNoticeButton", {0.3f, 0.06f}, {0.7f, 0.28f}, NetNotice::kOk, 24);
    panel.SetActive(false);
    auto& notice = scene.add("NetNoticeHub").add<NetNotice>();
    notice.panel = panel;
    notice.message = text;
    notice.button = button;
}

// One spawnable car per catalogue entry, in catalogue order: the garage's index is the car id.
std::vector<std::shared_ptr<Prefab>> NetworkCars() {
    // Exactly one prefab is pushed for each catalogue index, either found or newly registered, so
    // out[i] is car i. Skipping an entry would shift the id of each car after it.
    std::vector<std::shared_ptr<Prefab>> out;
    const auto& cars = Catalogue::Get().Cars;
    for (size_t i = 0; i < cars.size(); ++i) {
        std::string path = "NetworkCars/" + std::to_string(i);
        // The path works as a key. When the lobby is built again, the prefab registered the first
        // time is found here and reused.
        if (auto p = Resources::Load<Prefab>(path)) {
            out.push_back(p);
            continue;
        }
        // The name and the id are copied into the builder below, because it can run long after
        // this loop and its variables are gone.
        std::string model = "GarageCars/" + cars[i].garageCarName;
        int id = static_cast<int>(i);
        out.push_back(Resources::RegisterPrefab(path, [model, id](GameObject& root) {
            // The city's drivable model; without a catalogue, the bare garage model still
            // carries the look.
            const CatalogueData& cat = Catalogue::Get();
            // The catalogue is fetched when the car is built, not when the prefab is registered.
            // With neither a catalogue nor a garage model the root gets no body, yet it still gets
            // the network components below.
            if (cat.ok)
                BuildCityCarModel(root, cat, id, CityCarKind::Player);
            else if (auto m = Resources::Load<Prefab>(model))
                m->build(root);
            // Every car here is dressed from its owner's record, not from this player's store.
            for (auto* offline : root.getAllInChildren<CarInfo_Offline>(true)) offline->setEnabled(false);
            // These three go on whichever body was built above, so a car from the fallback model
            // is networked and driven like the others. The car id is the catalogue index captured
            // at registration.
            root.add<NetworkIdentity>().syncTransform = true;
            root.add<CarIfo>().look.Car_Id = id;
            root.add<NetworkCarDriver>();
        }));
    }
    return out;
}

void RegisterRoomPrefabs() {
    Resources::RegisterPrefab("RoomPlayer", [](GameObject& root) {
        root.add<NetworkIdentity>().dontDestroyOnLoad = true;
        root.add<NetworkRoomPlayerExt>();
    });
    Resources::RegisterPrefab("KavrelRoomPlayer", [](GameObject& root) {
        root.add<RectTransform>();
        Panel(root, "RowBack", {0, 0.05f}, {1, 0.95f}, {1, 1, 1, 0.06f}).get<Image>()->raycastTarget = false;
        Label(root, "PlayerName", {0.68f, 0}, {0.98f, 1}, "", 26, TextAnchor::MiddleRight);
        Label(root, "CarName", {0.35f, 0}, {0.66f, 1}, "", 22);
        MakeButton(root, "ReadyButton", {0.12f, 0.1f}, {0.33f, 0.9f}, NetworkRoomPlayerExt::kNotReady, 22);
        MakeButton(root, "KickButton", {0, 0.1f}, {0.1f, 0.9f}, "X", 22);
    });
    Resources::RegisterPrefab("RoomField", [](GameObject& root) {
        root.add<RectTransform>();
        Panel(root, "RowBack", {0, 0.05f}, {1, 0.95f}, {1, 1, 1, 0.06f}).get<Image>()->raycastTarget = false;
        // Right to left: the room's name first, then its address, its players, where it was
        // found and when its host last answered.
        Label(root, "RoomName", {0.74f, 0}, {0.99f, 1}, "", 24, TextAnchor::MiddleRight);
        Label(root, "Address", {0.5f, 0}, {0.73f, 1}, "", 20);
        Label(root, "Players", {0.39f, 0}, {0.5f, 1}, "", 20);
        Label(root, "Kind", {0.29f, 0}, {0.39f, 1}, "", 18);
        Label(root, "Heard", {0.15f, 0}, {0.29f, 1}, "", 16);
        MakeButton(root, "JoinButton", {0, 0.1f}, {0.14f, 0.9f}, "ورود", 22);
    });
}

void BuildLobby(Scene& scene) {
    GameObject& hub = scene.add("NetworkRoomManager");
    auto& room = hub.add<NetworkRoomManagerExt>();
    auto& discovery = hub.add<NetworkDiscovery>();
    room.discovery = discovery;
    room.roomScene = "RoomScene";
    room.onlineScene = "RoomScene";
    room.offlineScene = "Lobby";
    // The city drops in by name.
    room.gameplayScene = Config::Get("net_gameplay_scene", "MultiPlayer");
    room.roomName = Config::Get("net_room_name", "Kavrel");
    room.maxConnections = std::max(1, Config::GetInt("net_max_players", 8));
    room.roomPlayerPrefab = Resources::Load<Prefab>("RoomPlayer");
    room.spawnPrefabs = NetworkCars();
    // What a computer driver's car may wear beyond the catalogues: the models' own parts.
    // A host that publishes its room keeps its entry on the studio's service.
    hub.add<RoomPublisher>().room = room;
    room.computerDress.stickers = kStickerCount;
    room.computerDress.emojiVariants = carmodel::kEmojiVariants;
    room.computerDress.steeringCovers = carmodel::kCoverCount;
    room.computerDress.policeLights = carmodel::kPoliceBarCount;
    room.computerDress.bodyKitVariants = carmodel::kBodyKitVariants;
    room.lookRanges.stickers = kStickerCount;
    room.lookRanges.emojiVariants = carmodel::kEmojiVariants;
    room.lookRanges.steeringCovers = carmodel::kCoverCount;
    room.lookRanges.policeLights = carmodel::kPoliceBarCount;
    room.lookRanges.bodyKitVariants = carmodel::kBodyKitVariants;
    // A street stance, inside the stance panel's camber range of -15..15.
    room.computerDress.minCamber = -6;
    room.computerDress.maxCamber = 6;

    GameObject& canvas = SceneCanvas(scene);
    Backdrop(canvas, "بازی گروهی");
    struct Menu {
        const char* name;
        const char* caption;
        int type;
        float top;
    };
    for (Menu m :
         {Menu{"CreateRoomButton", "ساخت اتاق", 0, 0.8f}, Menu{"FindRoomsButton", "پیدا کردن اتاق", 1, 0.65f},
          Menu{"BackButton", "بازگشت", 3, 0.2f}})
        MakeButton(canvas, m.name, {0.35f, m.top - 0.12f}, {0.65f, m.top}, m.caption, 28)
            .object()
            .add<LobbyBtns>()
            .buttonType = m.type;
    // Whether a room made here is listed on the studio's service too, for friends elsewhere.
    MakeButton(canvas, "PublicRoomButton", {0.67f, 0.68f}, {0.85f, 0.8f}, LobbyBtns::kPublicOff, 20)
        .object()
        .add<LobbyBtns>()
        .buttonType = 6;
    GameObject& address = UiObject(canvas, "AddressInput", {0.35f, 0.38f}, {0.65f, 0.48f});
    address.add<Image>();
    auto& field = address.add<InputField>();
    field.characterLimit = 64;
    field.textComponent = Label(address, "Text", {0, 0}, {1, 1}, "", 24);
    // Without it the field is an empty white box that says nothing of what to type.
    auto& hint = Label(address, "Placeholder", {0, 0}, {1, 1}, "نشانی میزبان، مانند 192.168.1.5:7777", 20);
    hint.color = {0.45f, 0.47f, 0.52f, 1};
    field.placeholder = hint;
    MakeButton(canvas, "JoinAddressButton", {0.67f, 0.38f}, {0.85f, 0.48f}, "ورود با نشانی", 22)
        .object()
        .add<LobbyBtns>()
        .buttonType = 4;

    // The player's name as the room shows it.
    auto& naming = canvas.add("LobbyPlayerName").add<LobbyPlayerName>();
    Label(canvas, "PlayerNameCaption", {0.03f, 0.8f}, {0.3f, 0.86f}, "نام شما", 22);
    GameObject& nameBox = UiObject(canvas, "PlayerNameInput", {0.03f, 0.7f}, {0.3f, 0.8f});
    // Dark, so the light text shows on it.
    nameBox.add<Image>().color = {0.2f, 0.23f, 0.3f, 1};
    naming.nameField = nameBox.add<InputField>();
    naming.nameField->textComponent = Label(nameBox, "Text", {0, 0}, {1, 1}, "", 24);

    // Opaque and over the whole menu, so no lobby button shows through or peeks out below it.
    GameObject& rooms = Panel(canvas, "Rooms", {0.05f, 0.04f}, {0.95f, 0.96f}, {0.1f, 0.11f, 0.15f, 1});
    auto& group = rooms.add<CanvasGroup>();
    group.alpha = 0;
    group.interactable = false;
    group.blocksRaycasts = false;
    Label(rooms, "RoomsTitle", {0.2f, 0.86f}, {0.8f, 0.97f}, "اتاق های پیدا شده", 30);
    GameObject& roomRows = UiObject(rooms, "Back_Rooms", {0.05f, 0.26f}, {0.95f, 0.85f});
    roomRows.add<VerticalLayoutGroup>().childHeight = 0.18f;
    // The search goes on while the panel is open; a found room's row appears above this line.
    auto& searching =
        Label(rooms, "Searching", {0.1f, 0.17f}, {0.9f, 0.25f}, "در حال جستجوی اتاق ها در شبکه ...", 22);
    searching.color = {0.7f, 0.72f, 0.78f, 1};
    auto& roomList = rooms.add<RoomList>();
    roomList.list = roomRows;
    roomList.searchingLabel = searching;
    roomList.discovery = discovery;
    MakeButton(rooms, "CloseRoomsButton", {0.52f, 0.03f}, {0.72f, 0.15f}, "بستن", 24)
        .object()
        .add<LobbyBtns>()
        .buttonType = 2;
    MakeButton(rooms, "RefreshRoomsButton", {0.28f, 0.03f}, {0.48f, 0.15f}, "جستجوی دوباره", 22)
        .object()
        .add<LobbyBtns>()
        .buttonType = 5;
    NoticePanel(scene, canvas);
}

void BuildRoomScene(Scene& scene) {
    GameObject& canvas = SceneCanvas(scene);
    Backdrop(canvas, "اتاق بازی");
    UiObject(canvas, "Panel", {0.1f, 0.2f}, {0.9f, 0.86f}).add<VerticalLayoutGroup>();
    MakeButton(canvas, "ExitButton", {0.02f, 0.9f}, {0.2f, 0.98f}, "خروج", 24);
    MakeButton(canvas, "StartButton", {0.35f, 0.03f}, {0.65f, 0.15f}, LobbyManag::kWaiting, 26).interactable =
        false;
    GameObject& hub = scene.add("LobbyManag");
    hub.add<LobbyManag>();
    hub.add<ComputerDriverButton>().AddComputerButton = MakeButton(
        canvas, "AddComputerButton", {0.68f, 0.03f}, {0.9f, 0.15f}, ComputerDriverButton::kCaption, 24);
    NoticePanel(scene, canvas);
}

// A flat square of ground for a city whose map did not read, so the cars still have a road.
void FallbackGround(Scene& scene) {
    // Takes the names a loaded map would have, so the rest of BuildMultiPlayer works the same on
    // either ground.
    GameObject& map = scene.add("Map");
    auto mesh = std::make_shared<Mesh>();
    // Half the side, so the square measures 600 by 600 around the origin.
    constexpr float half = 300;
    mesh->vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    // The corner order makes both faces point up. For 0, 2, 1 the edges are (600, 0, 600) and
    // (600, 0, 0), whose cross product points along +y; reversing the order would turn the ground
    // face down.
    mesh->triangles = {0, 2, 1, 0, 3, 2};
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    map.add("Ground").add<MeshCollider>().sharedMesh = mesh;
    // Carries the map's spawn point name, so the lookup in BuildMultiPlayer finds it. The height
    // of 0.6 keeps the cars from starting inside the ground.
    map.add(mapnames::kSpawnPoint).transform().setLocalPosition({0, 0.6f, 0});
}

// The shared city: map0's map and props, without the single-player game (no missions, no
// traffic), the start positions side by side across the map's spawn point, the chase camera
// and the driving controls the owner's car picks up.
void BuildMultiPlayer(Scene& scene) {
    scene.add("MultiPlayerRoot");
    if (!LoadCityMap(scene, CityMapPath("map0"))) {
        Log::Error("The shared city's map did not read; the cars drive on open ground");
        FallbackGround(scene);
    } else {
        AddMinimap(scene);
    }
    // The shared city has no traffic: only the players' cars drive.
    if (GameObject* traffic = scene.findDeep(mapnames::kTraffic)) traffic->SetActive(false);

    GameObject* spawn = scene.findDeep(mapnames::kSpawnPoint);
    Vector3 origin = spawn ? spawn->transform().position() : Vector3{0, 0.6f, 0};
    Quaternion facing = spawn ? spawn->transform().rotation() : Quaternion::identity();
    Vector3 across = facing * Vector3{1, 0, 0};
    GameObject& starts = scene.add("StartPositions");
    for (int i = 0; i < kStartPositions; ++i) {
        // Alternating left and right of the spawn point, one lane apart; the second row behind.
        const int k = i % 8;
        float side = (k % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>((k + 1) / 2) * 4.0f;
        Vector3 back = facing * Vector3{0, 0, -8.0f * static_cast<float>(i / 8)};
        Transform& t = starts.add("Start" + std::to_string(i)).transform();
        t.setPosition(origin + across * side + back);
        t.setRotation(facing);
    }

    GameObject* sun = scene.findDeep("Sun");
    if (!sun || !sun->get<Light>()) scene.add("Sun").add<Light>().type = Light::Type::Directional;
    GameObject& cameraObj = scene.add("Main Camera");
    cameraObj.setTag("MainCamera");
    cameraObj.add<Camera>();
    cameraObj.add<AudioListener>();
    cameraObj.add<ChaseCamera>();
    auto& controls = scene.add("PlayerControls").add<PlayerControls>();

    SceneCanvas(scene);
    GameObject& hud = ScreenCanvas(scene, "MultiplayerCanvas", 10);
    BuildTouchControls(hud, controls);
    BuildSharedCityPenomatic(scene, hud);
    auto& pause = scene.add("MultiplayerPause").add<MultiplayerPause>();
    Ref<MultiplayerPause> menu = pause;
    auto clicked = [menu](const char* name) {
        return [menu, name] {
            if (menu) menu->ButtonClicked(name);
        };
    };
    MakeButton(hud, "PauseButton", {0.02f, 0.88f}, {0.1f, 0.98f}, "||", 30)
        .onClick.AddListener(clicked("Pause"));

    GameObject& pausePanel = Panel(hud, "pausePanel", {0.3f, 0.2f}, {0.7f, 0.8f}, kWindow);
    MakeButton(pausePanel, "ResumeButton", {0.1f, 0.7f}, {0.9f, 0.88f}, "ادامه", 28)
        .onClick.AddListener(clicked("Pause"));
    MakeButton(pausePanel, "SettingButton", {0.1f, 0.42f}, {0.9f, 0.6f}, "تنظیمات", 28)
        .onClick.AddListener(clicked("Setting"));
    MakeButton(pausePanel, "ExitButton", {0.1f, 0.12f}, {0.9f, 0.3f}, "خروج", 28)
        .onClick.AddListener(clicked("Exit"));
    pausePanel.SetActive(false);

    GameObject& settingPanel = Panel(hud, "settingPanel", {0.2f, 0.15f}, {0.8f, 0.85f}, kWindow);
    struct Choice {
        const char* name;
        const char* caption;
        Vector2 a, b;
        void (MultiplayerPause::*set)(int);
        int id;
        Ref<Button> MultiplayerPause::*field;
    };
    const Choice choices[] = {
        {"steerBtn",
         "فرمان",
         {0.05f, 0.7f},
         {0.32f, 0.85f},
         &MultiplayerPause::SetController,
         0,
         &MultiplayerPause::steerBtn},
        {"buttonBtn",
         "دکمه",
         {0.36f, 0.7f},
         {0.64f, 0.85f},
         &MultiplayerPause::SetController,
         1,
         &MultiplayerPause::buttonBtn},
        {"sensorBtn",
         "سنسور",
         {0.68f, 0.7f},
         {0.95f, 0.85f},
         &MultiplayerPause::SetController,
         2,
         &MultiplayerPause::sensorBtn},
        {"lowGraph",
         "کم",
         {0.05f, 0.45f},
         {0.32f, 0.6f},
         &MultiplayerPause::SetGraphicLevel,
         0,
         &MultiplayerPause::lowGraph},
        {"mediumGraph",
         "متوسط",
         {0.36f, 0.45f},
         {0.64f, 0.6f},
         &MultiplayerPause::SetGraphicLevel,
         1,
         &MultiplayerPause::mediumGraph},
        {"highGraph",
         "زیاد",
         {0.68f, 0.45f},
         {0.95f, 0.6f},
         &MultiplayerPause::SetGraphicLevel,
         2,
         &MultiplayerPause::highGraph},
    };
    for (const Choice& c : choices) {
        Button& b = MakeButton(settingPanel, c.name, c.a, c.b, c.caption, 24);
        b.onClick.AddListener([menu, set = c.set, id = c.id] {
            if (menu) ((*menu).*set)(id);
        });
        pause.*(c.field) = b;
    }
    MakeButton(settingPanel, "CloseSettingButton", {0.3f, 0.08f}, {0.7f, 0.22f}, "بستن", 24)
        .onClick.AddListener(clicked("Setting"));
    // The keys and buttons of every action, over the settings while open, as in the city.
    GameObject& bindings = Panel(settingPanel, "InputBindings", {0, 0}, {1, 1}, kWindow);
    InputBindingPanel(UiObject(bindings, "Rows", {0.03f, 0.03f}, {0.97f, 0.86f}));
    Ref<GameObject> shownBindings = bindings;
    Button& bindingsClose =
        MakeButton(bindings, "InputBindingsClose", {0.02f, 0.88f}, {0.12f, 0.98f}, "✕", 28);
    bindingsClose.onClick.AddListener([shownBindings] {
        if (shownBindings) shownBindings->SetActive(false);
    });
    bindingsClose.cancel = true;
    bindings.SetActive(false);
    MakeButton(settingPanel, "InputBindingsButton", {0.05f, 0.26f}, {0.95f, 0.4f}, "کلیدها", 24)
        .onClick.AddListener([shownBindings] {
            if (shownBindings) shownBindings->SetActive(true);
        });
    settingPanel.SetActive(false);
    pause.pausePanel = pausePanel;
    pause.settingPanel = settingPanel;
    NoticePanel(scene, hud);
}

}  // namespace

// Prefabs go first, since building the lobby loads "RoomPlayer". The scene names here are the ones
// BuildLobby gives the room manager, so rename them in both places.
void RegisterLobbyScenes() {
    RegisterRoomPrefabs();
    RegisterNetCommands();
    SceneManager::Register("Lobby", BuildLobby);
    SceneManager::Register("RoomScene", BuildRoomScene);
    SceneManager::Register("MultiPlayer", BuildMultiPlayer);
}

bool StartDedicatedHost(Engine& engine) {
    return StartRoomHost(engine);
}
void StopDedicatedHost() {
    StopRoomHost();
}
bool DedicatedHostFinishing() {
    return RoomHostFinishing();
}

}  // namespace kavrel
