#pragma once
// The ad network as the game sees it: configure once, prepare a placement, ask whether it is
// loaded, show it, and hear back through listeners; native ads bring a headline, a call to
// action, a picture and a click. Every event arrives on the main thread, at the end of a frame or
// from the press that closed an ad. The default network is the studio's house-ad service
// (HouseAdNetwork); another one plugs in with Use().
//
// A shown ad is put on screen by the game's presenter: the network says what to show and how
// long the viewer must stay for a reward, the presenter calls `finish` once, with whether the
// view was completed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavrel {

class Texture;

enum class AdKind { Rewarded, Interstitial };

class AdListener {
  public:
    virtual ~AdListener() = default;
    virtual void OnRewardedLoaded(const std::string& placement) {}
    virtual void OnRewardedClosed(const std::string& placement, bool rewarded) {}
    virtual void OnInterstitialLoaded(const std::string& placement) {}
    virtual void OnAdError(const std::string& reason, const std::string& placement) {}
};

// What a full-screen ad shows.
struct AdShow {
    std::string placement;
    bool rewarded = false;
    float seconds = 5;  // a rewarded view is complete once this much real time has passed
    std::string headline, callToAction, clickUrl;
    std::shared_ptr<Texture> image;
    std::function<void(bool completed)> finish;  // the first call counts, later ones are ignored
};
using AdPresenter = std::function<void(const AdShow&)>;

// A native ad the game lays out itself. Filled by the network; `onLoaded` or `onError` is
// called once per load.
struct NativeAd {
    explicit NativeAd(std::string p) : placement(std::move(p)) {}
    std::string placement;
    bool loaded = false;
    std::string headline, callToAction, clickUrl;
    std::shared_ptr<Texture> image;
    std::function<void()> onLoaded;
    std::function<void(const std::string& reason)> onError;
};

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;

    // The network in use; a house-ad network until Use() gives another. Use(nullptr) puts a
    // fresh house-ad network back (tests).
    static AdNetwork& Get();
    static void Use(std::unique_ptr<AdNetwork> network);

    virtual void Configure(const std::string& appId) = 0;
    virtual void Prepare(const std::string& placement, AdKind kind) = 0;
    virtual bool IsLoaded(const std::string& placement) const = 0;
    // Shows a loaded placement through the presenter; nothing when it is not loaded.
    virtual void Show(const std::string& placement) = 0;
    virtual void LoadNative(const std::shared_ptr<NativeAd>& ad) = 0;
    // The player pressed a native ad: its link opens (https only).
    virtual void RecordClick(const NativeAd& ad) = 0;

    void AddListener(AdListener* l);
    void RemoveListener(AdListener* l);
    void SetPresenter(AdPresenter p) { presenter_ = std::move(p); }

  protected:
    // Each listener registered when the event is sent, also when one removes itself.
    void Each(const std::function<void(AdListener&)>& fn);
    const AdPresenter& presenter() const { return presenter_; }

  private:
    std::vector<AdListener*> listeners_;
    AdPresenter presenter_;
};

// The studio's own ads from kavrel-server: GET <ads_service_url, else service_url>
// "/ads/placement/<id>" names a creative, whose picture comes from its "/ads/image/<id>".
// Only https services and https click links are used. Pictures are outside input: PNG only,
// at most "ad_image_max_bytes" (1 MiB) and 2048 x 2048; anything else fails the placement with
// "Bad image: ...". The setting "ads_enabled" off fails every request with "Ads are off", and
// without network access (Device::internetReachable) they fail with "No network".
std::unique_ptr<AdNetwork> MakeHouseAdNetwork();

}  // namespace kavrel
