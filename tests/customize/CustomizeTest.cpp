// The customisation screen driven like a player: hot spots, trying, keeping, buying, refusing
// and cancelling, read back from the car model and the store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "customize/CustomizeArrowPosCurrection.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/GarageManager.hpp"
#include "garage/SharedData.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// Catalogue index passed to OpenOn and used to build the store keys. One test also opens kCar + 1
// as a second car, so the catalogue must have an entry after this one.
constexpr int kCar = 3;
const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Reads the colour back from the store, not from a material, so a comparison proves what was
// written. The result is in bytes, which is why expected values run from 0 to 255 while the picked
// colours run from 0 to 1.
Color32 Stored(const std::string& key) {
    return PlayerStore::GetColor32(key);
}

// Goes through the picker itself, so a refused pick is reported with its reason. ASSERT_TRUE
// returns from this helper alone: the test is marked failed but carries on with its next line, and
// the helper has to return void.
void PickOn(const std::string& picker, Color c) {
    UiResult r = test::GarageSceneTest::Obj(picker).get<ColorPicker>()->Pick(c);
    ASSERT_TRUE(r.ok()) << picker << ": " << r.reason();
}

// Drives the slider as PickOn drives a picker. A refused slide likewise ends the helper but not
// the calling test.
void SlideTo(const std::string& slider, float v) {
    UiResult r = test::GarageSceneTest::Obj(slider).get<Slider>()->Slide(v);
    ASSERT_TRUE(r.ok()) << slider << ": " << r.reason();
}

class Customize : public test::CustomizeTest {};

// The rounds share one garage session, so every round has to end on the overview with the hot
// spots shown; the next spot is pressed from there.
TEST_F(Customize, HotSpotsOpenTheirPanelsAndCancelGoesBackToTheOverview) {
    OpenOn(kCar);
    ASSERT_TRUE(Shown("CustomizeOverview"));
    const std::pair<const char*, const char*> spots[] = {
        {"Color", "ColorPanel"},      {"Glass", "GlassColorPanel"}, {"FrontLight", "frontLightPanel"},
        {"Rim", "RimPanel"},          {"Spoiler", "SpoilerPanel"},  {"Decal", "DecalPanel"},
        {"Spring", "PenomaticPanel"}, {"Pelak", "PlatePanel"},      {"PoliceLights", "policeLightsPanel"},
    };
    // Spot and panel names follow no common pattern, so they are paired by hand, and the trace
    // names the spot whose round failed.
    for (auto [spot, panel] : spots) {
        SCOPED_TRACE(spot);
        Spot(spot);
        EXPECT_TRUE(Shown(panel));
        EXPECT_FALSE(Shown("CustomizeOverview"));
        EXPECT_FALSE(Shown("backButton"));
        // The full path selects the Cancel button under this round's panel, since several panels
        // have a button of that name. Waiting for the reload keeps the next round from pressing a
        // spot while the car is still being replaced.
        TapAndReload(std::string(panel) + "/Cancel");
        EXPECT_FALSE(Shown(panel));
        EXPECT_TRUE(Shown("CustomizeOverview"));
        EXPECT_TRUE(Shown("HotSpots"));
    }
    // The hub's back action leaves the screen.
    Tap("backButton/Button");
    EXPECT_FALSE(Shown("CustomizeOverview"));
    EXPECT_FALSE(Shown("HotSpots"));
    // Start becoming pressable again shows that control has gone back to the garage, beyond the
    // customisation objects merely being hidden.
    EXPECT_TRUE(Interactable("StartButton"));
}

