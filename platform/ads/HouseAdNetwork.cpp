// The house-ad backend: kavrel-server's /ads/ routes over HTTPS, polled once a frame.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/Image.hpp"
#include "platform/http/Http.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {
namespace {

bool IsAdName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool IsHttps(const std::string& url) {
    return url.rfind("https://", 0) == 0 && url.size() > 8 &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::shared_ptr<Texture> ToTexture(const ImageRGBA& img) {
    auto t = std::make_shared<Texture>(img.width, img.height);
    t->wrapMode = Texture::Wrap::Clamp;
    // Pictures are stored top row first, textures bottom row first.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, img.height - 1 - y);
            t->SetPixel32(x, y, Color32{p[0], p[1], p[2], p[3]});
        }
    t->MarkChanged();
    return t;
}

// What one placement or native ad has got so far.
struct Creative {
    std::string headline, callToAction, clickUrl;
    std::shared_ptr<Texture> image;
    float seconds = 5;
    bool rewarded = false;
};

struct Load {
    enum class Step { Placement, Image } step = Step::Placement;
    std::string placement;
    AdKind kind = AdKind::Rewarded;
    bool native = false;
    std::weak_ptr<NativeAd> nativeAd;
    HttpRequest request;
    Creative creative;
};

class HouseAdNetwork final : public AdNetwork {
  public:
    ~HouseAdNetwork() override { Unhook(); }

    void Configure(const std::string& appId) override {
        appId_ = appId;
        Log::Info("Ads configured");
    }

    void Prepare(const std::string& placement, AdKind kind) override {
        if (loaded_.count(placement)) return;
        for (auto& l : loads_)
            if (!l->native && l->placement == placement) return;
        auto load = std::make_unique<Load>();
        load->placement = placement;
        load->kind = kind;
        Begin(std::move(load));
    }

    bool IsLoaded(const std::string& placement) const override { return loaded_.count(placement) > 0; }

    void Show(const std::string& placement) override {
        auto it = loaded_.find(placement);
        if (it == loaded_.end()) return;
        Creative c = std::move(it->second);
        loaded_.erase(it);
        if (!presenter()) {
            Fail(placement, "No ad panel");
            return;
        }
        AdShow show;
        show.placement = placement;
        show.rewarded = c.rewarded;
        show.seconds = c.seconds;
        show.headline = c.headline;
        show.callToAction = c.callToAction;
        show.clickUrl = c.clickUrl;
        show.image = c.image;
        auto once = std::make_shared<bool>(false);
        bool rewarded = c.rewarded;
        show.finish = [this, placement, rewarded, once, life = life_](bool completed) {
            if (*once || !*life) return;
            *once = true;
            if (rewarded) Each([&](AdListener& l) { l.OnRewardedClosed(placement, completed); });
        };
        presenter()(show);
    }

    void LoadNative(const std::shared_ptr<NativeAd>& ad) override {
        if (!ad) return;
        ad->loaded = false;
        auto load = std::make_unique<Load>();
        load->placement = ad->placement;
        load->native = true;
        load->nativeAd = ad;
        Begin(std::move(load));
    }

    void RecordClick(const NativeAd& ad) override {
        if (!ad.loaded) return;
        if (!IsHttps(ad.clickUrl)) {
            Log::Warning("Ad link refused: not an https link");
            return;
        }
        SystemServices::OpenUrl(ad.clickUrl);
    }

  private:
    std::string Base() const {
        std::string base = Config::Get("ads_service_url", Config::Get("service_url"));
        while (!base.empty() && base.back() == '/') base.pop_back();
        return base;
    }

    void Begin(std::unique_ptr<Load> load) {
        if (!Config::GetBool("ads_enabled", true)) return Finish(*load, "Ads are off");
        if (!Device::internetReachable()) return Finish(*load, "No network");
        if (!IsAdName(load->placement)) return Finish(*load, "Bad placement id");
        std::string base = Base();
        if (!IsHttps(base)) return Finish(*load, "No https ad service");
        std::string url = base + "/ads/placement/" + load->placement;
        if (!appId_.empty() && IsAdName(appId_)) url += "?app=" + appId_;
        load->request = HttpRequest::Get(url).SetTimeout(15).SetMaxBodyBytes(16 * 1024);
        load->request.Send();
        loads_.push_back(std::move(load));
        Hook();
    }

