#include "content/GarageCapturePanels.hpp"

#include <functional>
#include <string>
#include <string_view>

#include "content/GarageSettingPanel.hpp"
#include "content/Widgets.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/GarageCapture.hpp"
#include "garage/GarageManager.hpp"
#include "garage/GarageMusic.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/ui/UI.hpp"
#include "services/GarageSetting.hpp"

namespace kavrel {

using namespace widgets;

namespace {

// Logs a missing object and returns null, leaving the caller to decide whether it can go on.
// Several of the panels looked up are already inactive, so the search has to reach inactive
// objects too.
GameObject* Find(Scene& scene, const char* name) {
    GameObject* o = scene.findDeep(name);
    if (!o) Log::Error(std::string("Garage scene has no ") + name + " for the photo mode");
    return o;
}

// "Name" anywhere in the scene, or "Name/Child/..." below it.
Button* ButtonAt(Scene& scene, std::string_view path) {
    // For "backButton/Button" the slash is at 10, so "backButton" is sought in the scene and
    // "Button" below it. Without a slash the whole path is the scene name. The prefix matters
    // because names such as "Close" occur in more than one window. A missing object or button
    // gives null without a log entry.
    size_t slash = path.find('/');
    GameObject* o = scene.findDeep(path.substr(0, slash));
    if (o && slash != std::string_view::npos) o = o->find(path.substr(slash + 1));
    return o ? o->get<Button>() : nullptr;
}

// A way out of a window: its name, under `box`, pressed by Escape too.
Button& CloseButton(GameObject& box, std::string name, std::string caption, Vector2 min, Vector2 max) {
    Button& b = MakeButton(box, std::move(name), min, max, std::move(caption), 30);
    b.cancel = true;
    return b;
}

}  // namespace

void BuildGarageCapturePanels(Scene& scene, GameObject& controller) {
    GameObject* canvasObj = Find(scene, "Canvas");
    GameObject* settings = Find(scene, "SettingPanel");
    GameObject* about = Find(scene, "AboutMePanel");
    GameObject* exitPanel = Find(scene, "ExitPanel");
    GameObject* cameraPanel = Find(scene, "CameraPanel");
    GameObject* logo = Find(scene, "Logo");
    GameObject* center = Find(scene, "Center");
    GameObject* customCenter = Find(scene, "CustomCenter");
    if (!canvasObj || !settings || !about || !exitPanel || !cameraPanel || !logo) return;

    auto& capture = controller.add<GarageCapture>();

    // The settings panel.
    Label(*settings, "Title", {0.05f, 0.82f}, {0.95f, 0.97f}, "تنظیمات", 36);
    Button& settingClose = CloseButton(*settings, "SettingClose", "✕", {0.02f, 0.85f}, {0.1f, 0.97f});

    // About: the game and its version.
    Label(*about, "Title", {0.05f, 0.82f}, {0.95f, 0.97f}, "درباره ما", 36);
    Label(*about, "GameName", {0.05f, 0.66f}, {0.95f, 0.8f}, "کاورل", 48);
    // What the game is and where to find help, so the window says something to a new player.
    Label(*about, "Description", {0.05f, 0.36f}, {0.95f, 0.64f},
          "ماشینت را از نمایشگاه بخر، رنگ و رینگ و ارتقایش را انتخاب کن، در شهر ماموریت "
          "انجام بده و مسابقه بده، و با دوستانت در یک اتاق بازی کن.",
          26);
    Label(*about, "Help", {0.05f, 0.22f}, {0.95f, 0.34f}, "پشتیبانی و کدهای هدیه: بخش تنظیمات", 24);
    Label(*about, "Version", {0.05f, 0.08f}, {0.95f, 0.2f}, "نسخه " + Application::version(), 24)
        .keepLatinDigits = true;
    Button& aboutClose = CloseButton(*about, "AboutMeClose", "✕", {0.02f, 0.85f}, {0.1f, 0.97f});

    // Exit asks first.
    Label(*exitPanel, "Message", {0.05f, 0.45f}, {0.95f, 0.85f},
          "آیا می‌خواهید از بازی خارج شوید؟", 32);
    Button& exitYes = MakeButton(*exitPanel, "ExitYes", {0.55f, 0.1f}, {0.9f, 0.3f}, "بله");
    Button& exitNo = CloseButton(*exitPanel, "ExitNo", "خیر", {0.1f, 0.1f}, {0.45f, 0.3f});

    // The picture's logo: the game's name in a corner of the frame.
    Label(*logo, "Title", {0, 0}, {1, 1}, "کاورل", 40);

    // The notice after a capture, above everything, letting touches through.
    GameObject& toast = Panel(*canvasObj, "Toast", {0.3f, 0.2f}, {0.7f, 0.28f}, kWindow);
    toast.get<Image>()->raycastTarget = false;
    auto& toastText = Label(toast, "Text", {0.03f, 0}, {0.97f, 1}, "", 28);
    toast.SetActive(false);

    // The hub's other ways out, so Escape backs out of them too.
    for (const char* path : {"CloseShop", "backButton/Button", "NoCoinWindow/Close", "NoDiamondWindow/Close",
                             "CarBuyWindow/No", "AlarmWindow/ok"})
        if (Button* b = ButtonAt(scene, path)) b->cancel = true;

    BuildGarageSettingPanel(*settings, controller);
    // The keys and buttons of every action: a window of their own over the settings (built
    // after their rows, so it is drawn over them), which would not fit beside them.
    Button& bindingsOpen =
        MakeButton(*settings, "InputBindingsButton", {0.12f, 0.85f}, {0.3f, 0.97f}, "کلیدها", 24);
    GameObject& bindings = Panel(*settings, "InputBindings", {0, 0}, {1, 1}, kWindow);
    Label(bindings, "Title", {0.15f, 0.86f}, {0.95f, 0.98f}, "کلیدها", 32);
    InputBindingPanel(UiObject(bindings, "Rows", {0.03f, 0.03f}, {0.97f, 0.84f}));
    Button& bindingsClose = CloseButton(bindings, "InputBindingsClose", "✕", {0.02f, 0.86f}, {0.1f, 0.98f});
    bindings.SetActive(false);
    BuildGameUpdatePanel(*canvasObj, controller);
    RegisterServicesCommands();

    // --- references ---
    auto* gm = controller.get<GarageManager>();
    capture.garageManager = gm;
    capture.cameraManager = controller.get<CameraManager>();
    capture.CameraPanel = *cameraPanel;
    capture.SettingPanel = *settings;
    capture.AboutMePanel = *about;
    capture.ExitPanel = *exitPanel;
    capture.Logo = *logo;
    capture.Toast = toast;
    capture.ToastText = toastText;
    if (gm && gm->CarDetails)
        if (GameObject* cube = gm->CarDetails->childAt(0)) capture.CubeDetail = *cube;
    if (center) capture.Center = center->get<CenterGarage>();
    if (customCenter) capture.CustomCenter = *customCenter;
    capture.CameraButton = ButtonAt(scene, "CameraButton");
    capture.SettingButton = ButtonAt(scene, "SettingButton");
    capture.AboutMeButton = ButtonAt(scene, "AboutMeButton");
    capture.ExitButton = ButtonAt(scene, "ExitButton");

    // --- handlers ---
    GarageCapture* c = &capture;
    GarageMusic* sound = controller.get<GarageMusic>();
    auto bind = [sound](Button* b, std::function<void()> fn) {
        if (!b) return;
        b->interactable = true;
        if (sound) b->onClick.AddListener([sound] { sound->soundPlay("Click"); });
        b->onClick.AddListener(std::move(fn));
    };
    bind(capture.CameraButton.get(), [c] { c->CameraBut(); });
    bind(capture.SettingButton.get(), [c] { c->SettingBut(); });
    bind(capture.AboutMeButton.get(), [c] { c->AboutmeBut(); });
    bind(capture.ExitButton.get(), [c] { c->ExitBut(); });
    bind(ButtonAt(scene, "CaptureButton"), [c] { c->Capture(); });
    bind(&settingClose, [c] { c->SettingBut(); });
    bind(&bindingsOpen, [&bindings] { bindings.SetActive(true); });
    bind(&bindingsClose, [&bindings] { bindings.SetActive(false); });
    bind(&aboutClose, [c] { c->AboutmeBut(); });
    bind(&exitNo, [c] { c->ExitBut(); });
    bind(&exitYes, [c] { c->ExitGame(); });
}

}  // namespace kavrel