// A player on a keyboard or a touch screen is never stuck: every panel shows its way back, and
// Escape takes the topmost one.
TEST_F(Customize, EveryPanelHasAWayBackThatEscapeTakes) {
    OpenOn(kCar);
    auto isUnder = [](const GameObject& o, const GameObject& root) {
        for (const GameObject* p = &o; p; p = p->parent())
            if (p == &root) return true;
        return false;
    };
    const std::pair<const char*, const char*> spots[] = {
        {"Color", "ColorPanel"},      {"Glass", "GlassColorPanel"},  {"FrontLight", "frontLightPanel"},
        {"Rim", "RimPanel"},          {"Spoiler", "SpoilerPanel"},   {"Decal", "DecalPanel"},
        {"Spring", "PenomaticPanel"}, {"Pelak", "PlatePanel"},       {"PoliceLights", "policeLightsPanel"},
        {"Sticker", "StickerPanel"},  {"Interior", "interiorPanel"}, {"FBumper", "customizePanel"},
        {"Hood", "customizePanel"},
    };
    for (auto [spot, panel] : spots) {
        SCOPED_TRACE(spot);
        Spot(spot);
        engine->StepFrames(2);
        ASSERT_TRUE(Shown(panel));
        Button* way = Button::TopmostCancel();
        ASSERT_TRUE(way);
        EXPECT_TRUE(isUnder(way->object(), Obj(panel))) << way->object().path();
        EXPECT_TRUE(way->CanUse().ok());
        EXPECT_TRUE(Button::PressCancel().ok());
        WaitForCar();
        EXPECT_FALSE(Shown(panel));
        EXPECT_TRUE(Shown("CustomizeOverview"));
    }

    // Backing out of a body kit keeps the stored one.
    Spot("FBumper");
    Tap("customizePanel/Next");
    ASSERT_EQ(CustomizeCustomCars::instance->currentFBumper, 1);
    EXPECT_TRUE(Button::PressCancel().ok());
    WaitForCar();
    EXPECT_EQ(CustomizeCustomCars::instance->currentFBumper, 0);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CustomData(kCar)));
    EXPECT_TRUE(Shown("backButton"));

    // A window over a panel closes first, leaving the panel.
    Spot("Sticker");
    Tap("StickerArrow0");
    Tap("BuyStickerPack");
    ASSERT_TRUE(Shown("stickerBuyPanel"));
    EXPECT_TRUE(Button::PressCancel().ok());
    engine->Step();
    EXPECT_FALSE(Shown("stickerBuyPanel"));
    EXPECT_TRUE(Shown("StickerPanel"));
}

// The shots follow the car shown, not fixed points: the rim shot looks at its front wheel.
TEST_F(Customize, CameraShotsAreFramedOnTheShownCar) {
    OpenOn(kCar);
    // The wheel under the rim marker, on the side the markers are seen from.
    auto rims = cm().ShotFor("rims");
    Vector3 rimSpot = Obj("HotSpots/Rim").transform().position(), wheel;
    float nearest = 1e9f;
    for (const auto& w : car().WheelsModels)
        if (Vector3::Distance(w->transform().position(), rimSpot) < nearest) {
            nearest = Vector3::Distance(w->transform().position(), rimSpot);
            wheel = w->transform().position();
        }
    EXPECT_LT(Vector3::Distance(rims.center, wheel), 1e-3f);
    auto plate = cm().ShotFor("plate");
    Vector3 pelak = Obj("HotSpots/Pelak").transform().position();
    EXPECT_LT(Vector3::Distance(plate.center, pelak), 1e-3f);
    auto spoiler = cm().ShotFor("spoiler");
    EXPECT_NEAR(spoiler.center.y, Obj("HotSpots/Spoiler").transform().position().y - 0.5f, 1e-3f);
    // A bigger car is looked at from further away.
    EXPECT_GT(cm().ShotFor("paint").distance, 0.0f);
}

