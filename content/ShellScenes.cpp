// Start-up and loading scenes: "GPGScene" -> "FirstScene" -> "LoadGarage" -> "Garage", and the
// loading scenes that lead into the city and the lobby.
#include "content/ShellScenes.hpp"

#include <string>

#include "content/AdScenes.hpp"
#include "content/Widgets.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/SaveManager.hpp"
#include "playerdata/SyncNewData.hpp"
#include "services/OnScreenHelpers.hpp"
#include "services/PushInitializer.hpp"
#include "shell/SceneLoad.hpp"
#include "shell/SceneZero.hpp"
#include "shell/ScenesLoader.hpp"
#include "shell/frameRateSetting.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// The loading screen's ScenesLoader does the switching; SceneZero is given that loader and the
// name of the scene to ask for. Both fields are filled in after the component is added, so they
// hold nothing useful while it is being added. GPGScene, for example, passes "FirstScene" as the
// target.
void BuildLoadingScene(Scene& scene, const std::string& target) {
    ScenesLoader& loader = LoadingScreen(scene, "Canvas", true);
    auto& zero = scene.add("SceneZero").add<SceneZero>();
    zero.S = loader;
    zero.sceneName = target;
}

// A scene later work fills in; it keeps the loading screen so it can lead on.
void BuildStandIn(Scene& scene, const std::string& name) {
    // Unlike in BuildLoadingScene, the flag is false here and no SceneZero is added, so nothing in
    // this builder names a next scene.
    LoadingScreen(scene, "Canvas", false);
    scene.add(name + "Root");
    scene.add("SceneLoad").add<SceneLoad>().object().add("MultiplayerPanel").SetActive(false);
}

}  // namespace

void RegisterShellScenes() {
    SceneManager::Register("GPGScene", [](Scene& scene) {
        // Old keys are converted before anything reads them.
        scene.add("SyncNewData").add<SyncNewData>();
        scene.add("FrameRate").add<frameRateSetting>().Target = 60;
        // The on-screen log collects from the first scene on.
        RegisterLogCommand();
        RegisterPushCommand();
        PushInitializer::StartFromSettings();
        BuildAdStart(scene);
        BuildLoadingScene(scene, "FirstScene");
    });

    SceneManager::Register("FirstScene", [](Scene& scene) {
        GameObject& root = scene.add("SaveManager");
        auto& sm = root.add<SaveManager>();
        GameObject& canvasObj = ScreenCanvas(root, "Canvas");
        GameObject& icon = UiObject(canvasObj, "loadingIcon", {0.45f, 0.45f}, {0.55f, 0.55f});
        icon.add<Image>();
        icon.SetActive(false);
        auto& text = Label(canvasObj, "loadingText", {0.1f, 0.3f}, {0.9f, 0.4f}, "", 30);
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

        // Stays likewise until the cloud's copy is back or the player has read it.
        GameObject& damaged = UiObject(canvasObj, "StoreDamagedNotice", {0.1f, 0.78f}, {0.9f, 0.88f});
        damaged.add<Image>().color = Color(0.5f, 0.3f, 0.05f, 0.9f);
        auto& damagedText = UiObject(damaged, "Text", {0.12f, 0}, {1, 1}).add<RtlText>();
        damagedText.text =
            "اطلاعات ذخیره‌شده روی گوشی خراب بود "
            "و بازی از نو شروع شد؛ "
            "با اتصال به اینترنت، "
            "پیشرفت شما از ذخیره ابری برمی‌گردد.";
        damagedText.alignment = TextAnchor::MiddleCenter;
        damagedText.fontSize = 20;
        MakeButton(damaged, "OkButton", {0.01f, 0.15f}, {0.11f, 0.85f}, "باشه", 20, "Text")
            .onClick.AddListener([&damaged] { damaged.SetActive(false); });
        damaged.SetActive(false);
        sm.storeDamagedNotice = damaged;

        // Shown when the launch save fails: try again, play with the local data, or ask support.
        GameObject& errorPanel =
            Panel(canvasObj, "ErrorPanel", {0.15f, 0.25f}, {0.85f, 0.75f}, Color(0.08f, 0.08f, 0.1f, 0.95f));
        Label(errorPanel, "Message", {0.05f, 0.5f}, {0.95f, 0.95f},
              "ارتباط با سرور برای ذخیره اطلاعات برقرار نشد.", 28);
        struct ErrorButton {
            const char* name;
            const char* caption;
            void (SaveManager::*press)();
            float left, right;
        };
        for (const ErrorButton& b :
             {ErrorButton{"TrySync", "تلاش دوباره", &SaveManager::TrySync, 0.68f, 0.95f},
              ErrorButton{"EnterGame", "ورود به بازی", &SaveManager::EnterGame, 0.365f, 0.635f},
              ErrorButton{"TelegramSupport", "پشتیبانی تلگرام", &SaveManager::TelegramSupport, 0.05f, 0.32f}})
            MakeButton(errorPanel, b.name, {b.left, 0.08f}, {b.right, 0.35f}, b.caption, 24, "Text")
                .onClick.AddListener([&sm, press = b.press] { (sm.*press)(); });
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
}

}  // namespace kavrel
