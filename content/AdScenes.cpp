#include "content/AdScenes.hpp"

#include "ads/AdBillboards.hpp"
#include "ads/AdStart.hpp"
#include "ads/GarageAds.hpp"
#include "ads/InGameAds.hpp"
#include "city/BenzinManager.hpp"
#include "city/CityMap.hpp"
#include "content/Widgets.hpp"
#include "garage/GarageManager.hpp"
#include "music/MusicsPlayer.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

using namespace widgets;

namespace {

Button& Bind(Button& b, std::function<void()> fn) {
    b.onClick.AddListener(std::move(fn));
    return b;
}

GameObject* Box(GameObject& canvas, const char* window) {
    GameObject* w = canvas.findDeep(window);
    return w ? w->findChild("Box") : nullptr;
}

// A message window saying what a watched ad paid, closed by its button.
GameObject& RewardPanel(GameObject& parent, const char* name, const char* text) {
    GameObject& w = Window(parent, name);
    GameObject& box = WindowBox(w);
    Label(box, "Message", {0.05f, 0.45f}, {0.95f, 0.9f}, text, 28);
    Bind(MakeButton(box, "Close", {0.3f, 0.08f}, {0.7f, 0.35f}, "باشه", 28), [&w] { w.SetActive(false); });
    return w;
}

// Child 0 the headline, child 1 the action button with its label as child 0.
GameObject& NativePanel(GameObject& parent, const char* name, Vector2 a, Vector2 b) {
    GameObject& panel = Panel(parent, name, a, b, kPanel);
    Label(panel, "Headline", {0.03f, 0.45f}, {0.97f, 0.97f}, "", 22);
    MakeButton(panel, "Action", {0.2f, 0.05f}, {0.8f, 0.42f}, "", 22);
    panel.SetActive(false);
    return panel;
}

}  // namespace

void BuildAdStart(Scene& scene) {
    RegisterAdCommands();
    GameObject& root = scene.add("AdStart");
    auto& start = root.add<AdStart>();
    GameObject& canvas = ScreenCanvas(root, "AdCanvas", 100);
    GameObject& panel = Panel(canvas, "AdPanel", {0, 0}, {1, 1}, Color(0.02f, 0.02f, 0.04f, 0.97f));
    auto& ad = root.add<AdPanel>();
    ad.Panel = panel;
    ad.AdImage = UiObject(panel, "AdImage", {0.15f, 0.3f}, {0.85f, 0.88f}).add<Image>();
    ad.AdImage->preserveAspect = true;
    ad.AdHeadline = Label(panel, "AdHeadline", {0.1f, 0.18f}, {0.9f, 0.29f}, "", 32);
    ad.AdAction =
        Bind(MakeButton(panel, "AdAction", {0.35f, 0.04f}, {0.65f, 0.16f}, "", 28), [&ad] { ad.Action(); });
    ad.AdCountdown = Number(panel, "AdCountdown", {0.88f, 0.9f}, {0.98f, 0.98f}, 30);
    Button& close =
        Bind(MakeButton(panel, "AdClose", {0.02f, 0.9f}, {0.09f, 0.98f}, "✕", 30), [&ad] { ad.Close(); });
    close.cancel = true;
    ad.AdClose = close;
    panel.SetActive(false);
    start.panel = ad;
}