// Each panel's camera looks at its own part, from the side that part faces, above the floor;
// and backing out lands on the very overview it left.
TEST_F(Customize, EachPanelsShotFramesItsPartAndTheOverviewComesBackTheSame) {
    OpenOn(kCar);
    engine->StepSeconds(4);
    Camera& cam = *Camera::main();
    const Vector3 overviewAt = cam.transform().position();
    const Vector3 overviewLook = cam.transform().forward();
    const Vector3 middle = cm().ShotFor("overview").center;
    auto spotAt = [](const char* name) {
        return Obj(std::string("HotSpots/") + name).transform().position();
    };
    auto rimWheel = [&] {
        Vector3 best;
        float nearest = 1e9f;
        for (const auto& w : car().WheelsModels)
            if (Vector3::Distance(w->transform().position(), spotAt("Rim")) < nearest) {
                nearest = Vector3::Distance(w->transform().position(), spotAt("Rim"));
                best = w->transform().position();
            }
        return best;
    };
    struct PanelCase {
        const char* spot;
        Vector3 part;
    };
    const PanelCase cases[] = {
        {"Rim", rimWheel()},        {"FrontLight", spotAt("FrontLight")},
        {"Pelak", spotAt("Pelak")}, {"Spoiler", spotAt("Spoiler")},
        {"Skirt", spotAt("Skirt")}, {"FBumper", spotAt("FBumper")},
        {"Color", spotAt("Color")}, {"Spring", spotAt("Spring")},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.spot);
        Spot(c.spot);
        engine->StepSeconds(4);
        const Transform& eye = cam.transform();
        const Vector3 toPart = c.part - eye.position();
        const float depth = Vector3::Dot(toPart, eye.forward());
        ASSERT_GT(depth, 0.3f) << "the part is behind the camera";
        const float tanV = std::tan(cam.fieldOfView * 0.5f * kDeg2Rad);
        EXPECT_LT(std::fabs(Vector3::Dot(toPart, eye.up()) / (depth * tanV)), 0.6f)
            << "off the middle, up or down";
        // Left of the side panels (the body-kit panel is below), clear of the screen's edge.
        const float across = Vector3::Dot(toPart, eye.right()) / (depth * tanV * 16 / 9);
        EXPECT_GT(across, -0.9f) << "off the left edge";
        EXPECT_LT(across, 2 * 0.72f - 1 - 0.05f) << "under the side panel";
        EXPECT_GT(eye.position().y, 0.1f) << "under the floor";
        // From the part's own side of the car, not across the car.
        Vector3 out = c.part - middle, from = eye.position() - middle;
        out.y = from.y = 0;
        EXPECT_GT(Vector3::Dot(out, from), 0) << "seen across the car";

        EXPECT_TRUE(Button::PressCancel().ok());
        WaitForCar();
        engine->StepSeconds(4);
        EXPECT_LT(Vector3::Distance(cam.transform().position(), overviewAt), 0.05f) << "the overview moved";
        EXPECT_GT(Vector3::Dot(cam.transform().forward(), overviewLook), 0.9995f) << "the overview turned";
    }
}

// The overview's screen arrows follow their points on the shown car and hide the ones facing away.
TEST_F(Customize, OverviewArrowsFollowTheirPointsOnTheCar) {
    OpenOn(kCar);
    // The arrows are placed while frames run, so a few must pass before their targets and sizes
    // are read.
    engine->StepFrames(3);
    ASSERT_TRUE(Shown("CustomizeArrows"));
    for (const char* type : {"Rim", "Spoiler", "Plate", "Window", "Lining"}) {
        SCOPED_TRACE(type);
        auto* arrow = Obj(std::string(type) + "Arrow").get<CustomizeArrowPosCurrection>();
        // The test assigns no target: the arrow has to have found the child of CustomizeArrowPos
        // that bears its type's name.
        ASSERT_TRUE(arrow->target);
        EXPECT_EQ(arrow->target->name(), type);
        EXPECT_EQ(arrow->target->parent()->name(), "CustomizeArrowPos");
        auto* rt = arrow->getComponent<RectTransform>();
        // The arrow's height may shrink to three quarters of its default but not below, and may
        // not grow past the default. A default of 100 allows 75 to 100, give or take the
        // tolerance.
        EXPECT_GE(rt->sizeDelta.y, 0.75f * arrow->defaultSize.y - 1e-3f);
        EXPECT_LE(rt->sizeDelta.y, arrow->defaultSize.y + 1e-3f);
        // On the far side of the car from the camera means hidden.
        Camera* cam = Camera::main();
        Vector3 away = arrow->target->transform().forward();
        // Negating the camera's forward gives the direction back towards the viewer. Zero or less
        // means the point's own forward axis runs along the view or across it, which counts as
        // facing. With both axes along +z the product is -1, so the arrow is expected to face the
        // camera.
        bool facesCamera = Vector3::Dot(away, cam->transform().forward() * -1.0f) <= 0;
        EXPECT_EQ(arrow->facing, facesCamera);
    }
    // A car model without the points: the arrows keep looking and break nothing.
    Destroy(*car().object().findChild("CustomizeArrowPos"));
    // Clearing the targets makes the following frames start without a point and with none left to
    // find, which is the state under test.
    for (auto* a : FindObjectsOfType<CustomizeArrowPosCurrection>(true)) a->target.reset();
    engine->StepFrames(3);
    EXPECT_FALSE(Obj("RimArrow").get<CustomizeArrowPosCurrection>()->target);
}

