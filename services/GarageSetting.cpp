#include "services/GarageSetting.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <thread>

#include "garage/GarageManager.hpp"
#include "garage/GarageMusic.hpp"
#include "garage/SharedData.hpp"
#include "kits/EngineSound.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/http/Http.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

constexpr const char* kGiftPath = "/kavrel/gifts.php";
constexpr std::string_view kMusic0 = "Music0";
constexpr float kGiftTimeout = 10;

const Color kRed{0.95f, 0.25f, 0.22f, 1};
const Color kGreen{0.3f, 0.85f, 0.35f, 1};

// The current choice is the one button of its row that cannot be pressed.
void Mark(int chosen, std::initializer_list<Button*> row) {
    int i = 0;
    for (Button* b : row) {
        if (b) b->interactable = i != chosen;
        ++i;
    }
}

float StoredVolume(std::string_view key) {
    // Written as full when absent, so every later reader sees the same value.
    if (!PlayerStore::HasKey(key)) PlayerStore::SetFloat(key, 1);
    float v = PlayerStore::GetFloat(key, 1);
    if (!std::isfinite(v)) return 1;
    return std::clamp(v, 0.0f, 1.0f);
}

HttpRequest GiftRequest(const std::string& url, HttpFields fields) {
    // The key is in the form: no redirect is followed, and no long answer is read.
    return HttpRequest::PostForm(url, std::move(fields))
        .SetTimeout(kGiftTimeout)
        .SetFollowRedirects(false)
        .SetMaxBodyBytes(kGiftReplyMaxBytes);
}

// The reply's body, or "" for a failed request (logged).
std::string ReplyOf(const HttpRequest& req) {
    if (!req.error().empty()) {
        Log::Warning("WWW Error: " + req.error());
        return {};
    }
    if (req.status() != 200) {
        Log::Warning("WWW Error: the gift service answered " + std::to_string(req.status()));
        return {};
    }
    return req.body();
}

}  // namespace

std::string GiftServiceUrl(std::string& why) {
    // The gift service may live on a host of its own; by default it is the studio service.
    std::string base = Config::Get("gift_service_url", Config::Get("service_url"));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        why = "no service address is configured (gift_service_url or service_url)";
        return {};
    }
    if (!base.starts_with("https://")) {
        why = "the service address must start with https://";
        return {};
    }
    return base + kGiftPath;
}

void GarageSetting::Start() {
    std::string why;
    url = GiftServiceUrl(why);
    deviceId = Device::uniqueIdentifier();
    PlayerStore::SetBool(kMusic0, true);
    usedKeysNumber = std::max(0, PlayerStore::GetInt(Keys::numberKeyUseds, 0));
    useKeys.clear();
    for (int i = 0; i < usedKeysNumber; ++i)
        useKeys.push_back(PlayerStore::GetString(Keys::stringKeyUseds(i)));
    ApplyStored();
    if (gameVersion) gameVersion->text = "Version : " + Application::version();
    if (Error_Window) Error_Window->text.clear();
}

void GarageSetting::ApplyStored() {
    markSteering(PlayerStore::GetInt(Keys::Controller, 0));
    // Without a choice the build's own input device stays (the keyboard on a desktop).
    if (PlayerStore::HasKey(Keys::DeviceController))
        markDevice(PlayerStore::GetInt(Keys::DeviceController, 0));
    int graphic = PlayerStore::GetInt(Keys::Graphic, 0);
    QualitySettings::SetQualityLevel(graphic);
    markGraphic(graphic);
    markGearbox(PlayerStore::GetBool(Keys::GearboxType, false));
    markPedal(PlayerStore::GetBool(Keys::GasPedal, false));

    car_Sound = StoredVolume(Keys::CarSound);
    ui_Sound = StoredVolume(Keys::UiSound);
    if (CarVolumeSlider) CarVolumeSlider->setValueWithoutNotify(car_Sound);
    if (UiVolumeSlider) UiVolumeSlider->setValueWithoutNotify(ui_Sound);
    applyCarVolume(car_Sound);
    if (GM) GM->refreshSound();

    steer_Sensi = PlayerStore::HasKey(Keys::SteerSens) ? PlayerStore::GetFloat(Keys::SteerSens, 1) : 1.0f;
    if (!std::isfinite(steer_Sensi)) steer_Sensi = 1;
    if (steerSensSlider) steerSensSlider->setValueWithoutNotify(steer_Sensi * 2);
    CarControllerSettings::setTiltSensitivity(steer_Sensi);
}

