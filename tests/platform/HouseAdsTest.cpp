// The house-ad network against a real kavrel-server, and against a service that answers what it
// should not: pictures are taken only as PNG within their limits, links only as https, and a
// shown ad reports its close once.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Config.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/Image.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/AdService.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

struct Heard : AdListener {
    std::vector<std::string> events;
    void OnRewardedLoaded(const std::string& p) override { events.push_back("loaded " + p); }
    void OnRewardedClosed(const std::string& p, bool r) override {
        events.push_back("closed " + p + (r ? " rewarded" : " early"));
    }
    void OnInterstitialLoaded(const std::string& p) override { events.push_back("interstitial " + p); }
    void OnAdError(const std::string& reason, const std::string& p) override {
        events.push_back("error " + p + ": " + reason);
    }
};

std::string PngBytes(int w, int h) {
    ImageRGBA img;
    img.Resize(w, h);
    std::string path = test::MakeTempDir("png") + "/p.png";
    WritePng(path, img);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HouseAds : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Reset();
        Config::Set("network", "on");
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        AdNetwork::Use(nullptr);
        AdNetwork::Get().AddListener(&heard);
        AdNetwork::Get().SetPresenter([this](const AdShow& s) { shows.push_back(s); });
    }
    void TearDown() override {
        AdNetwork::Get().RemoveListener(&heard);
        AdNetwork::Use(nullptr);
        Config::Reset();
    }
    bool WaitFor(size_t events) {
        return test::StepRealUntil(
            *engine, [&] { return heard.events.size() >= events; }, 10);
    }

    test::TestEngine engine;
    Heard heard;
    std::vector<AdShow> shows;
};

TEST_F(HouseAds, ARewardedPlacementLoadsShowsAndReportsOneCloseAShow) {
    test::AdService service(4);
    ASSERT_EQ(service.Command("add spring --image " + service.Picture("s.png", 64, 32) +
                              " --headline Spring --action More --click https://example.com/spring"),
              0);
    Config::Set("service_url", service.server.BaseUrl());
    AdNetwork& net = AdNetwork::Get();
    net.Prepare("coin", AdKind::Rewarded);
    net.Prepare("coin", AdKind::Rewarded);  // asked twice while loading: one load
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(heard.events, std::vector<std::string>{"loaded coin"});
    ASSERT_TRUE(net.IsLoaded("coin"));

    net.Show("coin");
    EXPECT_FALSE(net.IsLoaded("coin"));
    ASSERT_EQ(shows.size(), 1u);
    const AdShow& s = shows[0];
    EXPECT_TRUE(s.rewarded);
    EXPECT_FLOAT_EQ(s.seconds, 4);
    EXPECT_EQ(s.headline, "Spring");
    EXPECT_EQ(s.callToAction, "More");
    EXPECT_EQ(s.clickUrl, "https://example.com/spring");
    ASSERT_TRUE(s.image);
    EXPECT_EQ(s.image->width(), 64);
    EXPECT_EQ(s.image->height(), 32);
    s.finish(true);
    s.finish(true);
    s.finish(false);
    EXPECT_EQ(heard.events.back(), "closed coin rewarded");
    EXPECT_EQ(heard.events.size(), 2u);
    net.Show("coin");  // nothing loaded: nothing shown
    EXPECT_EQ(shows.size(), 1u);

    // An interstitial is asked for as one; a native ad brings its picture and opens only its link.
    net.Prepare("interstitial", AdKind::Interstitial);
    auto native = std::make_shared<NativeAd>("native");
    bool nativeLoaded = false;
    native->onLoaded = [&] { nativeLoaded = true; };
    net.LoadNative(native);
    ASSERT_TRUE(WaitFor(3));
    EXPECT_EQ(heard.events[2], "interstitial interstitial");
    ASSERT_TRUE(test::StepRealUntil(
        *engine, [&] { return nativeLoaded; }, 10));
    EXPECT_EQ(native->headline, "Spring");
    ASSERT_TRUE(native->image);
    SystemServices::ClearRecords();
    net.RecordClick(*native);
    EXPECT_EQ(SystemServices::openedUrls(), std::vector<std::string>{"https://example.com/spring"});
}

