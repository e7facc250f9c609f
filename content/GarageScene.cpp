// The garage scene, top to bottom: the garage controller with every garage controller on it,
// the floor where the shown car stands, the loading screen, and the hub's screen. The screen
// is a landscape phone layout read right to left: the wallet and the car's name sit at the
// right, the first car of the list at the right end, the main action at the right of the row.
#include "content/GarageScene.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/AdScenes.hpp"
#include "content/CustomizeScene.hpp"
#include "content/GarageCameraRig.hpp"
#include "content/GarageCapturePanels.hpp"
#include "content/GarageRoom.hpp"
#include "content/Widgets.hpp"
#include "customize/CustomizeManager.hpp"
#include "customize/InteriorCustomize.hpp"
#include "customize/StickerCustomize.hpp"
#include "customize/UpgradeManager.hpp"
#include "garage/AlarmWindow.hpp"
#include "garage/CameraManager.hpp"
#include "garage/GarageManager.hpp"
#include "garage/GarageMusic.hpp"
#include "garage/LoadingCarGaragePanel.hpp"
#include "garage/SharedData.hpp"
#include "garage/ShopManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "shell/AssetbundleDownloader.hpp"
#include "shell/ScenesLoader.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// --- pictures and sounds ---------------------------------------------------------------

struct GaragePictures {
    std::shared_ptr<Sprite> noCompany = Disc("NoCompany", {120, 120, 128, 255}, false);
    const std::shared_ptr<Sprite>& coin = CoinSprite();
    const std::shared_ptr<Sprite>& diamond = DiamondSprite();
};

const GaragePictures& Pictures() {
    static const GaragePictures pictures;
    return pictures;
}

// Short tones for the interface and a soft chord loop for the music.
std::shared_ptr<AudioClip> Tone(const std::string& name, std::vector<float> freqs, float seconds,
                                float gain) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->frequency = 22050;
    clip->channels = 1;
    clip->length = seconds;
    size_t count = static_cast<size_t>(seconds * clip->frequency);
    clip->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / clip->frequency;
        float env = std::min(1.0f, std::min(t, seconds - t) * 40.0f);
        float v = 0;
        for (float f : freqs) v += std::sin(6.2831853f * f * t);
        clip->samples[i] = gain * env * v / static_cast<float>(freqs.size());
    }
    return clip;
}

struct GarageSounds {
    std::shared_ptr<AudioClip> music = Tone("GarageMusic", {220, 277.18f, 329.63f}, 4.0f, 0.15f);
    std::shared_ptr<AudioClip> spoiler = Tone("Spoiler", {520}, 0.15f, 0.5f);
    std::shared_ptr<AudioClip> rim = Tone("Rim", {660}, 0.15f, 0.5f);
    std::shared_ptr<AudioClip> spray = Tone("Spray", {880, 1320}, 0.3f, 0.3f);
    std::shared_ptr<AudioClip> purchase = Tone("Purchase", {523.25f, 659.25f, 783.99f}, 0.5f, 0.5f);
    std::shared_ptr<AudioClip> failPurchase = Tone("FailPurchase", {196, 185}, 0.4f, 0.5f);
    std::shared_ptr<AudioClip> click = Tone("Click", {1000}, 0.05f, 0.4f);
    std::shared_ptr<AudioClip> startGame = Tone("StartGame", {392, 523.25f}, 0.6f, 0.5f);
};

const GarageSounds& Sounds() {
    static const GarageSounds sounds;
    return sounds;
}

// One button of the car list: a logo (child 0) and the car's name, anchored at the strip's
// right end; the hub places each one.
std::shared_ptr<Prefab> CarListButton() {
    auto p = std::make_shared<Prefab>();
    p->name = "carShopDetail";
    p->build = [](GameObject& root) {
        auto& rt = root.add<RectTransform>();
        rt.anchorMin = rt.anchorMax = {1, 0.5f};
        rt.sizeDelta = {220, 130};
        auto& img = root.add<Image>();
        img.color = kPanel;
        auto& b = root.add<Button>();
        b.targetGraphic = img;
        UiObject(root, "Logo", {0.3f, 0.35f}, {0.7f, 0.95f}).add<Image>().preserveAspect = true;
        Label(root, "Label", {0.02f, 0.02f}, {0.98f, 0.34f}, "", 22);
    };
    return p;
}

// --- the scene -------------------------------------------------------------------------

