#pragma once
// The garage's settings panel: the player's control, display and sound choices (kept in the
// player store and applied to the car controller, the engine's quality level and the sounds when
// the garage opens and at every change), the gift codes, the social pages with their one-time
// reward, and the about and exit dialogs.
//
// Gift codes go to the studio service ("gift_service_url", by default "service_url", +
// "/kavrel/gifts.php", the key "api_key"),
// over HTTPS only and without following redirects: the key travels in the form. Links
// ("instagram_url", "telegram_support_url", "support_mail") open in the desktop's browser.
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"
#include "services/GiftCode.hpp"

namespace kavrel {

class GarageMusic;

class GarageSetting : public Component {
  public:
    int usedKeysNumber = 0;
    std::vector<std::string> useKeys;
    GiftCode giftCode;
    std::string url;
    std::string deviceId;
    bool canReq = true;

    Ref<InputField> KeyInputField;
    Ref<Button> CheckKeyButton;
    Ref<Text> Error_Window;
    Ref<GameObject> FreeKeysWidow;
    Ref<Button> SteeringWheel, ButtonSteer, SensorSteer;
    Ref<Button> MobileController, KeyboardController, GamepadController;
    Ref<Button> lowGraphic, mediumGraphic, highGraphic;
    Ref<Button> autoGear, manuGear;
    Ref<Button> buttonPedal, gradlePedal;
    Ref<Slider> CarVolumeSlider, UiVolumeSlider, steerSensSlider;
    float car_Sound = 1, ui_Sound = 1, steer_Sensi = 1;
    Ref<GameObject> SettingPanel, AboutMePanel, ExitPanel;
    Ref<Text> gameVersion;
    Ref<GarageMusic> GM;

    void Start() override;

    void Controller(int id);
    void DeviceControllerSet(int deviceControls);
    void GraphicSet(int graph);
    void SelectGearboxType(int d);
    void SelectGasPedal(int d);
    void change_Car_Sound(float v);
    void change_Ui_Sound(float v);
    void Change_Steer_Sensivity(float v);
    void ActivePanel(bool on);
    void ActiveAboutPanel(bool on);
    void ActiveExitPanel(bool on);
    void ActiveFreeKeyPanel(bool on);
    void ExitGame(int exit);
    void InstaGet();
    void TelegGet();
    void MailGet();
    void ChekFreeKey();
    void playerSound(const std::string& name);
    void ShowErrorWindow(const std::string& text, float seconds, Color color = Color::white());
    void HideErrorWindow();

    // Every stored choice applied again (the garage opening; also the panel's start).
    void ApplyStored();

    // Texts of the status line.
    static constexpr const char* kWrongCode = "کد اشتباه می باشد";
    static constexpr const char* kWrongCodeService = "کد اشتباه میباشد";
    static constexpr const char* kUsedCode = "این کد قبلا استفاده شده";
    static constexpr const char* kNoInternet = "مشکل در اتصال به اینترنت";
    static constexpr const char* kChecking = "در حال بررسی کد ...";
    static constexpr const char* kReceived = "هدایا دریافت شد .";
    static constexpr int kSocialReward = 100;

  private:
    void CheckCode();
    Routine GetCodes(std::string code);
    void Pay(const GiftCode& gift);
    void SetKeyButton(bool on);
    void markSteering(int id);
    void markDevice(int id);
    void markGraphic(int id);
    void markGearbox(bool manual);
    void markPedal(bool button);
    void applyCarVolume(float v);
    void social(const char* urlSetting, std::string_view rewardKey);

    RoutineHandle errorHide_;
};

// The gift service's address from the settings, "" (and `why`) when it is not an https one.
std::string GiftServiceUrl(std::string& why);

// A stand-alone sender for the gift service: marks `giftName` used when it starts, or reads it.
class ConnectPhp : public Component {
  public:
    std::string url;
    std::string giftName;
    std::string deviceId;
    std::vector<std::pair<std::string, std::string>> formData;  // sent before the request's fields
    std::string lastReply;                                      // for the console and tests

    void Start() override;
    void ReadGift();

  private:
    Routine Send(std::vector<std::pair<std::string, std::string>> fields);
};

// `gift CODE` on the console: types the code into the shown panel and presses its check button;
// `links` answers the links the game opened, one per line in order, "none" before the first.
void RegisterServicesCommands();

}  // namespace kavrel