TEST_F(HouseAds, WhatTheServiceShouldNotSendFailsThePlacement) {
    const std::string png = PngBytes(32, 16);
    struct Case {
        std::string name;
        std::string placement;  // the answer for the placement
        std::string image;      // the answer for its picture
        std::string error;      // the start of the error
        std::string setting = {}, value = {};
    };
    auto placement = [](std::string kind, std::string click) {
        return R"({"kind":")" + kind + R"(","seconds":3,"headline":"h","callToAction":"c","click":")" +
               click + R"(","image":"/ads/image/x"})";
    };
    const std::vector<Case> cases = {
        {"not a PNG", placement("rewarded", "https://a.b"), "\xff\xd8\xff\xe0 a jpeg",
         "Bad image: not a PNG"},
        {"too wide", placement("rewarded", "https://a.b"), PngBytes(2049, 1), "Bad image: bad PNG"},
        {"too tall", placement("rewarded", "https://a.b"), PngBytes(1, 2049), "Bad image: bad PNG"},
        {"too big", placement("rewarded", "https://a.b"), png, "Bad image", "ad_image_max_bytes", "40"},
        {"truncated", placement("rewarded", "https://a.b"), png.substr(0, png.size() / 2), "Bad image"},
        {"plain link", placement("rewarded", "http://a.b"), png, "Bad answer"},
        {"script link", placement("rewarded", "javascript:x"), png, "Bad answer"},
        {"other kind", placement("interstitial", "https://a.b"), png, "Placement is interstitial"},
        {"no JSON", "<html>", png, "Bad answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config::Reset();
        Config::Set("network", "on");
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        if (!c.setting.empty()) Config::Set(c.setting, c.value);
        const auto& certs = test::TestCerts::Get();
        test::LoopbackServer service(
            [&](const test::SeenRequest& r) {
                if (r.target == "/ads/placement/coin") return test::Answer{200, c.placement};
                if (r.target == "/ads/image/x") return test::Answer{200, c.image};
                return test::Answer{404, "no"};
            },
            certs.cert.string(), certs.key.string());
        Config::Set("service_url", service.url());
        heard.events.clear();
        AdNetwork::Get().Prepare("coin", AdKind::Rewarded);
        ASSERT_TRUE(WaitFor(1));
        ASSERT_EQ(heard.events.size(), 1u);
        EXPECT_EQ(heard.events[0].rfind("error coin: " + c.error, 0), 0u) << heard.events[0];
        EXPECT_FALSE(AdNetwork::Get().IsLoaded("coin"));
    }
}

TEST_F(HouseAds, NothingIsAskedForWithAdsOffWithoutNetworkOrForAStrangeName) {
    int asked = 0;
    const auto& certs = test::TestCerts::Get();
    test::LoopbackServer service(
        [&](const test::SeenRequest&) {
            ++asked;
            return test::Answer{404, "no fill\n"};
        },
        certs.cert.string(), certs.key.string());
    struct Case {
        std::string setting, value, placement, error;
    };
    for (const Case& c :
         {Case{"ads_enabled", "off", "coin", "Ads are off"}, Case{"network", "off", "coin", "No network"},
          Case{"", "", "../coin", "Bad placement id"},
          Case{"service_url", "http://127.0.0.1:1", "coin", "No https ad service"}}) {
        SCOPED_TRACE(c.error);
        Config::Set("service_url", service.url());
        Config::Set("network", "on");
        Config::Unset("ads_enabled");
        if (!c.setting.empty()) Config::Set(c.setting, c.value);
        heard.events.clear();
        AdNetwork::Get().Prepare(c.placement, AdKind::Rewarded);
        EXPECT_EQ(heard.events, std::vector<std::string>{"error " + c.placement + ": " + c.error});
    }
    EXPECT_EQ(asked, 0);
    // With everything in order the service is asked, and its no-fill is the error.
    Config::Set("service_url", service.url());
    Config::Unset("network");
    Config::Set("network", "on");
    heard.events.clear();
    AdNetwork::Get().Prepare("coin", AdKind::Rewarded);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(heard.events, std::vector<std::string>{"error coin: No fill"});
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace kavrel