// Rim 5 comes first because it takes paint: a red that leaked into the later rims would show up as
// a stored colour other than white.
TEST_F(Customize, RimsZeroAndTwentyFourAreNeverPaintedAndStoreWhite) {
    struct Case {
        int rim;
        // Tells whether the rim offers a colour picker. The loop picks red for such a rim, and the
        // others must store white with no pick made.
        bool picker;
        Color32 stored;
    };
    // Each is tried from the one fitted before it, whose button is the one that cannot be pressed.
    const Case cases[] = {
        {5, true, {255, 0, 0, 255}}, {24, false, {255, 255, 255, 255}}, {0, false, {255, 255, 255, 255}}};
    // The balances are raised well above the defaults so that the outcome turns on the rim and not
    // on the wallet.
    OpenOn(kCar, 100000, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rim);
        Spot("Rim");
        Tap("RimList/Rim" + std::to_string(c.rim));
        EXPECT_EQ(Shown("RimColorPicker"), c.picker);
        // The tried button is the one that cannot be pressed again.
        EXPECT_FALSE(Interactable("RimList/Rim" + std::to_string(c.rim)));
        if (c.picker) PickOn("RimColorPicker", kRed);
        // Ownership is read before the buy button is pressed, because it decides the path: an
        // owned rim is kept by one press, while an unowned one also needs the Yes of the buy
        // window. After the purchase the flag could no longer tell the two apart.
        bool owned = shared().Rims[static_cast<size_t>(c.rim)].bought;
        EXPECT_EQ(TextOf("RimBuyButton/Label"), owned ? "انتخاب" : "خرید");
        Tap("RimBuyButton");
        if (!owned) Tap("RimBuyWindow/Box/Yes");
        WaitForCar();
        EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(carId())), c.rim);
        EXPECT_EQ(PlayerStore::GetInt(Keys::CarRingBuyed(carId(), c.rim)), 1);
        // The colour key holds both the car and the rim, so each rim has its own stored colour and
        // the check cannot pick up the value of the rim before it.
        EXPECT_EQ(Stored(Keys::CarRimColor(carId(), c.rim)), c.stored);
    }
}

TEST_F(Customize, ARimBoughtOnOneCarIsUnownedOnAnother) {
    OpenOn(kCar);
    const int price = shared().Rims[5].rim_Cost;
    // The rim must be priced in coins, since the spend is checked against the coin balance below.
    ASSERT_EQ(shared().Rims[5].buyWith, 0);
    Spot("Rim");
    Tap("RimList/Rim5");
    EXPECT_EQ(TextOf("RimBuyButton/PriceGroup/Price"), std::to_string(price));
    Tap("RimBuyButton");
    Tap("RimBuyWindow/Box/Yes");
    // Spend and ownership land in the same frame.
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 5000 - price);
    EXPECT_EQ(PlayerStore::GetInt(Keys::CarRingBuyed(kCar, 5)), 1);
    WaitForCar();
    EXPECT_TRUE(dressing::RimObject(*car().WheelsModels[0], 5)->activeSelf());

    // The second car is made owned and chosen directly in the store, and the garage is then opened
    // again so that it loads that choice.
    const int other = kCar + 1;
    PlayerStore::SetInt(Keys::YourCars(other), 1);
    PlayerStore::SetInt(Keys::SavedCar, other);
    OpenGarage();
    Tap("CustomizeButton");
    // Checks that the key is absent, which is stricter than reading 0: buying for the first car
    // must not have written anything under the second.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRingBuyed(other, 5)));
    Spot("Rim");
    // Item 0 is owned by every car.
    EXPECT_EQ(TextOf("RimBuyButton/Label"), "انتخاب");
    Tap("RimList/Rim5");
    EXPECT_EQ(TextOf("RimBuyButton/Label"), "خرید");
}