void GarageSetting::markSteering(int id) {
    if (id < 0 || id > 2) return;
    CarControllerSettings::setMobileSteering(id == 0   ? MobileSteering::SteeringWheel
                                             : id == 1 ? MobileSteering::TouchButtons
                                                       : MobileSteering::Tilt);
    Mark(id, {SteeringWheel.get(), ButtonSteer.get(), SensorSteer.get()});
}

void GarageSetting::markDevice(int id) {
    if (id < 0 || id > 2) return;
    CarControllerSettings::setControllerType(id == 0   ? ControllerType::Mobile
                                             : id == 1 ? ControllerType::Keyboard
                                                       : ControllerType::Custom);
    Mark(id, {MobileController.get(), KeyboardController.get(), GamepadController.get()});
}

void GarageSetting::markGraphic(int id) {
    if (id < 0 || id > 2) return;
    Mark(id, {lowGraphic.get(), mediumGraphic.get(), highGraphic.get()});
}

void GarageSetting::markGearbox(bool manual) {
    // The row shows the other choice as the one to press.
    if (autoGear) autoGear->interactable = manual;
    if (manuGear) manuGear->interactable = !manual;
    CarControllerSettings::setAutomaticGear(!manual);
}

void GarageSetting::markPedal(bool button) {
    if (buttonPedal) buttonPedal->interactable = button;
    if (gradlePedal) gradlePedal->interactable = !button;
}

void GarageSetting::applyCarVolume(float v) {
    // Engine sounds already playing (a car on the garage floor) follow at once; cars built later
    // read the stored volume.
    for (EngineSound* sound : FindObjectsOfType<EngineSound>(true)) sound->maxVolume = v;
}

void GarageSetting::Controller(int id) {
    PlayerStore::SetInt(Keys::Controller, id);
    markSteering(id);
}

void GarageSetting::DeviceControllerSet(int deviceControls) {
    PlayerStore::SetInt(Keys::DeviceController, deviceControls);
    markDevice(deviceControls);
}

void GarageSetting::GraphicSet(int graph) {
    PlayerStore::SetInt(Keys::Graphic, graph);
    QualitySettings::SetQualityLevel(graph);
    markGraphic(graph);
}

void GarageSetting::SelectGearboxType(int d) {
    PlayerStore::SetBool(Keys::GearboxType, d != 0);
    markGearbox(d != 0);
}

void GarageSetting::SelectGasPedal(int d) {
    PlayerStore::SetBool(Keys::GasPedal, d != 0);
    markPedal(d != 0);
}

void GarageSetting::change_Car_Sound(float v) {
    if (!std::isfinite(v)) return;
    car_Sound = std::clamp(v, 0.0f, 1.0f);
    PlayerStore::SetFloat(Keys::CarSound, car_Sound);
    PlayerStore::SetFloat(Keys::UiSound, ui_Sound);
    applyCarVolume(car_Sound);
}

void GarageSetting::change_Ui_Sound(float v) {
    if (!std::isfinite(v)) return;
    ui_Sound = std::clamp(v, 0.0f, 1.0f);
    PlayerStore::SetFloat(Keys::CarSound, car_Sound);
    PlayerStore::SetFloat(Keys::UiSound, ui_Sound);
    if (GM) GM->refreshSound();
}

void GarageSetting::Change_Steer_Sensivity(float v) {
    if (!std::isfinite(v)) return;
    steer_Sensi = v * 0.5f;
    PlayerStore::SetFloat(Keys::SteerSens, steer_Sensi);
    CarControllerSettings::setTiltSensitivity(steer_Sensi);
}

void GarageSetting::ActivePanel(bool on) {
    if (SettingPanel) SettingPanel->SetActive(on);
}
void GarageSetting::ActiveAboutPanel(bool on) {
    if (AboutMePanel) AboutMePanel->SetActive(on);
}
void GarageSetting::ActiveExitPanel(bool on) {
    if (ExitPanel) ExitPanel->SetActive(on);
}
void GarageSetting::ActiveFreeKeyPanel(bool on) {
    if (FreeKeysWidow) FreeKeysWidow->SetActive(on);
}

void GarageSetting::ExitGame(int exit) {
    ActiveExitPanel(false);
    if (exit != 0) {
        PlayerStore::Commit();
        Application::Quit();
    }
}