    // Steps every load whose request has finished.
    void Poll() {
        for (size_t i = 0; i < loads_.size();) {
            Load& l = *loads_[i];
            if (!l.request.isDone()) {
                ++i;
                continue;
            }
            std::unique_ptr<Load> load = std::move(loads_[i]);
            loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i));
            std::string why = Advance(load);
            if (load) {
                if (why.empty())
                    loads_.push_back(std::move(load));  // on to its picture
                else
                    Finish(*load, why);
            }
        }
    }

    // One finished request: "" and the load kept to go on, or a reason to fail it. A load that
    // is done is consumed (null) after its success is reported.
    std::string Advance(std::unique_ptr<Load>& load) {
        Load& l = *load;
        const HttpRequest& r = l.request;
        if (!r.error().empty())
            return (l.step == Load::Step::Image ? "Bad image: " : "Network error: ") + r.error();
        if (l.step == Load::Step::Placement) {
            if (r.status() == 404) return "No fill";
            if (!r.succeeded()) return "Service error " + std::to_string(r.status());
            auto j = nlohmann::json::parse(r.body(), nullptr, false);
            if (!j.is_object()) return "Bad answer";
            std::string kind = j.value("kind", "");
            std::string want = l.native ? "native" : l.kind == AdKind::Rewarded ? "rewarded" : "interstitial";
            if (kind != want) return "Placement is " + kind + ", not " + want;
            l.creative.headline = j.value("headline", "");
            l.creative.callToAction = j.value("callToAction", "");
            l.creative.clickUrl = j.value("click", "");
            l.creative.rewarded = kind == "rewarded";
            double seconds = j.value("seconds", 5.0);
            l.creative.seconds = static_cast<float>(std::clamp(seconds, 1.0, 60.0));
            std::string image = j.value("image", "");
            if (!IsHttps(l.creative.clickUrl)) return "Bad answer: the click link is not https";
            if (image.rfind("/ads/image/", 0) != 0 || !IsAdName(image.substr(11))) return "Bad answer";
            PngLimits limits;
            limits.maxBytes =
                static_cast<std::size_t>(std::max(1, Config::GetInt("ad_image_max_bytes", 1 << 20)));
            l.step = Load::Step::Image;
            l.request = HttpRequest::Get(Base() + image).SetTimeout(15).SetMaxBodyBytes(limits.maxBytes + 1);
            l.request.Send();
            return "";
        }
        if (!r.succeeded()) return "Bad image: service error " + std::to_string(r.status());
        PngLimits limits;
        limits.maxBytes =
            static_cast<std::size_t>(std::max(1, Config::GetInt("ad_image_max_bytes", 1 << 20)));
        ImageRGBA img;
        std::string why;
        if (!DecodePng(r.body(), img, limits, &why)) return "Bad image: " + why;
        l.creative.image = ToTexture(img);
        Finish(l, "");
        load.reset();
        return "";
    }

    void Finish(Load& l, const std::string& error) {
        if (l.native) {
            auto ad = l.nativeAd.lock();
            if (!ad) return;
            if (!error.empty()) {
                if (ad->onError) ad->onError(error);
                return;
            }
            ad->loaded = true;
            ad->headline = l.creative.headline;
            ad->callToAction = l.creative.callToAction;
            ad->clickUrl = l.creative.clickUrl;
            ad->image = l.creative.image;
            if (ad->onLoaded) ad->onLoaded();
            return;
        }
        if (!error.empty()) return Fail(l.placement, error);
        loaded_[l.placement] = l.creative;
        std::string placement = l.placement;
        if (l.kind == AdKind::Rewarded)
            Each([&](AdListener& a) { a.OnRewardedLoaded(placement); });
        else
            Each([&](AdListener& a) { a.OnInterstitialLoaded(placement); });
    }

    void Fail(const std::string& placement, const std::string& reason) {
        Each([&](AdListener& a) { a.OnAdError(reason, placement); });
    }

    // Polled at the end of every frame of the engine now running; a new engine (a test's) gets
    // the hook again.
    void Hook() {
        if (!Engine::Exists()) return;
        Engine& e = Engine::Get();
        if (hooked_ == &e) return;
        hooked_ = &e;
        hookId_ = e.AddFrameEndHook([this] { Poll(); });
    }
    void Unhook() {
        *life_ = false;
        if (hooked_ && Engine::Exists() && &Engine::Get() == hooked_) hooked_->RemoveFrameEndHook(hookId_);
        hooked_ = nullptr;
    }

    std::string appId_;
    std::map<std::string, Creative> loaded_;
    std::vector<std::unique_ptr<Load>> loads_;
    Engine* hooked_ = nullptr;
    int hookId_ = 0;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<AdNetwork> MakeHouseAdNetwork() {
    return std::make_unique<HouseAdNetwork>();
}

}  // namespace kavrel
