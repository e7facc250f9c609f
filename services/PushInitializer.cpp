#include "services/PushInitializer.hpp"

#include <algorithm>
#include <cctype>

#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/net/Mqtt.hpp"

namespace kavrel {

namespace {

Ref<PushInitializer> g_push;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

bool IsAllowedPushLink(const std::string& link, const std::string& allowedHosts) {
    if (link.size() > 2048) return false;
    for (unsigned char c : link)
        if (c <= 0x20 || c >= 0x7f) return false;
    if (Lower(link.substr(0, 8)) != "https://") return false;
    std::string rest = link.substr(8);
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // A user name in the address ("https://trusted@evil") is refused outright.
    if (authority.empty() || authority.find('@') != std::string::npos ||
        authority.find('\\') != std::string::npos)
        return false;
    std::string host = Lower(authority.substr(0, authority.rfind(':')));
    if (authority.find(':') == std::string::npos) host = Lower(authority);
    std::size_t pos = 0;
    while (pos <= allowedHosts.size()) {
        std::size_t end = allowedHosts.find(',', pos);
        if (end == std::string::npos) end = allowedHosts.size();
        std::string allowed = Lower(Trim(allowedHosts.substr(pos, end - pos)));
        if (!allowed.empty() && host == allowed) return true;
        pos = end + 1;
    }
    return false;
}

PushInitializer* PushInitializer::StartFromSettings() {
    if (PushInitializer* p = g_push.get()) return p;
    if (Config::Get("push_broker").empty()) return nullptr;
    GameObject& obj = SceneManager::PersistentScene().add("PushInitializer");
    PushInitializer& push = obj.add<PushInitializer>();
    g_push = push;
    return &push;
}

void PushInitializer::Start() {
    MqttSubscription::Options o;
    o.address = Config::Get("push_broker");
    o.topic = topic;
    o.caFile = Config::Get("push_ca_file");
    std::string why;
    client_ = MqttSubscription::Start(o, why);
    if (!client_) {
        Log::Error("Push client unavailable: " + why);
        return;
    }
    Log::Info("SubscribeAsync completed");
    Log::Info("Push client ready");
    // A desktop needs no permission to notify; notify-send or the log stands in for it.
    Log::Info("RequestPermissionAsync completed");
    started = true;
}

void PushInitializer::Update() {
    if (!client_) return;
    for (const std::string& payload : client_->Take()) HandleMessage(payload);
}

void PushInitializer::OnDestroy() {
    client_.reset();
}

bool PushInitializer::connected() const {
    return client_ && client_->connected();
}

int PushInitializer::connects() const {
    return client_ ? client_->connects() : 0;
}

void PushInitializer::HandleMessage(const std::string& payload) {
    Log::Info("Received a new message");
    Json j = Json::parse(payload, nullptr, false);
    if (!j.is_object()) {
        Log::Warning("Push message refused: not a JSON data map");
        return;
    }
    auto text = [&j](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string title = text("title"), body = text("body");
    if (!title.empty() || !body.empty()) SystemServices::Notify(title.substr(0, 200), body.substr(0, 1000));
    std::string link = text("click_action");
    if (link.empty()) return;
    if (!IsAllowedPushLink(link, Config::Get("push_link_hosts"))) {
        Log::Warning("Push link refused: " + Log::OneLine(link.substr(0, 200)));
        refused_.push_back(link);
        return;
    }
    SystemServices::OpenUrl(link);
}

void RegisterPushCommand() {
    Automation::AddCommand("push", [](Engine&, std::string_view) -> std::string {
        PushInitializer* p = g_push.get();
        if (!p) return "off";
        return std::string(p->connected() ? "connected " : "waiting ") + std::to_string(p->connects());
    });
}

}  // namespace kavrel
