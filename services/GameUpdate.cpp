#include "services/GameUpdate.hpp"

#include <algorithm>
#include <charconv>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"
#include "platform/http/Http.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

bool g_checkedThisLaunch = false;

std::string UpdateUrl() {
    std::string base = Config::Get("update_service_url", Config::Get("service_url"));
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.starts_with("https://")) return {};
    return base + GameUpdate::kPath;
}

}  // namespace

std::optional<std::vector<long>> ParseVersion(std::string_view version) {
    if (version.empty()) return std::nullopt;
    std::vector<long> parts;
    std::size_t pos = 0;
    while (pos <= version.size()) {
        std::size_t end = version.find('.', pos);
        if (end == std::string_view::npos) end = version.size();
        std::string_view part = version.substr(pos, end - pos);
        long v = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || v < 0)
            return std::nullopt;
        parts.push_back(v);
        pos = end + 1;
    }
    return parts;
}

bool IsOlderVersion(std::string_view ours, std::string_view newest) {
    auto a = ParseVersion(ours), b = ParseVersion(newest);
    if (!a || !b) return false;
    // Missing parts count as 0, so "2.4" and "2.4.0" are the same version.
    std::size_t n = std::max(a->size(), b->size());
    a->resize(n, 0);
    b->resize(n, 0);
    return *a < *b;
}

void GameUpdate::ForgetLaunchCheck() {
    g_checkedThisLaunch = false;
}

void GameUpdate::Start() {
    if (updatePanel) updatePanel->SetActive(false);
    if (g_checkedThisLaunch) return;
    g_checkedThisLaunch = true;
    CheckUpdate();
}

void GameUpdate::CheckUpdate() {
    if (!Device::internetReachable()) return;
    StartRoutine(Check());
}

Routine GameUpdate::Check() {
    std::string url = UpdateUrl();
    if (url.empty()) {
        Log::Warning("WWW Error: no https update service is configured (update_service_url or service_url)");
        co_return;
    }
    HttpRequest req = HttpRequest::PostForm(url, {})
                          .SetTimeout(kTimeoutSeconds)
                          .SetConnectTimeout(kTimeoutSeconds)
                          .SetFollowRedirects(false)
                          .SetMaxBodyBytes(16 * 1024);
    co_await req;
    if (!req.error().empty()) {
        Log::Warning("WWW Error: " + req.error());
        co_return;
    }
    std::string reply = req.status() == 200 ? req.body() : std::string();
    Log::Info(reply);
    if (reply.empty()) co_return;
    Json j = Json::parse(reply, nullptr, false);
    if (j.is_object()) {
        if (auto it = j.find("gameVersion"); it != j.end() && it->is_string()) updateData.gameVersion = *it;
        if (auto it = j.find("forceUpdate"); it != j.end() && it->is_number_integer())
            updateData.forceUpdate = it->get<int>();
        if (auto it = j.find("changeLogs"); it != j.end() && it->is_string()) updateData.changeLogs = *it;
    }
    if (IsOlderVersion(Application::version(), updateData.gameVersion)) Offer();
}

void GameUpdate::Offer() {
    if (!updatePanel) return;
    updatePanel->SetActive(true);
    GameObject* box = updatePanel->childAt(0);
    if (!box) return;
    if (GameObject* notes = box->childAt(0))
        if (auto* t = notes->get<Text>()) t->text = updateData.changeLogs;
    if (GameObject* dismiss = box->childAt(1)) dismiss->SetActive(updateData.forceUpdate != 1);
}

void GameUpdate::OpenMarket() {
    std::string link = Config::Get("store_url");
    if (link.empty()) {
        Log::Warning("No store link is configured (store_url)");
        return;
    }
    SystemServices::OpenUrl(link);
}

void GameUpdate::Dismiss() {
    if (updatePanel) updatePanel->SetActive(false);
}

}  // namespace kavrel
