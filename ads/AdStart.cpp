#include "ads/AdStart.hpp"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "ads/AdBillboards.hpp"
#include "ads/GarageAds.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/files/Device.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

bool NativeLoaded(const std::string& placement) {
    for (GarageAds* g : FindObjectsOfType<GarageAds>(true))
        if (g->nativeAd && g->nativeAd->placement == placement && g->nativeAd->loaded) return true;
    for (AdBillboards* b : FindObjectsOfType<AdBillboards>(true))
        for (const auto* ad : {&b->ad1, &b->ad2, &b->ad3})
            if (*ad && (*ad)->placement == placement && (*ad)->loaded) return true;
    return false;
}

}  // namespace

void RegisterAdCommands() {
    Automation::AddCommand("ad", [](Engine& e, std::string_view rest) -> std::string {
        auto [verb, args] = Automation::SplitLine(rest);
        auto [name, max] = Automation::SplitLine(args);
        if (verb == "wait" && !name.empty()) {
            double limit = 15;
            if (!max.empty() && (!(std::istringstream(max) >> limit) || limit <= 0 || limit > 600))
                return "error: ad wait PLACEMENT [MAX_SECONDS]";
            auto loaded = [n = name] { return AdNetwork::Get().IsLoaded(n) || NativeLoaded(n); };
            // The service answers in real time.
            using Clock = std::chrono::steady_clock;
            auto end = Clock::now() + std::chrono::duration<double>(limit);
            auto frame = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(e.config().frameTime));
            while (!loaded() && Clock::now() < end && !e.quitRequested()) {
                auto next = Clock::now() + frame;
                e.Step();
                std::this_thread::sleep_until(next);
            }
            return loaded() ? "loaded" : "not loaded";
        }
        if (verb == "billboard" && (name == "1" || name == "2" || name == "3")) {
            AdBillboards* b = FindObjectOfType<AdBillboards>(true);
            if (!b) return "error: no billboards in the loaded scenes";
            int k = name[0] - '0';
            const auto& m = k == 1 ? b->ad1Material : k == 2 ? b->ad2Material : b->ad3Material;
            std::shared_ptr<Texture> t = m ? m->mainTexture() : nullptr;
            if (!t) return "none";
            if (t == b->defaultTexture) return "default";
            return "ad " + std::to_string(t->width()) + "x" + std::to_string(t->height());
        }
        return "error: ad wait PLACEMENT [MAX_SECONDS] | ad billboard 1|2|3";
    });
}

void AdStart::Start() {
    SceneManager::DontDestroyOnLoad(object().root());
    AdNetwork& network = AdNetwork::Get();
    network.Configure(Config::Get("ad_app_id"));
    Ref<AdPanel> p = panel;
    network.SetPresenter([p](const AdShow& show) {
        if (p)
            p->Present(show);
        else if (show.finish)
            show.finish(false);
    });
}

void AdPanel::Present(const AdShow& show) {
    // One ad at a time: a second one while this one shows is closed unwatched.
    if (showing_ && show_.finish) show_.finish(false);
    show_ = show;
    showing_ = true;
    // Real time: the city may be paused behind the ad.
    endsAt_ = Time::unscaledTime() + show.seconds;
    shownSeconds_ = -1;
    if (AdImage) {
        AdImage->sprite = show.image ? Sprite::FromTexture(show.image, "AdImage") : nullptr;
        AdImage->color = show.image ? Color::white() : Color(0.2f, 0.2f, 0.25f, 1);
    }
    if (AdHeadline) AdHeadline->text = show.headline;
    if (AdAction)
        if (auto* label = AdAction->object().getInChildren<Text>(true)) label->text = show.callToAction;
    if (Panel) Panel->SetActive(true);
    Update();
}

void AdPanel::Update() {
    if (!showing_) return;
    int left = static_cast<int>(std::ceil(std::max(0.0, endsAt_ - Time::unscaledTime())));
    if (left == shownSeconds_) return;
    shownSeconds_ = left;
    if (AdCountdown) AdCountdown->text = left > 0 ? std::to_string(left) : "";
}

void AdPanel::Close() {
    if (!showing_) return;
    showing_ = false;
    bool completed = Time::unscaledTime() >= endsAt_;
    if (Panel) Panel->SetActive(false);
    AdShow done = std::move(show_);
    show_ = {};
    if (done.finish) done.finish(completed);
}

void AdPanel::Action() {
    if (showing_ && show_.clickUrl.rfind("https://", 0) == 0) SystemServices::OpenUrl(show_.clickUrl);
}

}  // namespace kavrel
