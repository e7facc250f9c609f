// Start-up and loading scenes: "GPGScene" -> "FirstScene" -> "LoadGarage" -> "Garage", and the
// loading scenes that lead into the city and the lobby.
#include "content/ShellScenes.hpp"

#include <string>
#include <vector>

#include "content/UiBuild.hpp"
#include "platform/Bundle.hpp"
#include "platform/Scene.hpp"
#include "platform/UI.hpp"
#include "playerdata/SaveManager.hpp"
#include "playerdata/SyncNewData.hpp"
#include "shell/SceneLoad.hpp"
#include "shell/SceneZero.hpp"
#include "shell/ScenesLoader.hpp"
#include "shell/frameRateSetting.hpp"

namespace kavrel {

namespace {

const std::vector<std::string> kTips = {
    "با ارتقای موتور و گیربکس، سرعت نهایی ماشینت بیشتر "
    "می‌شود.",
    "در ماموریت‌های تحویل ماشین مراقب محدودیت سرعت باش.",
    "با دریفت در شهر سکه جمع کن.",
    "رنگ، رینگ و اسپویلر هر ماشین جداگانه ذخیره می‌شود.",
    "بنزین تمام شد؟ در پمپ بنزین توقف کن.",
    "در حالت چندنفره، ظاهر ماشینت را همه بازیکن‌ها می‌بینند.",
};

using build::UiObject;

// A full-screen loading panel with its bar and tip, and the scene's `ScenesLoader`.
ScenesLoader& BuildLoadingScreen(Scene& scene, bool panelShown) {
    GameObject& canvasObj = scene.add("Canvas");
    canvasObj.add<RectTransform>();
    canvasObj.add<Canvas>();

    GameObject& panel = UiObject(canvasObj, "loadingUI", {0, 0}, {1, 1});
    panel.add<Image>().color = Color(0.05f, 0.05f, 0.08f, 1);
    panel.SetActive(panelShown);

    GameObject& bar = UiObject(panel, "loadingProgbar", {0.15f, 0.08f}, {0.85f, 0.12f});
    auto& slider = bar.add<Slider>();
    slider.interactable = false;
    slider.direction = Slider::Direction::RightToLeft;

    GameObject& tip = UiObject(panel, "Helper", {0.1f, 0.15f}, {0.9f, 0.3f});
    auto& tipText = tip.add<RtlText>();
    tipText.fontSize = 28;
    tipText.alignment = TextAnchor::MiddleCenter;

    GameObject& hub = scene.add("ScenesLoader");
    auto& loader = hub.add<ScenesLoader>();
    loader.loadingUI = panel;
    loader.loadingProgbar = slider;
    loader.Helper = tipText;
    loader.Helps = kTips;
    return loader;
}

void BuildLoadingScene(Scene& scene, const std::string& target) {
    ScenesLoader& loader = BuildLoadingScreen(scene, true);
    auto& zero = scene.add("SceneZero").add<SceneZero>();
    zero.S = loader;
    zero.sceneName = target;
}

// A scene later work fills in; it keeps the loading screen so it can lead on.
void BuildStandIn(Scene& scene, const std::string& name) {
    BuildLoadingScreen(scene, false);
    scene.add(name + "Root");
    scene.add("SceneLoad").add<SceneLoad>().object().add("MultiplayerPanel").SetActive(false);
}

}  // namespace

void RegisterShellScenes() {
    SceneManager::Register("GPGScene", [](Scene& scene) {
        // Old keys are converted before anything reads them.
        scene.add("SyncNewData").add<SyncNewData>();
        scene.add("FrameRate").add<frameRateSetting>().Target = 60;
        BuildLoadingScene(scene, "FirstScene");
    });

    SceneManager::Register("FirstScene", [](Scene& scene) {
        GameObject& root = scene.add("SaveManager");
        auto& sm = root.add<SaveManager>();
        GameObject& canvasObj = root.add("Canvas");
        canvasObj.add<RectTransform>();
        canvasObj.add<Canvas>();
        GameObject& icon = UiObject(canvasObj, "loadingIcon", {0.45f, 0.45f}, {0.55f, 0.55f});
        icon.add<Image>();
        icon.SetActive(false);
        auto& text = UiObject(canvasObj, "loadingText", {0.1f, 0.3f}, {0.9f, 0.4f}).add<RtlText>();
        text.alignment = TextAnchor::MiddleCenter;
        text.fontSize = 30;
        sm.loadingIcon = icon;
        sm.loadingText = text;

        // Stays with the save manager through every scene: progress is not reaching the disk.
        GameObject& notice = UiObject(canvasObj, "SaveFailingNotice", {0.1f, 0.9f}, {0.9f, 0.98f});
        notice.add<Image>().color = Color(0.5f, 0.05f, 0.05f, 0.9f);
        auto& noticeText = UiObject(notice, "Text", {0, 0}, {1, 1}).add<RtlText>();
        noticeText.text = "ذخیره اطلاعات روی گوشی ممکن نیست؛ حافظه را بررسی کنید.";
        noticeText.alignment = TextAnchor::MiddleCenter;
        noticeText.fontSize = 24;
        notice.SetActive(false);
        sm.saveFailingNotice = notice;

        // Shown when the launch save fails: try again, play with the local data, or ask support.
        GameObject& errorPanel = UiObject(canvasObj, "ErrorPanel", {0.15f, 0.25f}, {0.85f, 0.75f});
        errorPanel.add<Image>().color = Color(0.08f, 0.08f, 0.1f, 0.95f);
        auto& message = UiObject(errorPanel, "Message", {0.05f, 0.5f}, {0.95f, 0.95f}).add<RtlText>();
        message.text = "ارتباط با سرور برای ذخیره اطلاعات برقرار نشد.";
        message.alignment = TextAnchor::MiddleCenter;
        message.fontSize = 28;
        struct ErrorButton {
            const char* name;
            const char* caption;
            void (SaveManager::*press)();
            float left, right;
        };
        for (const ErrorButton& b :
             {ErrorButton{"TrySync", "تلاش دوباره", &SaveManager::TrySync, 0.68f, 0.95f},
              ErrorButton{"EnterGame", "ورود به بازی", &SaveManager::EnterGame, 0.365f, 0.635f},
              ErrorButton{"TelegramSupport", "پشتیبانی تلگرام", &SaveManager::TelegramSupport, 0.05f,
                          0.32f}}) {
            GameObject& o = UiObject(errorPanel, b.name, {b.left, 0.08f}, {b.right, 0.35f});
            o.add<Image>();
            o.add<Button>().onClick.AddListener([&sm, press = b.press] { (sm.*press)(); });
            auto& caption = UiObject(o, "Text", {0, 0}, {1, 1}).add<RtlText>();
            caption.text = b.caption;
            caption.alignment = TextAnchor::MiddleCenter;
            caption.fontSize = 24;
        }
        errorPanel.SetActive(false);
        sm.ErrorPanel = errorPanel;
    });

    SceneManager::Register("LoadGarage", [](Scene& scene) { BuildLoadingScene(scene, "Garage"); });
    SceneManager::Register("LoadSingle", [](Scene& scene) { BuildLoadingScene(scene, "map0"); });
    SceneManager::Register("LoadMultiplayer", [](Scene& scene) { BuildLoadingScene(scene, "Lobby"); });

    for (const char* name : {"map0", "Lobby", "RoomScene", "MultiPlayer", "Client", "SinglePlayer"}) {
        if (SceneManager::IsRegistered(name)) continue;
        std::string n = name;
        SceneManager::Register(n, [n](Scene& scene) { BuildStandIn(scene, n); });
    }
    AssetBundle::RegisterBundleScene("map1v8", [](Scene& scene) { BuildStandIn(scene, "map1v8"); });
}

}  // namespace kavrel
