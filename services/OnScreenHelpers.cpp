#include "services/OnScreenHelpers.hpp"

#include <map>

#include "platform/automation/Automation.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

Ref<MyLog> g_log;

}  // namespace

void CustomExpectionGameService::GetError(const std::string& eror) {
    if (errorPanel) errorPanel->SetActive(true);
    if (errorText) errorText->text = GetPersianError(eror);
    if (IsRunning(hide_)) StopRoutine(hide_);
    hide_ = StartRoutine([](CustomExpectionGameService* self) -> Routine {
        co_await WaitSeconds{3};
        self->EndErrorText();
    }(this));
}

std::string CustomExpectionGameService::GetPersianError(const std::string& error) {
    static const std::map<std::string, std::string> kMessages = {
        {"Network Unreachable", "اینترنت متصل نیست دوباره تلاش کنید."},
        {"You Must Configuration First", "دوباره تلاش کنید."},
        {"Email Cant Be EmptyOrNull", "ایمیل را صحیح وارد کنید."},
        {"Password Cant Be EmptyOrNull", "پسورد طولانی تر وارد کنید."},
        {"NickName Cant Be EmptyOrNull", "نام را صحیح وارد نمایید."},
        {"user_notfound", "ایمیل اشتباه است."},
        {"wrong_password", "رمز اشتباه است."},
        {"LimitDevices", "محدودیت 2 دستگاه"},
        {"plan_limit", "مشکل فنی در اتصال"},
        {"request_timeout", "پاسخی دریافت نشد"},
    };
    auto it = kMessages.find(error);
    return it == kMessages.end() ? error : it->second;
}

void CustomExpectionGameService::EndErrorText() {
    if (errorPanel) errorPanel->SetActive(false);
}

MyLog& MyLog::Instance() {
    if (MyLog* l = g_log.get()) return *l;
    GameObject& root = SceneManager::PersistentScene().add("MyLog");
    root.add<RectTransform>();
    root.add<Canvas>().sortingOrder = 1000;
    GameObject& textObj = root.add("MyLogText");
    auto& rt = textObj.add<RectTransform>();
    rt.anchorMin = {0.01f, 0.01f};
    rt.anchorMax = {0.99f, 0.99f};
    rt.sizeDelta = {0, 0};
    auto& text = textObj.add<Text>();
    text.fontSize = 14;
    text.color = {1, 1, 0.6f, 1};
    text.alignment = TextAnchor::LowerLeft;
    text.raycastTarget = false;
    MyLog& log = root.add<MyLog>();
    log.label = text;
    textObj.SetActive(false);
    g_log = log;
    return log;
}

void MyLog::OnEnable() {
    if (listener_ >= 0) return;
    listener_ = Log::AddListener([this](LogType type, const std::string& line) {
        std::string piece = std::string("\n [") + LogTypeName(type) + "] : " + line;
        Add(std::move(piece));
    });
}

void MyLog::OnDisable() {
    if (listener_ >= 0) Log::RemoveListener(listener_);
    listener_ = -1;
}

void MyLog::Add(std::string piece) {
    std::lock_guard lock(mutex_);
    myLogQueue_.push_back(std::move(piece));
    while (myLogQueue_.size() > kMaxEntries) myLogQueue_.pop_front();
    dirty_ = true;
}

void MyLog::Update() {
    if (Input::GetKeyDown(kToggleKey)) SetShown(!shown());
    if (!label || !shown()) return;
    bool changed;
    {
        std::lock_guard lock(mutex_);
        changed = dirty_;
        dirty_ = false;
    }
    if (changed) label->text = myLog();
}

void MyLog::SetShown(bool on) {
    if (!label) return;
    label->object().SetActive(on);
    if (on) label->text = myLog();
}

bool MyLog::shown() const {
    return label && label->object().activeSelf();
}

std::string MyLog::myLog() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& p : myLogQueue_) out += p;
    return out;
}

std::size_t MyLog::entries() const {
    std::lock_guard lock(mutex_);
    return myLogQueue_.size();
}

void IdDevices::Start() {
    SceneManager::DontDestroyOnLoad(object());
    if (!_thisText) _thisText = object().getInChildren<Text>(true);
    if (_thisText) _thisText->text = Device::uniqueIdentifier();
}

void RegisterLogCommand() {
    MyLog::Instance();
    Automation::AddCommand("mylog", [](Engine&, std::string_view rest) -> std::string {
        MyLog& log = MyLog::Instance();
        if (rest == "on" || rest == "off") {
            log.SetShown(rest == "on");
            return rest == "on" ? "ok on" : "ok off";
        }
        if (rest == "lines") return std::to_string(log.entries());
        if (rest.empty()) return log.shown() ? "on" : "off";
        return "error: mylog on|off|lines";
    });
}

}  // namespace kavrel