void GarageSetting::social(const char* urlSetting, std::string_view rewardKey) {
    std::string link = Config::Get(urlSetting);
    if (link.empty()) {
        Log::Warning(std::string("No link is configured (") + urlSetting + ")");
        return;
    }
    if (!SystemServices::OpenUrl(link)) return;
    if (!PlayerStore::GetBool(rewardKey, false)) {
        PlayerStore::SetBool(rewardKey, true);
        Coin::AddCoin(kSocialReward);
    }
}

void GarageSetting::InstaGet() {
    social("instagram_url", Keys::InstaGetCoin);
}

void GarageSetting::TelegGet() {
    social("telegram_support_url", Keys::TelegGetCoin);
}

void GarageSetting::MailGet() {
    std::string mail = Config::Get("support_mail");
    if (mail.empty()) {
        Log::Warning("No support mail is configured (support_mail)");
        return;
    }
    SystemServices::OpenUrl("mailto:" + mail);
}

void GarageSetting::playerSound(const std::string& name) {
    if (GM) GM->soundPlay(name);
}

void GarageSetting::ShowErrorWindow(const std::string& text, float seconds, Color color) {
    if (!Error_Window) return;
    Error_Window->text = text;
    Error_Window->color = color;
    Error_Window->object().SetActive(true);
    if (IsRunning(errorHide_)) StopRoutine(errorHide_);
    errorHide_ = StartRoutine([](GarageSetting* self, float s) -> Routine {
        co_await WaitSeconds{s};
        self->HideErrorWindow();
    }(this, seconds));
}

void GarageSetting::HideErrorWindow() {
    if (Error_Window) Error_Window->text.clear();
}

void GarageSetting::SetKeyButton(bool on) {
    if (CheckKeyButton) CheckKeyButton->interactable = on;
}

void GarageSetting::ChekFreeKey() {
    std::string code = KeyInputField ? KeyInputField->text() : std::string();
    // Counted in characters as typed, not bytes.
    std::size_t chars = 0;
    for (unsigned char c : code)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars < 4) {
        ShowErrorWindow(kWrongCode, 3, kRed);
        return;
    }
    if (std::find(useKeys.begin(), useKeys.end(), code) != useKeys.end()) {
        ShowErrorWindow(kUsedCode, 3, kRed);
        return;
    }
    if (!Device::internetReachable()) {
        ShowErrorWindow(kNoInternet, 3, kRed);
        return;
    }
    if (canReq) CheckCode();
}

void GarageSetting::CheckCode() {
    canReq = false;
    Invoke([this] { canReq = true; }, 1);
    ShowErrorWindow(kChecking, 10, Color::white());
    SetKeyButton(false);
    StartRoutine(GetCodes(KeyInputField ? KeyInputField->text() : std::string()));
}

Routine GarageSetting::GetCodes(std::string code) {
    Log::Info("Find Code ...");
    std::string why;
    std::string apiKey = Config::Secret("api_key");
    if (url.empty() || apiKey.empty()) {
        GiftServiceUrl(why);
        Log::Warning("WWW Error: " + (url.empty() ? why : std::string("no API key is configured (api_key)")));
        HideErrorWindow();
        SetKeyButton(true);
        co_return;
    }
    HttpRequest read = GiftRequest(url, {{"apiKey", apiKey}, {"readGift", code}});
    co_await read;
    std::string reply = ReplyOf(read);
    if (reply.empty()) {
        HideErrorWindow();
        SetKeyButton(true);
        co_return;
    }
    if (reply == "0") {
        ShowErrorWindow(kWrongCodeService, 3, kRed);
        SetKeyButton(true);
        co_return;
    }
    auto gift = ParseGiftCode(reply, why);
    if (!gift) {
        // Nothing is paid for a reply we cannot trust.
        Log::Warning("Gift reply refused: " + why);
        HideErrorWindow();
        SetKeyButton(true);
        co_return;
    }
    giftCode = *gift;
    if (giftCode.used != 0 && giftCode.unlimited != 1) {
        ShowErrorWindow(kUsedCode, 3, kRed);
        SetKeyButton(true);
        co_return;
    }
    Pay(giftCode);
    ShowErrorWindow(kReceived, 3, kGreen);
    if (giftCode.unlimited != 0) {
        SetKeyButton(true);
        co_return;
    }
    HttpRequest mark = GiftRequest(url, {{"apiKey", apiKey}, {"setGift", code}, {"setDevice", deviceId}});
    co_await mark;
    std::string marked = ReplyOf(mark);
    if (!marked.empty()) {
        Log::Info(marked);
        Log::Info(marked == "OK" ? "CodeRemoved" : marked);
    }
    SetKeyButton(true);
}