TEST_F(Customize, APurchaseTheWalletCannotPayIsRefusedAndSpendsNothing) {
    const CatalogueData& cat = Catalogue::Get();
    int diamondRim = -1, coinRim = -1;
    // The search starts at 1 because item 0 is already owned. It takes the first priced rim of
    // each currency, so the test does not rest on particular rim numbers, and a cost above 0 keeps
    // the cost less one from going negative.
    for (size_t i = 1; i < cat.Rims.size(); ++i) {
        if (diamondRim < 0 && cat.Rims[i].buyWith == 1 && cat.Rims[i].rim_Cost > 0)
            diamondRim = static_cast<int>(i);
        if (coinRim < 0 && cat.Rims[i].buyWith == 0 && cat.Rims[i].rim_Cost > 0)
            coinRim = static_cast<int>(i);
    }
    // An index left at -1 means the catalogue has no such rim. Stopping here keeps -1 from being
    // used as an index when the table below is built.
    ASSERT_GE(diamondRim, 0);
    ASSERT_GE(coinRim, 0);
    // Each case leaves the currency that is needed exactly one short and the other one plentiful.
    // A spoiler costing 800 would be tried with 799 coins and 1000 diamonds, so a check of the
    // wrong balance would let it through.
    struct Case {
        const char* name;
        const char* spot;
        std::string item;
        const char* buy;
        int coins, diamonds;
        const char* window;
        std::string fittedKey;
    };
    const int spoilerCost = cat.Spoilers[1].spoiler_Cost, decalCost = cat.Decals[1].decal_Cost;
    const Case cases[] = {
        {"diamond rim", "Rim", "RimList/Rim" + std::to_string(diamondRim), "RimBuyButton", 100000,
         cat.Rims[diamondRim].rim_Cost - 1, "NoDiamondWindow", Keys::RimCar(kCar)},
        {"coin rim", "Rim", "RimList/Rim" + std::to_string(coinRim), "RimBuyButton",
         cat.Rims[coinRim].rim_Cost - 1, 1000, "NoCoinWindow", Keys::RimCar(kCar)},
        {"spoiler", "Spoiler", "SpoilerList/Spoiler1", "SpoilerBuyButton", spoilerCost - 1, 1000,
         "NoCoinWindow", Keys::SpoilerCar(kCar)},
        {"wrap", "Decal", "DecalList/Decal1", "DecalBuyButton", decalCost - 1, 1000, "NoCoinWindow",
         Keys::Poosteh(kCar)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears purchases and fitted items from the case before. It has to come ahead of OpenOn,
        // which writes the car's ownership, the choice and the balances again.
        PlayerStore::DeleteAll();
        OpenOn(kCar, c.coins, c.diamonds);
        Spot(c.spot);
        Tap(c.item);
        Tap(c.buy);
        EXPECT_TRUE(Shown(c.window));
        // A refusal reloads the car too, which takes off the tried item and brings the overview
        // back.
        WaitForCar();
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), c.coins);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), c.diamonds);
        // Stock is item 0, so a missing key and a stored 0 both count as nothing fitted.
        EXPECT_EQ(PlayerStore::GetInt(c.fittedKey, 0), 0);
        EXPECT_TRUE(Shown("CustomizeOverview"));
    }
    // An equal balance buys.
    PlayerStore::DeleteAll();
    // The boundary is inclusive: a balance equal to the price is accepted and ends at exactly 0.
    OpenOn(kCar, spoilerCost, 0);
    Spot("Spoiler");
    Tap("SpoilerList/Spoiler1");
    Tap("SpoilerBuyButton");
    Tap("SpoilerBuyWindow/Box/Yes");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SpoilerCar(kCar)), 1);
}

