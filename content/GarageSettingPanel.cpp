#include "content/GarageSettingPanel.hpp"

#include <array>
#include <functional>
#include <string>

#include "content/Widgets.hpp"
#include "garage/GarageCapture.hpp"
#include "garage/GarageMusic.hpp"
#include "platform/ui/UI.hpp"
#include "services/Emailer.hpp"
#include "services/GameUpdate.hpp"
#include "services/GarageSetting.hpp"

namespace kavrel {

using namespace widgets;

namespace {

constexpr int kSize = 18;

struct Row {
    std::array<Button*, 3> buttons{};
};

// A titled row of two or three choices across [x0, x1] at heights [y0, y1].
Row Choices(GameObject& box, const char* title, const char* titleName, float x0, float x1, float y0, float y1,
            std::initializer_list<std::pair<const char*, const char*>> choices) {
    float labelW = (x1 - x0) * 0.28f;
    Label(box, titleName, {x1 - labelW, y0}, {x1, y1}, title, kSize);
    Row row;
    float left = x0, right = x1 - labelW - 0.01f;
    float w = (right - left) / static_cast<float>(choices.size());
    int i = 0;
    for (auto [name, caption] : choices) {
        // Right to left: the first choice stands at the right.
        float bx1 = right - w * static_cast<float>(i), bx0 = bx1 - w + 0.005f;
        row.buttons[static_cast<std::size_t>(i)] =
            &MakeButton(box, name, {bx0, y0}, {bx1, y1}, caption, kSize);
        ++i;
    }
    return row;
}

Slider& TitledSlider(GameObject& box, const char* title, const char* titleName, const char* name, float x0,
                     float x1, float y0, float y1, float lo, float hi) {
    float labelW = (x1 - x0) * 0.28f;
    Label(box, titleName, {x1 - labelW, y0}, {x1, y1}, title, kSize);
    GameObject& o =
        UiObject(box, name, {x0, y0 + (y1 - y0) * 0.25f}, {x1 - labelW - 0.01f, y1 - (y1 - y0) * 0.25f});
    o.add<Image>().color = kPanel;
    auto& s = o.add<Slider>();
    s.setMinValue(lo);
    s.setMaxValue(hi);
    s.direction = Slider::Direction::RightToLeft;
    return s;
}

}  // namespace

GarageSetting& BuildGarageSettingPanel(GameObject& panel, GameObject& controller) {
    auto& gs = controller.add<GarageSetting>();
    GarageSetting* g = &gs;
    GarageMusic* sound = controller.get<GarageMusic>();
    gs.GM = sound;
    auto click = [sound](Button* b, std::function<void()> fn) {
        if (!b) return;
        if (sound) b->onClick.AddListener([sound] { sound->soundPlay("Click"); });
        b->onClick.AddListener(std::move(fn));
    };

    // Right half: the choices and the volumes.
    const float ax0 = 0.51f, ax1 = 0.98f;
    Row steer = Choices(panel, "فرمان", "SteeringTitle", ax0, ax1, 0.68f, 0.79f,
                        {{"SteeringWheel", "فرمان"}, {"ButtonSteer", "دکمه"}, {"SensorSteer", "سنسور"}});
    Row device = Choices(
        panel, "کنترل", "DeviceTitle", ax0, ax1, 0.56f, 0.67f,
        {{"MobileController", "لمسی"}, {"KeyboardController", "کیبورد"}, {"GamepadController", "دسته"}});
    Row graphic = Choices(panel, "گرافیک", "GraphicTitle", ax0, ax1, 0.44f, 0.55f,
                          {{"lowGraphic", "کم"}, {"mediumGraphic", "متوسط"}, {"highGraphic", "زیاد"}});
    Row gear = Choices(panel, "گیربکس", "GearboxTitle", ax0, ax1, 0.32f, 0.43f,
                       {{"autoGear", "اتومات"}, {"manuGear", "دستی"}});
    Row pedal = Choices(panel, "گاز", "PedalTitle", ax0, ax1, 0.20f, 0.31f,
                        {{"buttonPedal", "دکمه"}, {"gradlePedal", "پدال"}});
    for (const Row* r : {&steer, &device, &graphic, &gear, &pedal})
        for (Button* b : r->buttons) ChoiceRow({b});
    gs.CarVolumeSlider =
        TitledSlider(panel, "صدای خودرو", "CarVolumeTitle", "CarVolumeSlider", ax0, ax1, 0.10f, 0.19f, 0, 1);
    gs.UiVolumeSlider =
        TitledSlider(panel, "صدای بازی", "UiVolumeTitle", "UiVolumeSlider", ax0, ax1, 0.01f, 0.10f, 0, 1);

    // Left half: sensitivity, gift codes, links.
    const float bx0 = 0.02f, bx1 = 0.49f;
    gs.steerSensSlider = TitledSlider(panel, "حساسیت فرمان", "SteerSensTitle", "steerSensSlider", bx0, bx1,
                                      0.68f, 0.79f, 0.2f, 4);
    GameObject& keys = UiObject(panel, "FreeKeysWidow", {bx0, 0.36f}, {bx1, 0.67f});
    Label(keys, "Title", {0.55f, 0.66f}, {1, 1}, "کد هدیه", kSize);
    GameObject& field = UiObject(keys, "KeyInputField", {0.3f, 0.36f}, {1, 0.64f});
    field.add<Image>().color = kPanel;
    auto& input = field.add<InputField>();
    input.textComponent = Label(field, "Text", {0.03f, 0}, {0.97f, 1}, "", kSize);
    Button& check = MakeButton(keys, "CheckKeyButton", {0, 0.36f}, {0.28f, 0.64f}, "بررسی", kSize);
    RtlText& status = Label(keys, "Error_Window", {0, 0}, {1, 0.34f}, "", kSize);
    Row social =
        Choices(panel, "ما را دنبال کنید", "SocialTitle", bx0, bx1, 0.22f, 0.34f,
                {{"InstaButton", "اینستاگرام"}, {"TelegramButton", "تلگرام"}, {"MailButton", "ایمیل"}});
    // The support form: a few lines of text and a send button.
    GameObject& support = UiObject(panel, "SupportForm", {bx0, 0.1f}, {bx1, 0.21f});
    GameObject& supportField = UiObject(support, "SupportText", {0.3f, 0}, {1, 1});
    supportField.add<Image>().color = kPanel;
    auto& supportInput = supportField.add<InputField>();
    supportInput.multiLine = true;
    supportInput.textComponent = Label(supportField, "Text", {0.03f, 0}, {0.97f, 1}, "", 14);
    Button& send = MakeButton(support, "SupportSend", {0, 0.1f}, {0.28f, 0.9f}, "ارسال", kSize);
    auto& mailer = controller.add<Emailer>();
    mailer.txtData = supportInput;
    mailer.btnSubmit = send;
    if (sound) send.onClick.AddListener([sound] { sound->soundPlay("Click"); });
    auto& version = Label(panel, "gameVersion", {bx0, 0.01f}, {bx1, 0.09f}, "", 16);
    version.keepLatinDigits = true;

    gs.SteeringWheel = steer.buttons[0];
    gs.ButtonSteer = steer.buttons[1];
    gs.SensorSteer = steer.buttons[2];
    gs.MobileController = device.buttons[0];
    gs.KeyboardController = device.buttons[1];
    gs.GamepadController = device.buttons[2];
    gs.lowGraphic = graphic.buttons[0];
    gs.mediumGraphic = graphic.buttons[1];
    gs.highGraphic = graphic.buttons[2];
    gs.autoGear = gear.buttons[0];
    gs.manuGear = gear.buttons[1];
    gs.buttonPedal = pedal.buttons[0];
    gs.gradlePedal = pedal.buttons[1];
    gs.KeyInputField = input;
    gs.CheckKeyButton = check;
    gs.Error_Window = status;
    gs.FreeKeysWidow = keys;
    gs.SettingPanel = panel;
    gs.gameVersion = version;
    if (auto* capture = controller.get<GarageCapture>()) {
        gs.AboutMePanel = capture->AboutMePanel;
        gs.ExitPanel = capture->ExitPanel;
    }

    for (int i = 0; i < 3; ++i) {
        click(steer.buttons[static_cast<std::size_t>(i)], [g, i] { g->Controller(i); });
        click(device.buttons[static_cast<std::size_t>(i)], [g, i] { g->DeviceControllerSet(i); });
        click(graphic.buttons[static_cast<std::size_t>(i)], [g, i] { g->GraphicSet(i); });
    }
    // Gearbox: 0 automatic, non-zero manual. Accelerator: true the on/off button.
    click(gear.buttons[0], [g] { g->SelectGearboxType(0); });
    click(gear.buttons[1], [g] { g->SelectGearboxType(1); });
    click(pedal.buttons[0], [g] { g->SelectGasPedal(0); });
    click(pedal.buttons[1], [g] { g->SelectGasPedal(1); });
    gs.CarVolumeSlider->onValueChanged.AddListener([g](float v) { g->change_Car_Sound(v); });
    gs.UiVolumeSlider->onValueChanged.AddListener([g](float v) { g->change_Ui_Sound(v); });
    gs.steerSensSlider->onValueChanged.AddListener([g](float v) { g->Change_Steer_Sensivity(v); });
    click(&check, [g] { g->ChekFreeKey(); });
    click(social.buttons[0], [g] { g->InstaGet(); });
    click(social.buttons[1], [g] { g->TelegGet(); });
    click(social.buttons[2], [g] { g->MailGet(); });
    return gs;
}

GameUpdate& BuildGameUpdatePanel(GameObject& canvas, GameObject& controller) {
    auto& update = controller.add<GameUpdate>();
    GameObject& window = Window(canvas, "UpdatePanel");
    GameObject& box = WindowBox(window);
    // The box's first two children are the notes and the dismiss button, in that order.
    auto& notes = Label(box, "ChangeLogs", {0.05f, 0.36f}, {0.95f, 0.78f}, "", 24);
    notes.raycastTarget = false;
    Button& later = MakeButton(box, "UpdateLater", {0.08f, 0.08f}, {0.45f, 0.3f}, "بعدا", 24);
    later.cancel = true;
    Button& go = MakeButton(box, "UpdateButton", {0.55f, 0.08f}, {0.92f, 0.3f}, "بروزرسانی", 24);
    Label(box, "Title", {0.05f, 0.8f}, {0.95f, 0.97f}, "نسخه جدید", 30);
    update.updatePanel = window;
    GameUpdate* u = &update;
    later.onClick.AddListener([u] { u->Dismiss(); });
    go.onClick.AddListener([u] { u->OpenMarket(); });
    return update;
}

}  // namespace kavrel