void GarageSetting::Pay(const GiftCode& gift) {
    Log::Info("Get Reward");
    Log::Info(std::to_string(gift.coins) + " is Coins + " + std::to_string(gift.diamonds) + " is Diamonds");
    PlayerStore::SetInt(Keys::numberKeyUseds, usedKeysNumber + 1);
    PlayerStore::SetString(Keys::stringKeyUseds(usedKeysNumber), gift.giftName);
    usedKeysNumber += 1;
    useKeys.push_back(gift.giftName);
    if (gift.diamonds > 0) {
        Coin::AddDiamond(gift.diamonds);
        Log::Info("Diamonds Added " + std::to_string(gift.diamonds));
    }
    if (gift.coins > 0) {
        Coin::AddCoin(gift.coins);
        Log::Info("Coins Added " + std::to_string(gift.coins));
    }
    SharedData* data = SharedData::instance.get();
    int catalogue = data ? static_cast<int>(data->Cars.size()) : 0;
    std::vector<int> cars = GiftCars(gift.carId, catalogue);
    for (int c : cars) {
        PlayerStore::SetInt(Keys::YourCars(c), 1);
        data->Cars[static_cast<std::size_t>(c)].bought = 1;
    }
    if (!cars.empty() && data && data->gm) data->gm->CheckLockCarAgain();
}

void ConnectPhp::Start() {
    deviceId = Device::uniqueIdentifier();
    std::vector<std::pair<std::string, std::string>> fields = formData;
    fields.emplace_back("apiKey", Config::Secret("api_key"));
    fields.emplace_back("setGift", giftName);
    fields.emplace_back("setDevice", deviceId);
    StartRoutine(Send(std::move(fields)));
}

void ConnectPhp::ReadGift() {
    std::vector<std::pair<std::string, std::string>> fields = formData;
    fields.emplace_back("apiKey", Config::Secret("api_key"));
    fields.emplace_back("readGift", giftName);
    StartRoutine(Send(std::move(fields)));
}

Routine ConnectPhp::Send(std::vector<std::pair<std::string, std::string>> fields) {
    std::string why;
    std::string target = url.empty() ? GiftServiceUrl(why) : url;
    if (target.empty() || !target.starts_with("https://")) {
        Log::Warning("WWW Error: " + (why.empty() ? std::string("the gift service must be https") : why));
        co_return;
    }
    HttpRequest req = GiftRequest(target, std::move(fields));
    co_await req;
    formData.clear();
    lastReply = ReplyOf(req);
    Log::Info(lastReply);
}

namespace {

// Steps frames at the wall clock's pace (the service answers in real time) until `done`.
bool StepReal(Engine& e, double seconds, const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(e.config().frameTime));
    while (!done()) {
        if (Clock::now() >= end || e.quitRequested()) return false;
        auto next = Clock::now() + frame;
        e.Step();
        std::this_thread::sleep_until(next);
    }
    return true;
}

}  // namespace

void RegisterServicesCommands() {
    // The gift box as a player uses it: the code typed, the check pressed, then the answer
    // waited for; answers the status line.
    Automation::AddCommand("redeem", [](Engine& e, std::string_view rest) -> std::string {
        auto [code, max] = Automation::SplitLine(rest);
        double limit = 15;
        if (code.empty() ||
            (!max.empty() && (!(std::istringstream(max) >> limit) || limit <= 0 || limit > 600)))
            return "error: redeem CODE [MAX_SECONDS]";
        GarageSetting* gs = FindObjectOfType<GarageSetting>(true);
        if (!gs || !gs->KeyInputField || !gs->CheckKeyButton)
            return "error: no gift box in the loaded scenes";
        if (!gs->CheckKeyButton->interactable) return "error: a check is still running";
        if (!gs->canReq) return "error: a check started less than a second ago";
        gs->KeyInputField->setText(code);
        gs->CheckKeyButton->onClick.Invoke();
        bool done = StepReal(e, limit, [gs] {
            return gs->CheckKeyButton->interactable && gs->Error_Window &&
                   gs->Error_Window->text != GarageSetting::kChecking;
        });
        if (!done) return "error: no answer in time";
        std::string status = gs->Error_Window ? gs->Error_Window->text : std::string();
        return status.empty() ? "no answer" : status;
    });

    Automation::AddCommand("links", [](Engine&, std::string_view) -> std::string {
        std::vector<std::string> links = SystemServices::openedUrls();
        if (links.empty()) return "none";
        std::string out;
        for (const auto& l : links) out += (out.empty() ? "" : " ") + l;
        return out;
    });
}

}  // namespace kavrel
