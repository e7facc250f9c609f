// The reward rules of the garage's and the city's ads, and the billboards, on a scripted ad
// network: what each closed ad pays, when its button may be pressed, and what ads off hides.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ads/AdBillboards.hpp"
#include "ads/GarageAds.hpp"
#include "ads/InGameAds.hpp"
#include "car/PenomaticManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

// Loads what it is told to, when told; remembers what the game asked of it.
class ScriptedAds : public AdNetwork {
  public:
    void Configure(const std::string&) override {}
    void Prepare(const std::string& p, AdKind) override { prepared.push_back(p); }
    bool IsLoaded(const std::string& p) const override { return loaded.count(p) > 0; }
    void Show(const std::string& p) override {
        if (!loaded.erase(p)) return;
        shown.push_back(p);
    }
    void LoadNative(const std::shared_ptr<NativeAd>& ad) override { natives[ad->placement] = ad; }
    void RecordClick(const NativeAd& ad) override { clicks.push_back(ad.placement); }

    void Load(const std::string& p) {
        loaded.insert(p);
        Each([&](AdListener& l) { l.OnRewardedLoaded(p); });
    }
    void Close(const std::string& p, bool rewarded) {
        Each([&](AdListener& l) { l.OnRewardedClosed(p, rewarded); });
    }
    void Native(const std::string& p, bool ok) {
        auto ad = natives.at(p);
        if (ok) {
            ad->loaded = true;
            ad->headline = "headline " + p;
            ad->callToAction = "go";
            ad->image = std::make_shared<Texture>(8, 4);
            ad->onLoaded();
        } else {
            ad->onError("No fill");
        }
    }

    std::set<std::string> loaded;
    std::vector<std::string> prepared, shown, clicks;
    std::map<std::string, std::shared_ptr<NativeAd>> natives;
};

class AdRules : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Reset();
        auto net = std::make_unique<ScriptedAds>();
        ads = net.get();
        AdNetwork::Use(std::move(net));
        SceneManager::Register("AdRulesTest", [this](Scene& scene) { build(scene); });
    }
    void TearDown() override {
        AdNetwork::Use(nullptr);
        Config::Reset();
    }
    void Open(std::function<void(Scene&)> b) {
        build = std::move(b);
        SceneManager::LoadScene("AdRulesTest");
        engine->StepFrames(2);
    }
    static Button& MakeButton(GameObject& parent, const std::string& name) {
        return parent.add(name).add<Button>();
    }
    static GameObject& Hidden(GameObject& parent, const std::string& name) {
        GameObject& o = parent.add(name);
        o.SetActive(false);
        return o;
    }
    // Child 0 a headline, child 1 an action button with its label.
    static GameObject& NativePanel(GameObject& parent, const std::string& name) {
        GameObject& o = parent.add(name);
        o.add("Headline").add<Text>();
        MakeButton(o, "Action").object().add("Label").add<Text>();
        o.SetActive(false);
        return o;
    }

    test::TestEngine engine;
    ScriptedAds* ads = nullptr;
    std::function<void(Scene&)> build;
};

TEST_F(AdRules, GarageRewardsPayOnceOnACompletedViewAndNothingOnAnEarlyClose) {
    GarageAds* g = nullptr;
    Open([&](Scene& scene) {
        GameObject& root = scene.add("Garage");
        root.add<Coin>();
        g = &root.add<GarageAds>();
        g->coinAdButton = MakeButton(root, "coinAdButton");
        g->diamondAdButton = MakeButton(root, "diamondAdButton");
        g->coinGetRewardPanel = Hidden(root, "coinGetRewardPanel");
        g->diamondGetRewardPanel = Hidden(root, "diamondGetRewardPanel");
        g->nativeObject = NativePanel(root, "nativeObject");
        g->interstitialBut = MakeButton(root, "interstitialBut");
    });
    // Every rewarded placement is asked for; nothing is pressable before it loads.
    for (const char* p : {"coin", "diamond", "testdrive", "interstitial"})
        EXPECT_NE(std::find(ads->prepared.begin(), ads->prepared.end(), p), ads->prepared.end()) << p;
    EXPECT_FALSE(g->coinAdButton->interactable);
    EXPECT_FALSE(g->interstitialBut->object().activeSelf());

    const int coins = Coin::Coins, diamonds = Coin::Diamonds;
    struct Case {
        const char* placement;
        int id;
        bool rewarded;
        int coins, diamonds;
        Ref<GameObject> panel;
    };
    for (const Case& c : {Case{"coin", 0, false, 0, 0, g->coinGetRewardPanel},
                          Case{"coin", 0, true, 100, 0, g->coinGetRewardPanel},
                          Case{"diamond", 1, false, 100, 0, g->diamondGetRewardPanel},
                          Case{"diamond", 1, true, 100, 1, g->diamondGetRewardPanel}}) {
        SCOPED_TRACE(std::string(c.placement) + (c.rewarded ? " watched" : " closed early"));
        Ref<Button> button = c.id == 0 ? g->coinAdButton : g->diamondAdButton;
        ads->Load(c.placement);
        EXPECT_TRUE(button->interactable);
        ads->prepared.clear();
        g->ShowAdReward(c.id);
        EXPECT_FALSE(button->interactable);
        ASSERT_EQ(ads->shown.back(), c.placement);
        ads->Close(c.placement, c.rewarded);
        EXPECT_EQ(Coin::Coins, coins + c.coins);
        EXPECT_EQ(Coin::Diamonds, diamonds + c.diamonds);
        EXPECT_EQ(c.panel->activeSelf(), c.rewarded);
        c.panel->SetActive(false);
        // Not pressable until the placement, asked for again, has loaded again.
        EXPECT_FALSE(button->interactable);
        EXPECT_EQ(ads->prepared, std::vector<std::string>{c.placement});
        // A press with nothing loaded shows nothing.
        size_t shows = ads->shown.size();
        g->ShowAdReward(c.id);
        EXPECT_EQ(ads->shown.size(), shows);
    }
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 0), coins + 100);

    // The native ad fills its panel and its button records a click; the interstitial's button
    // comes with its load and goes with its press.
    ads->Native("native", true);
    EXPECT_TRUE(g->nativeObject->activeSelf());
    EXPECT_EQ(g->nativeObject->childAt(0)->get<Text>()->text, "headline native");
    EXPECT_EQ(g->nativeObject->childAt(1)->childAt(0)->get<Text>()->text, "go");
    g->nativeObject->childAt(1)->get<Button>()->onClick.Invoke();
    EXPECT_EQ(ads->clicks, std::vector<std::string>{"native"});
    ads->loaded.insert("interstitial");
    for (auto* l : {static_cast<AdListener*>(g)}) l->OnInterstitialLoaded("interstitial");
    EXPECT_TRUE(g->interstitialBut->object().activeSelf());
    g->ShowInterstitial();
    EXPECT_FALSE(g->interstitialBut->object().activeSelf());
    EXPECT_EQ(ads->shown.back(), "interstitial");
}