void BuildGarageAds(GameObject& controller, GameObject& canvas, GarageManager& garage) {
    auto& ads = controller.add<GarageAds>();
    ads.garage = garage;
    // The coin and diamond offers on the shop window's main page: the page's own buttons when it
    // has them, else ours at its foot.
    if (GameObject* page = canvas.findDeep("MainPage")) {
        auto offer = [&](const char* name, Vector2 min, Vector2 max, const char* caption, int id) -> Button& {
            GameObject* o = page->findChild(name);
            Button& b =
                o && o->get<Button>() ? *o->get<Button>() : MakeButton(*page, name, min, max, caption, 24);
            return Bind(b, [&ads, id] { ads.ShowAdReward(id); });
        };
        ads.coinAdButton = offer("coinAdButton", {0.52f, 0.02f}, {0.97f, 0.16f}, "۱۰۰ سکه با دیدن تبلیغ", 0);
        ads.diamondAdButton =
            offer("diamondAdButton", {0.03f, 0.02f}, {0.48f, 0.16f}, "۱ الماس با دیدن تبلیغ", 1);
    }
    // The car shop's test drive is the rewarded one.
    if (garage.testDriveButton)
        if (auto* b = garage.testDriveButton->get<Button>()) {
            b->onClick.RemoveAllListeners();
            ads.testDriveButton = Bind(*b, [&ads] { ads.ShowAdReward(2); });
        }
    ads.interstitialBut =
        Bind(MakeButton(canvas, "interstitialBut", {0.01f, 0.64f}, {0.1f, 0.73f}, "تبلیغ", 22),
             [&ads] { ads.ShowInterstitial(); });
    ads.interstitialBut->object().SetActive(false);
    ads.nativeObject = NativePanel(canvas, "nativeObject", {0.78f, 0.16f}, {0.99f, 0.34f});
    // The way into the showroom and its own tuning screen.
    // Under the hub's top buttons, so it goes with them when another screen opens.
    GameObject* top = canvas.findDeep("TopButtons");
    Bind(top ? MakeButton(*top, "ShowroomButton", {0, -1.6f}, {0.165f, -0.3f}, "تیونینگ", 20)
             : MakeButton(canvas, "ShowroomButton", {0.01f, 0.66f}, {0.1f, 0.75f}, "تیونینگ", 20),
         [] { SceneManager::LoadScene("Showroom"); });
    ads.coinGetRewardPanel = RewardPanel(canvas, "coinGetRewardPanel", "۱۰۰ سکه دریافت شد");
    ads.diamondGetRewardPanel = RewardPanel(canvas, "diamondGetRewardPanel", "۱ الماس دریافت شد");
}

void BuildInGameAds(Scene& scene, GameObject& controller, GameObject& canvas) {
    auto& ads = controller.add<InGameAds>();
    if (GameObject* box = Box(canvas, "FuelWindow"))
        ads.benzinAdBtn =
            Bind(MakeButton(*box, "benzinAdBtn", {0.05f, 0.84f}, {0.5f, 0.98f}, "۱ لیتر با تبلیغ", 22),
                 [&ads] { ads.ShowAdReward(0); });
    if (GameObject* box = Box(canvas, "PenoBuyWindow"))
        ads.penuAdBtn =
            Bind(MakeButton(*box, "penuAdBtn", {0.05f, 0.36f}, {0.95f, 0.49f}, "شارژ با دیدن تبلیغ", 22),
                 [&ads] { ads.ShowAdReward(1); });
    if (auto* fuel = controller.get<BenzinManager>()) fuel->offerFuelAd = [&ads] { ads.ShowAdReward(0); };
    for (const char* name : {"ParkingAdBonus", "CarShopAdBonus", "BarAdBonus"})
        if (GameObject* o = canvas.findDeep(name))
            if (auto* b = o->get<Button>())
                ads.levelRewardBtns.push_back(Bind(*b, [&ads] { ads.ShowAddGift(); }));
    ads.benzinGetRewardPanel = RewardPanel(canvas, "benzinGetRewardPanel", "۱ لیتر بنزین دریافت شد");
    ads.penumaticGetRewardPanel = RewardPanel(canvas, "penumaticGetRewardPanel", "کمک فنر شارژ شد");
    ads.endLevelBouncePanel = RewardPanel(canvas, "endLevelBouncePanel", "۲ الماس دریافت شد");

    // The billboards: each its own picture material, an info panel, and a volume before it.
    auto& boards = controller.add<AdBillboards>();
    boards.defaultTexture = std::make_shared<Texture>(4, 4, Color32{242, 204, 51, 255});
    GameObject* root = scene.findDeep(mapnames::kBillboards);
    for (int k = 1; k <= 3; ++k) {
        std::string suffix = std::to_string(k);
        GameObject& info =
            NativePanel(canvas, ("ad" + suffix + "Object").c_str(), {0.3f, 0.62f}, {0.7f, 0.8f});
        auto material = std::make_shared<Material>("Unlit", "BillboardAd" + suffix);
        material->setMainTexture(boards.defaultTexture);
        // The board's road side shows its box's far face, whose texture runs right to left.
        material->SetTextureScale("_MainTex", {-1, 1});
        material->SetTextureOffset("_MainTex", {1, 0});
        (k == 1 ? boards.ad1Object : k == 2 ? boards.ad2Object : boards.ad3Object) = info;
        (k == 1 ? boards.ad1Material : k == 2 ? boards.ad2Material : boards.ad3Material) = material;
        GameObject* board = root ? root->childAt(static_cast<size_t>(k - 1)) : nullptr;
        if (!board) continue;
        boards.billboardObjects[static_cast<size_t>(k - 1)] = *board;
        GameObject& zone = board->add("BillboardTrigger");
        zone.transform().setLocalPosition({0, 2, 8});
        auto& volume = zone.add<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {16, 6, 14};
        auto& trigger = zone.add<BillboardTrigger>();
        trigger.billboards = boards;
        trigger.billId = k;
    }
}