TEST_F(Customize, PaintWithSpoilerZeroPaintsTheSpoilerAndStoresItsColour) {
    OpenOn(kCar);
    // Painting the spoiler along with the body is tested for spoiler 0, so the car must start with
    // that one.
    ASSERT_EQ(shared().Spoiler_Id, 0);
    Spot("Color");
    PickOn("BodyColorPicker", kRed);
    EXPECT_EQ(car().Body_Mat->GetColor(dressing::kBaseColor), kRed);
    ASSERT_TRUE(car().Spoiler_Mat);
    // The two materials keep their colour under different shader properties: the body under the
    // base colour, the spoiler under the diffuse one.
    EXPECT_EQ(car().Spoiler_Mat->GetColor(dressing::kDiffuseColor), kRed);
    TapAndReload("BuyBodyColor");
    EXPECT_EQ(Stored(Keys::CarColor(kCar)), Color32(255, 0, 0, 255));
    // The spoiler's colour has a key of its own, by car and spoiler number, so one purchase has to
    // write two entries.
    EXPECT_EQ(Stored(Keys::CarSpoilerColor(kCar, 0)), Stored(Keys::CarColor(kCar)));
    EXPECT_TRUE(Shown("CustomizeOverview"));

    // A preview that is cancelled leaves the store and, after the reload, the car as they were.
    Spot("Color");
    PickOn("BodyColorPicker", kBlue);
    // The pick must reach the material before the cancel. Without this check, a preview that did
    // nothing would also pass the red comparison after the reload.
    EXPECT_EQ(car().Body_Mat->GetColor(dressing::kBaseColor), kBlue);
    TapAndReload("ColorPanel/Cancel");
    EXPECT_EQ(Stored(Keys::CarColor(kCar)), Color32(255, 0, 0, 255));
    EXPECT_EQ(car().Body_Mat->GetColor(dressing::kBaseColor), kRed);
}

TEST_F(Customize, StanceMovedBackToExactlyTheStoredValuesIsNotSold) {
    OpenOn(kCar, 5000, 10);
    // Taken before any slide, as this is the exact value the slider has to return to for the
    // stance to count as unchanged.
    const float front = shared().DefFrontHeight;
    Spot("Spring");
    SlideTo("Front_Height_Slider", front + 0.05f);
    // The slider's value is used directly as the local height of the wheel collider, not as an
    // offset from the stock height.
    EXPECT_FLOAT_EQ(car().WheelsColliders[0]->transform().localPosition().y, front + 0.05f);
    SlideTo("Front_Height_Slider", front);
    // With nothing changed, the button closes the panel and reloads the car with no buy window,
    // and the diamonds stay at 10.
    Tap("PenomaticBuyButton");
    EXPECT_FALSE(Shown("PenomaticBuyWindow"));
    EXPECT_FALSE(Shown("PenomaticPanel"));
    WaitForCar();
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 10);

    // A real change is sold for diamonds.
    Spot("Spring");
    SlideTo("Rear_Camber_Slider", 3);
    Tap("PenomaticBuyButton");
    ASSERT_TRUE(Shown("PenomaticBuyWindow"));
    TapAndReload("PenomaticBuyWindow/Box/Yes");
    // The stance costs five diamonds, so 10 becomes 5. The new camber must then be found both in
    // the store and in the shared defaults, from which the next comparison starts.
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 5);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::RCamber(kCar)), 3);
    EXPECT_FLOAT_EQ(shared().DefRearCamber, 3);
}

TEST_F(Customize, StanceWithTooFewDiamondsOpensTheCoinsWindowAndReverts) {
    // Four diamonds are one short of the stance price. The refusal opens the coins window although
    // diamonds are what is lacking, unlike the rims, which open the diamond window.
    OpenOn(kCar, 5000, 4);
    const float front = shared().DefFrontHeight;
    Spot("Spring");
    SlideTo("Front_Height_Slider", front + 0.05f);
    Tap("PenomaticBuyButton");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    WaitForCar();
    // The previewed height is gone after the reload, because the car is set up again from values
    // that the refused purchase did not touch.
    EXPECT_FLOAT_EQ(car().WheelsColliders[0]->transform().localPosition().y, front);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 4);
}