TEST_F(AdRules, CityRewardsFillTheTankTheSuspensionAndPayTheLevelBonus) {
    InGameAds* a = nullptr;
    PenomaticManager* peno = nullptr;
    CarController* car = nullptr;
    PlayerStore::SetInt(Keys::SelectedCarMulti, 7);
    PlayerStore::SetFloat(Keys::PenomaticCharge(7), 120);
    Open([&](Scene& scene) {
        GameObject& carObj = scene.add("PlayerCar");
        car = &carObj.add<CarController>();
        car->fuelTank = 10;
        GameObject& root = scene.add("CityController");
        root.add<Coin>();
        peno = &root.add<PenomaticManager>();
        a = &root.add<InGameAds>();
        a->benzinAdBtn = MakeButton(root, "benzinAdBtn");
        a->penuAdBtn = MakeButton(root, "penuAdBtn");
        for (const char* name : {"ParkingAdBonus", "DeliveryAdBonus"}) {
            Button& b = MakeButton(root, name);
            b.object().SetActive(false);
            a->levelRewardBtns.push_back(b);
        }
        peno->PenoBuyWindow = Hidden(root, "PenoBuyWindow");
        a->benzinGetRewardPanel = Hidden(root, "benzinGetRewardPanel");
        a->penumaticGetRewardPanel = Hidden(root, "penumaticGetRewardPanel");
        a->endLevelBouncePanel = Hidden(root, "endLevelBouncePanel");
    });
    CarSceneManager::SetActivePlayerVehicle(car);
    peno->penomaticCharge = 120;
    peno->PenoBuyWindow->SetActive(true);

    // An early close pays nothing and leaves the button waiting for the next load.
    ads->Load("fuel");
    a->ShowAdReward(0);
    ads->Close("fuel", false);
    EXPECT_FLOAT_EQ(car->fuelTank, 10);
    EXPECT_FALSE(a->benzinAdBtn->interactable);
    EXPECT_FALSE(a->benzinGetRewardPanel->activeSelf());
    ads->Load("fuel");
    a->ShowAdReward(0);
    ads->Close("fuel", true);
    EXPECT_FLOAT_EQ(car->fuelTank, 11);
    EXPECT_TRUE(a->benzinGetRewardPanel->activeSelf());

    ads->Load("penomatic");
    a->ShowAdReward(1);
    ads->Close("penomatic", true);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::PenomaticCharge(7), 0), 1000);
    EXPECT_FLOAT_EQ(peno->penomaticCharge, 1000);
    EXPECT_FALSE(peno->PenoBuyWindow->activeSelf());
    EXPECT_TRUE(a->penumaticGetRewardPanel->activeSelf());

    // The level bonus: its load shows every result panel's button, its reward hides them all
    // and pays 2 diamonds, and 10 s later it is asked for again.
    const int diamonds = Coin::Diamonds;
    ads->Load("levelbonus");
    for (auto& b : a->levelRewardBtns) EXPECT_TRUE(b->object().activeSelf());
    a->ShowAddGift();
    ads->prepared.clear();
    ads->Close("levelbonus", true);
    EXPECT_EQ(Coin::Diamonds, diamonds + 2);
    EXPECT_TRUE(a->endLevelBouncePanel->activeSelf());
    for (auto& b : a->levelRewardBtns) EXPECT_FALSE(b->object().activeSelf());
    engine->StepSeconds(9);
    EXPECT_TRUE(ads->prepared.empty());
    engine->StepSeconds(1.5);
    EXPECT_EQ(ads->prepared, std::vector<std::string>{"levelbonus"});
    CarSceneManager::SetActivePlayerVehicle(nullptr);
}