void BuildMusicPlayer(GameObject& controller, GameObject& canvas, GameObject& hud) {
    auto& player = controller.add<MusicsPlayer>();
    player.locations = MusicsPlayer::DefaultLocations();
    GameObject& window = Panel(canvas, "MusicPlayerWindow", {0.3f, 0.02f}, {0.7f, 0.2f}, kWindow);
    player.MusicPlayerWindow = window;
    player.TrackNameText = Label(window, "TrackNameText", {0.45f, 0.62f}, {0.97f, 0.96f}, "", 22);
    auto& light = UiObject(window, "TurnOn_Image", {0.03f, 0.7f}, {0.07f, 0.92f}).add<Image>();
    light.color = Color(0.25f, 0.25f, 0.25f, 1);
    player.TurnOn_Image = light;
    struct Key {
        const char* name;
        const char* caption;
        void (MusicsPlayer::*press)();
    };
    // Right to left, as the screen reads.
    const Key keys[] = {
        {"TurnButton", "روشن", &MusicsPlayer::Turn},  {"Backward_Button", "قبلی", &MusicsPlayer::Backward},
        {"Play_Button", "پخش", &MusicsPlayer::Play},  {"Pause_Button", "مکث", &MusicsPlayer::Pause},
        {"Stop_Button", "توقف", &MusicsPlayer::Stop}, {"Forward_Button", "بعدی", &MusicsPlayer::Forward}};
    float x = 0.86f;
    Ref<Button>* fields[] = {&player.TurnButton,   &player.Backward_Button, &player.Play_Button,
                             &player.Pause_Button, &player.Stop_Button,     &player.Forward_Button};
    for (size_t i = 0; i < 6; ++i) {
        *fields[i] =
            Bind(MakeButton(window, keys[i].name, {x, 0.05f}, {x + 0.12f, 0.55f}, keys[i].caption, 20),
                 [&player, p = keys[i].press] { (player.*p)(); });
        x -= 0.14f;
    }
    for (Ref<Button>* b : {&player.Play_Button, &player.Pause_Button, &player.Stop_Button})
        (*b)->interactable = false;
    // Thin and clear of the buttons: the knob is as tall as the bar and stands out past its ends.
    auto& volume = UiObject(window, "MusicVolume", {0.02f, 0.22f}, {0.12f, 0.38f}).add<Slider>();
    volume.setMinValue(0);
    volume.setMaxValue(1);
    volume.setValue(1);
    volume.onValueChanged.AddListener([&player](float v) { player.VolumeChanger(v); });
    GameObject& loading =
        Label(window, "MusicLoadingText", {0.1f, 0.62f}, {0.43f, 0.96f}, "در حال بارگذاری...", 18).object();
    loading.SetActive(false);
    player.MusicLoadingText = loading;
    window.SetActive(false);
    Bind(MakeButton(hud, "MusicButton", {0.02f, 0.64f}, {0.1f, 0.74f}, "♫", 30),
         [&player, w = Ref<GameObject>(window)] { player.EnablingMusicPlayer(!(w && w->activeSelf())); });
}

}  // namespace kavrel