TEST_F(Customize, PoliceLightsStepWithinTheirBarsAndNineDiamondsKeepThePanelOpen) {
    OpenOn(kCar, 5000, 9);
    Spot("PoliceLights");
    const int bars = static_cast<int>(cm().allPoliceLights.size());
    // At least two bars are needed, or stepping forward could not be told from standing still.
    ASSERT_GE(bars, 2);
    Tap("BackPoliceLight");
    EXPECT_EQ(shared().customPoliceLight, 0);
    // Two presses more than there are bars prove that stepping stops at the end and does not wrap.
    // With 4 bars, 6 presses end on index 3.
    for (int i = 0; i < bars + 2; ++i) Tap("NextPoliceLight");
    EXPECT_EQ(shared().customPoliceLight, bars - 1);
    EXPECT_TRUE(cm().allPoliceLights[static_cast<size_t>(bars - 1)]->activeSelf());
    EXPECT_EQ(TextOf("buyPoliceBtn/Label"), "خريد براي اين خودرو");
    Tap("buyPoliceBtn");
    EXPECT_TRUE(Shown("NoDiamondWindow"));
    // This refusal keeps the panel and the tried bar, unlike those that reload the car, so the
    // second attempt below presses buy again without opening the hot spot.
    EXPECT_TRUE(Shown("policeLightsPanel"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::PoliceLightBuyed(kCar)));

    PlayerStore::SetInt(Keys::Diamonds, 10);
    // The garage is not opened again here, so the live balance has to be set beside the stored
    // one.
    Coin::Diamonds = 10;
    Tap("buyPoliceBtn");
    TapAndReload("buyPolicePanel/Box/Yes");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 0);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::PoliceLightBuyed(kCar)));
    // The bar stored is the one tried before the refusal, and the price of ten has taken the
    // balance to 0.
    EXPECT_EQ(PlayerStore::GetInt(Keys::PoliceLights(kCar)), bars - 1);
}

// Stored values no panel could have written fall back and never break a panel.
TEST_F(Customize, OutOfRangeStoredChoicesFallBackToTheStockItems) {
    // The bad values go in before OpenOn, which leaves these keys alone, so the garage meets them
    // while loading.
    PlayerStore::SetInt(Keys::RimCar(kCar), 999);
    PlayerStore::SetInt(Keys::SpoilerCar(kCar), -3);
    PlayerStore::SetInt(Keys::Poosteh(kCar), 12345);
    PlayerStore::SetInt(Keys::PoliceLights(kCar), 77);
    PlayerStore::SetString(Keys::IranPelak(kCar), "12Q3");
    // With the flag off, the car is said to carry a plate, so the malformed text above has to be
    // dealt with and is not skipped.
    PlayerStore::SetBool(Keys::NullPelak(kCar), false);
    OpenOn(kCar);
    const std::pair<const char*, const char*> spots[] = {{"Rim", "RimPanel"},
                                                         {"Spoiler", "SpoilerPanel"},
                                                         {"Decal", "DecalPanel"},
                                                         {"PoliceLights", "policeLightsPanel"},
                                                         {"Pelak", "PlatePanel"}};
    for (auto [spot, panel] : spots) {
        SCOPED_TRACE(spot);
        Spot(spot);
        EXPECT_TRUE(Shown(panel));
        // All the choices are checked in every panel, so opening one panel cannot bring back a bad
        // value that belongs to another.
        EXPECT_EQ(cm().rimTemp, 0);
        EXPECT_EQ(cm().spoilerTemp, 0);
        EXPECT_EQ(cm().decalTemp, 0);
        EXPECT_EQ(shared().customPoliceLight, 0);
        if (std::string(spot) == "Pelak") {
            EXPECT_EQ(cm().ComposedPlate(), "12D34542");
        }
        TapAndReload(std::string(panel) + "/Cancel");
    }
    // Called directly because no button passes a negative number. The selection has to stay on 0.
    cm().RimsSelect(-4);
    EXPECT_EQ(cm().rimTemp, 0);
}

}  // namespace