TEST_F(AdRules, WithAdsOffEveryAdButtonStaysHiddenAndNothingIsAskedFor) {
    Config::Set("ads_enabled", "off");
    GarageAds* g = nullptr;
    InGameAds* a = nullptr;
    Open([&](Scene& scene) {
        GameObject& root = scene.add("Root");
        g = &root.add<GarageAds>();
        g->coinAdButton = MakeButton(root, "coinAdButton");
        g->diamondAdButton = MakeButton(root, "diamondAdButton");
        g->testDriveButton = MakeButton(root, "testDriveButton");
        g->interstitialBut = MakeButton(root, "interstitialBut");
        g->nativeObject = NativePanel(root, "nativeObject");
        a = &root.add<InGameAds>();
        a->benzinAdBtn = MakeButton(root, "benzinAdBtn");
        a->penuAdBtn = MakeButton(root, "penuAdBtn");
        a->levelRewardBtns.push_back(MakeButton(root, "ParkingAdBonus"));
    });
    for (const Ref<Button>& b : {g->coinAdButton, g->diamondAdButton, g->testDriveButton, g->interstitialBut,
                                 a->benzinAdBtn, a->penuAdBtn, a->levelRewardBtns[0]})
        EXPECT_FALSE(b->object().activeSelf()) << b->name();
    EXPECT_FALSE(g->nativeObject->activeSelf());
    EXPECT_TRUE(ads->prepared.empty());
    EXPECT_TRUE(ads->natives.empty());
    // Presses that still come show nothing.
    g->ShowAdReward(0);
    a->ShowAddGift();
    EXPECT_TRUE(ads->shown.empty());
}

TEST_F(AdRules, ABillboardShowsItsAdAndPanelOnApproachAndAFailedOneNeither) {
    AdBillboards* b = nullptr;
    Collider* carBody = nullptr;
    Collider* otherBody = nullptr;
    BillboardTrigger* triggers[3] = {};
    Open([&](Scene& scene) {
        GameObject& carRoot = scene.add("PlayerCar");
        carRoot.setTag("Player");
        carRoot.add<CarController>();
        carBody = &carRoot.add("Body_0(Clone)").add<BoxCollider>();
        GameObject& traffic = scene.add("TrafficCar");
        traffic.add<CarController>();
        otherBody = &traffic.add("Body").add<BoxCollider>();
        GameObject& root = scene.add("AdBillboards");
        b = &root.add<AdBillboards>();
        b->defaultTexture = std::make_shared<Texture>(2, 2);
        b->ad1Material = std::make_shared<Material>("Unlit");
        b->ad2Material = std::make_shared<Material>("Unlit");
        b->ad3Material = std::make_shared<Material>("Unlit");
        b->ad1Object = NativePanel(root, "ad1Object");
        b->ad2Object = NativePanel(root, "ad2Object");
        b->ad3Object = NativePanel(root, "ad3Object");
        for (int k = 1; k <= 3; ++k) {
            auto& t = root.add("Trigger" + std::to_string(k)).add<BillboardTrigger>();
            t.billboards = *b;
            t.billId = k;
            triggers[k - 1] = &t;
        }
    });
    ASSERT_EQ(ads->natives.size(), 3u);
    ads->Native("billboard1", true);
    ads->Native("billboard2", false);
    // Billboard 3 never answers.
    EXPECT_EQ(b->ad1Material->mainTexture(), ads->natives["billboard1"]->image);
    EXPECT_EQ(b->ad2Material->mainTexture(), b->defaultTexture);
    EXPECT_EQ(b->ad3Material->mainTexture(), b->defaultTexture);
    EXPECT_EQ(b->ad1Object->childAt(0)->get<Text>()->text, "headline billboard1");

    struct Case {
        int k;
        Collider* body;
        bool opens;
    };
    for (const Case& c : {Case{1, carBody, true}, Case{1, otherBody, false}, Case{2, carBody, false},
                          Case{3, carBody, false}}) {
        SCOPED_TRACE("billboard " + std::to_string(c.k));
        Ref<GameObject> panel = b->infoPanel(c.k);
        triggers[c.k - 1]->OnTriggerEnter(*c.body);
        EXPECT_EQ(panel->activeSelf(), c.opens);
        triggers[c.k - 1]->OnTriggerExit(*c.body);
        EXPECT_FALSE(panel->activeSelf());
    }
    b->ad1Object->childAt(1)->get<Button>()->onClick.Invoke();
    EXPECT_EQ(ads->clicks, std::vector<std::string>{"billboard1"});
}

}  // namespace
}  // namespace kavrel