void BuildGarage(Scene& scene) {
    const GaragePictures& pics = Pictures();
    const GarageSounds& sounds = Sounds();

    // The garage controller: every garage controller sits on it and reaches the others.
    GameObject& controller = scene.add("GarageController");
    auto& shared = controller.add<SharedData>();
    auto& gm = controller.add<GarageManager>();
    auto& coin = controller.add<Coin>();
    auto& alarm = controller.add<AlarmWindow>();
    auto& music = controller.add<GarageMusic>();
    auto& shop = controller.add<ShopManager>();
    auto& musicSource = controller.add("Garage_Music").add<AudioSource>();
    musicSource.loop = true;
    musicSource.playOnAwake = false;
    musicSource.clip = sounds.music;
    auto& uiSource = controller.add("Garage_ui").add<AudioSource>();
    uiSource.playOnAwake = false;
    BuildGarageCameraRig(scene, controller);

    // The floor, its lights, and the spot where the shown car stands.
    GameObject& room = scene.add("GarageRoom");
    BuildGarageRoom(room);
    GameObject& sun = room.add("KeyLight");
    auto& key = sun.add<Light>();
    key.type = Light::Type::Directional;
    key.intensity = 1.1f;
    key.shadows = Light::Shadows::Soft;  // grounds the car on the floor
    sun.transform().setLocalEulerAngles({50, -30, 0});
    GameObject& fill = room.add("FillLight");
    auto& fillLight = fill.add<Light>();
    fillLight.range = 20;
    fillLight.intensity = 0.6f;
    fill.transform().setLocalPosition({0, 4, 0});
    GameObject& carSpawner = room.add("carSpawner");
    // The hub's shot looks from -z; turn the car so it shows its nose, not its boot.
    carSpawner.transform().setLocalEulerAngles({0, 180, 0});

    // Loading screen for the way into the city and the lobby.
    ScenesLoader& loader = LoadingScreen(scene, "LoadingCanvas", false);

    // The hub's screen.
    GameObject& canvasObj = ScreenCanvas(scene, "Canvas");

    // Top: wallet at the right (child 0), the hub's small buttons at the left (child 1).
    GameObject& top = UiObject(canvasObj, "Top_Panel", {0, 0.9f}, {1, 1});
    auto [showCoin, showDiamonds] =
        WalletPanel(top, "Wallet", {0.6f, 0.1f}, {0.99f, 0.95f}, "ShowCoin", "ShowDiamonds");
    GameObject& topButtons = UiObject(top, "TopButtons", {0.01f, 0.1f}, {0.55f, 0.95f});
    auto& shopButton = MakeButton(topButtons, "ShopButton", {0.8f, 0}, {0.99f, 1}, "فروشگاه", 26);
    // The photo mode and the settings, about and exit panels wire these when they land.
    MakeButton(topButtons, "CameraButton", {0.6f, 0}, {0.79f, 1}, "عکس", 26).interactable = false;
    MakeButton(topButtons, "SettingButton", {0.4f, 0}, {0.59f, 1}, "تنظیمات", 26).interactable = false;
    MakeButton(topButtons, "AboutMeButton", {0.2f, 0}, {0.39f, 1}, "درباره ما", 26).interactable = false;
    MakeButton(topButtons, "ExitButton", {0, 0}, {0.19f, 1}, "خروج", 26).interactable = false;

    // The shown car's maker and name, under the wallet.
    GameObject& details = UiObject(canvasObj, "CarDetails", {0.68f, 0.7f}, {0.99f, 0.88f});
    GameObject& cube = Panel(details, "CubeDetail", {0, 0}, {1, 1}, kPanel);
    cube.add<Animator>().SetBool("Open", true);
    auto& companyLogo = UiObject(cube, "CompanyLogo", {0.76f, 0.1f}, {0.98f, 0.9f}).add<Image>();
    companyLogo.preserveAspect = true;
    auto& carName = Label(cube, "CarName", {0.02f, 0.5f}, {0.74f, 0.95f}, "", 34, TextAnchor::MiddleRight);
    auto& companyName =
        Label(cube, "CompanyName", {0.02f, 0.05f}, {0.74f, 0.5f}, "", 26, TextAnchor::MiddleRight);

    // The side panel at the left with its handle; the upgrade screen fills its bars.
    GameObject& side = Panel(canvasObj, "SidePanel", {0, 0.18f}, {0.22f, 0.86f}, kPanel);
    side.add<Animator>();
    UiObject(side, "Content", {0.04f, 0.04f}, {0.96f, 0.96f});

    // The main row at the bottom, right to left.
    GameObject& under = Panel(canvasObj, "Under_Panel", {0, 0}, {1, 0.14f}, kPanel);
    under.add<Animator>().SetBool("Open", true);
    auto& startButton = MakeButton(under, "StartButton", {0.76f, 0.12f}, {0.98f, 0.88f}, "شروع بازی", 34);
    startButton.targetGraphic->color = kAccent;
    auto& customizeButton = MakeButton(under, "CustomizeButton", {0.52f, 0.12f}, {0.74f, 0.88f}, "شخصی سازی");
    auto& upgradeButton = MakeButton(under, "UpgradeButton", {0.28f, 0.12f}, {0.5f, 0.88f}, "ارتقا");
    auto& carShopButton = MakeButton(under, "CarShopButton", {0.052f, 0.12f}, {0.26f, 0.88f}, "نمایشگاه");
    // The side panel's handle at the bottom row's left end, below the panel it opens; it belongs
    // to the hub's menus, so it goes away with the row whenever a screen puts the row away.
    auto& sideButton = MakeButton(under, "SidePanelButton", {0.012f, 0.12f}, {0.044f, 0.88f}, "☰");

    // The game options: one row per option, the title at the right; between the bottom row and
    // the car's details, which stay in sight.
    GameObject& modes = Panel(canvasObj, "SelectGameMode", {0.18f, 0.16f}, {0.82f, 0.68f}, kWindow);
    modes.SetActive(false);
    auto row = [&](const char* name, const char* title, float y0, float y1) -> GameObject& {
        GameObject& r = UiObject(modes, name, {0.02f, y0}, {0.98f, y1});
        Label(r, "Title", {0.78f, 0}, {1, 1}, title, 28, TextAnchor::MiddleRight);
        return r;
    };
    GameObject& modeRow = row("ModeRow", "حالت رانندگی", 0.83f, 0.98f);
    auto& normalButton = MakeButton(modeRow, "NormalButton", {0.53f, 0.1f}, {0.76f, 0.9f}, "عادی");
    auto& driftButon = MakeButton(modeRow, "DriftButon", {0.28f, 0.1f}, {0.51f, 0.9f}, "دریفت");
    auto& driftPlusButton =
        MakeButton(modeRow, "DriftPlusButton", {0.03f, 0.1f}, {0.26f, 0.9f}, "دریفت پلاس");
    GameObject& timeRow = row("TimeRow", "زمان", 0.67f, 0.82f);
    auto& dayButton = MakeButton(timeRow, "dayButton", {0.53f, 0.1f}, {0.76f, 0.9f}, "روز");
    auto& nightButton = MakeButton(timeRow, "nightButton", {0.28f, 0.1f}, {0.51f, 0.9f}, "شب");
    GameObject& trafficRow = row("TrafficRow", "ترافیک", 0.51f, 0.66f);
    auto& trafficButton = MakeButton(trafficRow, "trafficButton", {0.53f, 0.1f}, {0.76f, 0.9f}, "با ترافیک");
    auto& noTrafficButton =
        MakeButton(trafficRow, "noTrafficButton", {0.28f, 0.1f}, {0.51f, 0.9f}, "بدون ترافیک");
    GameObject& weatherRow = row("WeatherRow", "آب و هوا", 0.35f, 0.5f);
    auto& sunnyButton = MakeButton(weatherRow, "sunnyButton", {0.59f, 0.1f}, {0.76f, 0.9f}, "آفتابی");
    auto& cloudyButton = MakeButton(weatherRow, "cloudyButton", {0.4f, 0.1f}, {0.57f, 0.9f}, "ابری");
    auto& rainyButton = MakeButton(weatherRow, "rainyButton", {0.21f, 0.1f}, {0.38f, 0.9f}, "بارانی");
    auto& snowyButton = MakeButton(weatherRow, "snowyButton", {0.02f, 0.1f}, {0.19f, 0.9f}, "برفی");
    // The downloadable city: its play button, and while it is missing the download button, the
    // progress bar and the size text.
    ChoiceRow({&normalButton, &driftButon, &driftPlusButton, &dayButton, &nightButton, &trafficButton,
               &noTrafficButton, &sunnyButton, &cloudyButton, &rainyButton, &snowyButton});
    GameObject& mapRow = row("MapRow", "شهر ساحلی", 0.19f, 0.34f);
    auto& mapButton = MakeButton(mapRow, "mapButton", {0.6f, 0.1f}, {0.76f, 0.9f}, "بازی");
    auto& downloadButton = MakeButton(mapRow, "downloadButton", {0.43f, 0.1f}, {0.58f, 0.9f}, "دریافت");
    auto& mapProgress = UiObject(mapRow, "mapDownloadProgress", {0.03f, 0.12f}, {0.41f, 0.38f}).add<Slider>();
    mapProgress.interactable = false;
    mapProgress.direction = Slider::Direction::RightToLeft;
    auto& sizeText = Label(mapRow, "downloadSizeText", {0.03f, 0.42f}, {0.41f, 0.95f}, "", 22);
    // As for a map on the device; the list shows the download for a missing one.
    for (GameObject* o : {&downloadButton.object(), &mapProgress.object(), &sizeText.object()})
        o->SetActive(false);
    // On the hub's controller, not the window: closing the options keeps a download going.
    auto& maps = controller.add<AssetbundleDownloader>();
    maps.downloader = controller.add<FastDownloader>();
    MapsClass map1v8;
    map1v8.mapButton = mapButton;
    map1v8.downloadButton = downloadButton;
    map1v8.mapDownloadProgress = mapProgress;
    map1v8.downloadSizeText = sizeText;
    maps.Maps.push_back(map1v8);
    downloadButton.onClick.AddListener([&maps] { maps.DownloadMap_Btn(); });
    mapButton.onClick.AddListener([&maps] { maps.StartLoadMap(maps.Maps.front().mapName); });
    maps.shownCarIndex = [&shared] { return shared.carGarageId; };
    maps.shownCarId = [&shared] { return shared.SelectedCar_Id; };
    auto& singleButton = MakeButton(modes, "SinglePlayerButton", {0.52f, 0.02f}, {0.96f, 0.15f}, "تک نفره");
    singleButton.targetGraphic->color = kAccent;
    auto& multiButton = MakeButton(modes, "MultiPlayerButton", {0.04f, 0.02f}, {0.48f, 0.15f}, "چند نفره");

    // The car shop: arrows at the sides (the next car is to the left), the buy button with the
    // price above it, and the car list along the bottom.
    GameObject& carShop = UiObject(canvasObj, "CarShop_Panel", {0, 0}, {1, 1});
    carShop.SetActive(false);
    auto& nextCar = MakeButton(carShop, "NextCarButton", {0.02f, 0.42f}, {0.08f, 0.6f}, "◀", 44);
    auto& backCar = MakeButton(carShop, "BackCarButton", {0.92f, 0.42f}, {0.98f, 0.6f}, "▶", 44);
    auto& buyCar = MakeButton(carShop, "BuyCarButton", {0.4f, 0.17f}, {0.6f, 0.27f}, "خرید", 34);
    buyCar.targetGraphic->color = kAccent;
    GameObject& fee = Panel(carShop, "CarFeePanel", {0.42f, 0.28f}, {0.58f, 0.35f}, kPanel);
    UiObject(fee, "Currency", {0.76f, 0.1f}, {0.96f, 0.9f}).add<Image>().sprite = pics.coin;
    Number(fee, "Price", {0.04f, 0}, {0.74f, 1}, 30).alignment = TextAnchor::MiddleCenter;
    // The test drive; a build without an ad network gives it without an ad.
    GameObject& testDrive =
        MakeButton(carShop, "testDriveButton", {0.62f, 0.17f}, {0.76f, 0.27f}, "تست رانندگی", 26).object();
    GameObject& list = Panel(carShop, "CarList", {0.01f, 0.005f}, {0.99f, 0.155f}, kPanel);
    GameObject& viewport = UiObject(list, "Viewport", {0, 0}, {1, 1});
    GameObject& carShopCanvas = UiObject(viewport, "carShopCanvas", {1, 0}, {1, 1});
    auto& listRect = *carShopCanvas.get<RectTransform>();
    listRect.pivot = {1, 0.5f};
    auto& scroll = list.add<ScrollRect>();
    scroll.content = listRect;
    scroll.viewport = *viewport.get<RectTransform>();
    scroll.vertical = false;
    scroll.setNormalizedPosition({1, 0.5f});  // start at the right end

    // The back button at the top left; its first child is the button itself.
    GameObject& back = UiObject(canvasObj, "backButton", {0.005f, 0.78f}, {0.085f, 0.89f});
    back.SetActive(false);
    auto& backInner = MakeButton(back, "Button", {0, 0}, {1, 1}, "بازگشت", 26);
    backInner.interactable = false;

    // The photo mode's panel and picture logo, and the small panels of the top buttons.
    GameObject& cameraPanel = UiObject(canvasObj, "CameraPanel", {0, 0}, {1, 1});
    cameraPanel.SetActive(false);
    MakeButton(cameraPanel, "CaptureButton", {0.45f, 0.03f}, {0.55f, 0.15f}, "●", 44).interactable = false;
    GameObject& pictureLogo = UiObject(canvasObj, "Logo", {0.85f, 0.02f}, {0.98f, 0.15f});
    pictureLogo.add<Image>().color = kPanel;
    pictureLogo.SetActive(false);
    // Like the game options, below the car's details.
    for (const char* name : {"SettingPanel", "AboutMePanel", "ExitPanel"})
        Panel(canvasObj, name, {0.18f, 0.16f}, {0.82f, 0.68f}, kWindow).SetActive(false);

    // The shop window with its two pages.
    GameObject& shopWindow = Window(canvasObj, "ShopWindow");
    GameObject& shopBox = Panel(shopWindow, "Box", {0.15f, 0.12f}, {0.85f, 0.88f}, kWindow);
    auto& mainTab = MakeButton(shopBox, "MainTab", {0.74f, 0.86f}, {0.97f, 0.97f}, "فروشگاه", 26);
    auto& musicTab = MakeButton(shopBox, "MusicTab", {0.5f, 0.86f}, {0.73f, 0.97f}, "موسیقی", 26);
    auto& closeShop = MakeButton(shopBox, "CloseShop", {0.03f, 0.86f}, {0.13f, 0.97f}, "✕", 30);
    GameObject& mainPage = UiObject(shopBox, "MainPage", {0.02f, 0.02f}, {0.98f, 0.84f});
    // Coins and a diamond for watching an ad; pressable once the ad network has one ready.
    Label(mainPage, "OffersTitle", {0.03f, 0.88f}, {0.97f, 1}, "سکه و الماس رایگان با دیدن تبلیغ", 28,
          TextAnchor::MiddleRight);
    auto adOffer = [&](const char* name, Vector2 min, Vector2 max, const char* caption,
                       const std::shared_ptr<Sprite>& icon) -> Button& {
        Button& b = MakeButton(mainPage, name, min, max, caption, 28);
        b.interactable = false;
        if (GameObject* label = b.object().findChild("Label"))
            label->get<RectTransform>()->anchorMax = {0.78f, 1};
        auto& picture = UiObject(b.object(), "Icon", {0.8f, 0.15f}, {0.97f, 0.85f}).add<Image>();
        picture.sprite = icon;
        picture.preserveAspect = true;
        picture.raycastTarget = false;
        return b;
    };
    Button& coinAd = adOffer("coinAdButton", {0.52f, 0.62f}, {0.97f, 0.86f}, "۱۰۰ سکه", pics.coin);
    Button& diamondAd =
        adOffer("diamondAdButton", {0.03f, 0.62f}, {0.48f, 0.86f}, "۱ الماس", DiamondSprite());
    // The customisation's packs, for the car on the floor.
    Label(mainPage, "PacksTitle", {0.03f, 0.48f}, {0.97f, 0.58f}, "بسته‌های خودروی فعلی",
          26, TextAnchor::MiddleRight);
    struct PackRow {
        const char* name;
        const char* title;
        int coins, diamonds;
        std::string (*ownedKey)(int);
        float y0, y1;
    };
    const PackRow packRows[] = {
        {"StickerPackRow", "بسته برچسب", StickerCustomize::kPackCoins, StickerCustomize::kPackDiamonds,
         &Keys::BuyedStickers, 0.25f, 0.45f},
        {"InteriorPackRow", "بسته داخلی", InteriorCustomize::kPackCoins, InteriorCustomize::kPackDiamonds,
         &Keys::InteriorBuy, 0.02f, 0.22f},
    };
    for (const PackRow& pack : packRows) {
        GameObject& o = Panel(mainPage, pack.name, {0.03f, pack.y0}, {0.97f, pack.y1}, kPanel);
        Label(o, "Title", {0.56f, 0.45f}, {0.98f, 1}, pack.title, 26, TextAnchor::MiddleRight);
        ShopManager::PackOffer offer;
        offer.state = Label(o, "State", {0.56f, 0}, {0.98f, 0.45f}, "", 20, TextAnchor::MiddleRight);
        offer.coinButton = MakeButton(o, "CoinButton", {0.29f, 0.12f}, {0.54f, 0.88f},
                                      std::to_string(pack.coins) + " سکه", 24);
        offer.diamondButton = MakeButton(o, "DiamondButton", {0.02f, 0.12f}, {0.27f, 0.88f},
                                         std::to_string(pack.diamonds) + " الماس", 24);
        offer.coins = pack.coins;
        offer.diamonds = pack.diamonds;
        offer.ownedKey = pack.ownedKey;
        shop.packs.push_back(offer);
    }
    shop.coinAdButton = coinAd;
    shop.diamondAdButton = diamondAd;

    // The garage music: on, off, and back to the main page.
    GameObject& musicPage = UiObject(shopBox, "GarageMusicPage", {0.02f, 0.02f}, {0.98f, 0.84f});
    musicPage.SetActive(false);
    Label(musicPage, "Title", {0.03f, 0.78f}, {0.97f, 0.95f}, "موسیقی گاراژ", 30, TextAnchor::MiddleRight);
    auto& playMusic = MakeButton(musicPage, "GarageMusicPlay", {0.52f, 0.45f}, {0.97f, 0.7f}, "پخش", 28);
    auto& stopMusic = MakeButton(musicPage, "GarageMusicStop", {0.03f, 0.45f}, {0.48f, 0.7f}, "توقف", 28);
    auto& leaveTest = MakeButton(musicPage, "DisableTest", {0.03f, 0.02f}, {0.25f, 0.14f}, "بازگشت", 26);

    // Windows: purchase confirmation, not enough coins or diamonds, and the message window.
    GameObject& buyWindow = Window(canvasObj, "CarBuyWindow");
    GameObject& buyBox = WindowBox(buyWindow);
    Label(buyBox, "Message", {0.05f, 0.6f}, {0.95f, 0.92f}, "آیا از خرید این خودرو اطمینان دارید؟");
    // What it costs, as the shop shows it: the figure and its coin or diamond.
    Text& buyPrice = Number(buyBox, "Price", {0.3f, 0.38f}, {0.58f, 0.56f}, 32);
    auto& buyCurrency = UiObject(buyBox, "Currency", {0.6f, 0.38f}, {0.7f, 0.56f}).add<Image>();
    buyCurrency.sprite = pics.coin;  // the diamond is swapped in where it is the price
    buyCurrency.preserveAspect = true;
    buyCurrency.raycastTarget = false;
    auto& yes = MakeButton(buyBox, "Yes", {0.55f, 0.08f}, {0.92f, 0.32f}, "بله");
    auto& no = MakeButton(buyBox, "No", {0.08f, 0.08f}, {0.45f, 0.32f}, "خیر");
    GameObject& noCoin = Window(canvasObj, "NoCoinWindow");
    GameObject& noCoinBox = WindowBox(noCoin);
    Label(noCoinBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "سکه کافی ندارید.");
    auto& noCoinClose = MakeButton(noCoinBox, "Close", {0.3f, 0.08f}, {0.7f, 0.32f}, "باشه");
    GameObject& noDiamond = Window(canvasObj, "NoDiamondWindow");
    GameObject& noDiamondBox = WindowBox(noDiamond);
    Label(noDiamondBox, "Message", {0.05f, 0.45f}, {0.95f, 0.92f}, "الماس کافی ندارید.");
    auto& noDiamondClose = MakeButton(noDiamondBox, "Close", {0.3f, 0.08f}, {0.7f, 0.32f}, "باشه");
    GameObject& alarmObj = UiObject(canvasObj, "AlarmWindow", {0, 0}, {1, 1});
    GameObject& alarmWin = Window(alarmObj, "Window");
    GameObject& alarmBox = WindowBox(alarmWin);
    auto& alarmTitle = Label(alarmBox, "Title", {0.05f, 0.74f}, {0.95f, 0.95f}, "", 34);
    auto& alarmText = Label(alarmBox, "text", {0.05f, 0.34f}, {0.95f, 0.74f}, "", 28);
    auto& alarmOk = MakeButton(alarmBox, "ok", {0.3f, 0.06f}, {0.7f, 0.28f}, "باشه");

    // The car-loading panel covers everything while a car loads.
    GameObject& loadingCarsObj =
        Panel(canvasObj, "loadingCars", {0, 0}, {1, 1}, Color(0.03f, 0.03f, 0.05f, 0.9f));
    auto& loadingGroup = loadingCarsObj.add<CanvasGroup>();
    loadingGroup.alpha = 0;
    auto& loadingCars = loadingCarsObj.add<LoadingCarGaragePanel>();
    UiObject(loadingCarsObj, "LoadingLogo", {0.42f, 0.5f}, {0.58f, 0.75f}).add<Image>().sprite =
        pics.noCompany;
    Label(loadingCarsObj, "LoadingCarName", {0.2f, 0.38f}, {0.8f, 0.48f}, "", 44);
    Label(loadingCarsObj, "LoadingCompanyName", {0.2f, 0.3f}, {0.8f, 0.38f}, "", 30);
    GameObject& special = Panel(loadingCarsObj, "SpecialBadge", {0.44f, 0.22f}, {0.56f, 0.29f}, kAccent);
    Label(special, "Label", {0, 0}, {1, 1}, "ویژه", 26);
    special.SetActive(false);

    // The room as the paint and glass reflect it: bright ceiling lights, grey walls, dark floor.
    auto cubemap = Cubemap::Solid(16, {120, 122, 130, 255});
    cubemap->name = "GarageCubemap";
    cubemap->faces[2]->Fill({235, 235, 240, 255});
    cubemap->faces[3]->Fill({40, 40, 44, 255});

    // --- references ---
    // The hub frames the car between its bars and clear of the side panel's width with a
    // finger's breadth beside it (and so of the car's details at the other side), with some air.
    if (auto* cameras = controller.get<CameraManager>()) {
        constexpr float kAir = 0.06f;
        cameras->hubClearTop = 1 - top.get<RectTransform>()->anchorMin.y + kAir;
        cameras->hubClearBottom = under.get<RectTransform>()->anchorMax.y + kAir;
        cameras->hubClearSide = side.get<RectTransform>()->anchorMax.x + 0.05f;
        // In the shop: clear of the price above the buy button and of the arrows.
        cameras->shopPanel = carShop;
        cameras->shopClearTop = cameras->hubClearTop;
        cameras->shopClearBottom = fee.get<RectTransform>()->anchorMax.y + kAir / 3;
        cameras->shopClearSide = nextCar.object().get<RectTransform>()->anchorMax.x + 0.01f;
    }
    shared.garageCubemap = cubemap;
    shared.carSpawner = carSpawner;
    shared.gm = gm;

    gm.shared = shared;
    gm.CarDetails = details;
    gm.CompanyLogo = companyLogo;
    gm.CarName = carName;
    gm.CompanyName = companyName;
    gm.NoCompany = pics.noCompany;
    gm.StartButton = startButton;
    gm.CustomizeButton = customizeButton;
    gm.UpgradeButton = upgradeButton;
    gm.CarShopButton = carShopButton;
    gm.Top_Panel = top;
    gm.Under_Panel = under;
    gm.SidePanel = side;
    gm.sidePanelButton = sideButton;
    gm.SelectGameMode = modes;
    gm.CarShop_Panel = carShop;
    gm.CarBuyWindow = buyWindow;
    gm.CarBuyPrice = buyPrice;
    gm.CarBuyCurrency = buyCurrency;
    gm.CarFeePanel = fee;
    gm.NoCoinWindow = noCoin;
    gm.NoDiamondWindow = noDiamond;
    gm.backButton = back;
    gm.alarmWindow = alarm;
    gm.CameraPanel = cameraPanel;
    gm.NormalButton = normalButton;
    gm.DriftButon = driftButon;
    gm.DriftPlusButton = driftPlusButton;
    gm.dayButton = dayButton;
    gm.nightButton = nightButton;
    gm.noTrafficButton = noTrafficButton;
    gm.trafficButton = trafficButton;
    gm.sunnyButton = sunnyButton;
    gm.cloudyButton = cloudyButton;
    gm.rainyButton = rainyButton;
    gm.snowyButton = snowyButton;
    gm.SC = loader;
    gm.loadingCars = loadingCars;
    gm.Coin_Sprite = pics.coin;
    gm.Diamond_Sprite = pics.diamond;
    gm.carShopCanvas = carShopCanvas;
    gm.carShopDetail = CarListButton();
    gm.BuyCarButton = buyCar;
    gm.NextCarButton = nextCar;
    gm.BackCarButton = backCar;
    gm.testDriveButton = testDrive;
    // The test drive is a rewarded ad's, like the shop window's coin and diamond offers.
    BuildGarageAds(controller, canvasObj, gm);

    coin.ShowCoin = showCoin;
    coin.ShowDiamonds = showDiamonds;

    alarm.Window = alarmWin;
    alarm.Title = alarmTitle;
    alarm.text = alarmText;
    alarm.ok = alarmOk;

    music.Garage_Music = musicSource;
    music.Garage_ui = uiSource;
    music.Spoiler = sounds.spoiler;
    music.Rim = sounds.rim;
    music.Spray = sounds.spray;
    music.Purchase = sounds.purchase;
    music.FailPurchase = sounds.failPurchase;
    music.Click = sounds.click;
    music.StartGame = sounds.startGame;

    shop.shopWindow = shopWindow;
    shop.mainPage = mainPage;
    shop.musicPage = musicPage;
    shop.garageMusic = music;

    BuildCustomizeScreens(controller, canvasObj, side);

    loadingCars.canvasGroup = loadingGroup;
    loadingCars.background = *loadingCarsObj.get<Image>();

    // --- handlers ---
    GameObject* garage = &controller;
    GarageManager* hub = &gm;
    GarageMusic* sound = &music;
    auto click = [sound] { sound->soundPlay("Click"); };
    for (Button* b : {&startButton, &customizeButton, &upgradeButton,   &carShopButton,   &sideButton,
                      &nextCar,     &backCar,         &buyCar,          &backInner,       &shopButton,
                      &no,          &normalButton,    &driftButon,      &driftPlusButton, &dayButton,
                      &nightButton, &trafficButton,   &noTrafficButton, &sunnyButton,     &cloudyButton,
                      &rainyButton, &snowyButton})
        b->onClick.AddListener(click);

    startButton.onClick.AddListener([hub] {
        hub->StartGame();
        hub->OpenSelectPanel();
    });
    // The options close as the start button that opened them closes them; Escape presses it. It
    // sits over the window's corner, clear of the option rows.
    Button& closeModes = MakeButton(modes, "SelectGameModeClose", {0.0f, 1.02f}, {0.08f, 1.16f}, "✕", 26);
    closeModes.onClick.AddListener([start = Ref<Button>(startButton)] {
        if (start) start->onClick.Invoke();
    });
    closeModes.cancel = true;
    // Looked up at the press: the customisation screens join the garage object after the hub.
    customizeButton.onClick.AddListener([garage] {
        if (auto* cm = garage->get<CustomizeManager>()) cm->EnterCustomize();
    });
    upgradeButton.onClick.AddListener([garage] {
        if (auto* um = garage->get<UpgradeManager>()) um->EnterUpgrade();
    });
    carShopButton.onClick.AddListener([hub] { hub->CarShop(); });
    sideButton.onClick.AddListener([hub] { hub->SidePanelButton(); });

    normalButton.onClick.AddListener([hub] { hub->GameMode(0); });
    driftButon.onClick.AddListener([hub] { hub->GameMode(1); });
    driftPlusButton.onClick.AddListener([hub] { hub->GameMode(2); });
    dayButton.onClick.AddListener([hub] { hub->GameTime(0); });
    nightButton.onClick.AddListener([hub] { hub->GameTime(1); });
    trafficButton.onClick.AddListener([hub] { hub->GameTraffic(0); });
    noTrafficButton.onClick.AddListener([hub] { hub->GameTraffic(1); });
    sunnyButton.onClick.AddListener([hub] { hub->GameWeather(0); });
    cloudyButton.onClick.AddListener([hub] { hub->GameWeather(1); });
    rainyButton.onClick.AddListener([hub] { hub->GameWeather(2); });
    snowyButton.onClick.AddListener([hub] { hub->GameWeather(3); });
    singleButton.onClick.AddListener([hub, sound] {
        sound->soundPlay("StartGame");
        hub->SinglePlayer();
    });
    multiButton.onClick.AddListener([hub, sound] {
        sound->soundPlay("StartGame");
        hub->MultiPlayer();
    });

    nextCar.onClick.AddListener([hub] { hub->NextCar(); });
    backCar.onClick.AddListener([hub] { hub->BackCar(); });
    buyCar.onClick.AddListener([hub] { hub->SelectCar(); });
    backInner.onClick.AddListener([hub] { hub->ExitCarShop(); });
    yes.onClick.AddListener([hub, sound] {
        sound->soundPlay("Purchase");
        hub->carBuyIntialize(1);
    });
    no.onClick.AddListener([hub] { hub->carBuyIntialize(0); });
    GameObject* noCoinPtr = &noCoin;
    GameObject* noDiamondPtr = &noDiamond;
    noCoinClose.onClick.AddListener([noCoinPtr] { noCoinPtr->SetActive(false); });
    noDiamondClose.onClick.AddListener([noDiamondPtr] { noDiamondPtr->SetActive(false); });

    ShopManager* shopPtr = &shop;
    shopButton.onClick.AddListener([shopPtr] { shopPtr->ShopVisible(); });
    closeShop.onClick.AddListener([shopPtr] { shopPtr->ShopVisible(); });
    mainTab.onClick.AddListener([shopPtr] { shopPtr->SwitchShopMenu("Main"); });
    musicTab.onClick.AddListener([shopPtr] { shopPtr->SwitchShopMenu("GarageMusic"); });
    leaveTest.onClick.AddListener([shopPtr] { shopPtr->DisableTest(); });
    for (size_t p = 0; p < shop.packs.size(); ++p)
        for (int purchType : {0, 1}) {
            Button* b = (purchType == 0 ? shop.packs[p].coinButton : shop.packs[p].diamondButton).get();
            b->onClick.AddListener([shopPtr, p, purchType] { shopPtr->BuyPack(p, purchType); });
        }
    playMusic.onClick.AddListener([&music] { music.StartMusic(); });
    stopMusic.onClick.AddListener([&music] { music.StopMusic(); });

    BuildGarageCapturePanels(scene, controller);
}

}  // namespace

void RegisterGarageScene() {
    SceneManager::Register("Garage", BuildGarage);
}

}  // namespace kavrel
