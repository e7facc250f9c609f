// The hub's small companions on scenes of their own: music and interface sounds, the shop
// window's pages, the car-loading panel's fade, the garage wheels, the pop-up hint.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "garage/AlarmWindow.hpp"
#include "garage/GarageCarSpring.hpp"
#include "garage/GarageMusic.hpp"
#include "garage/GarageWheel.hpp"
#include "garage/LoadingCarGaragePanel.hpp"
#include "garage/PointWindow.hpp"
#include "garage/ShopManager.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The tests build tiny scenes in code and check one garage companion at a time, with no real
// garage loaded. Load registers the given builder under one fixed scene name, loads it and runs a
// frame, and the builder hands its components back through variables the test captured by
// reference. The test then calls the component directly and steps the engine for whatever changes
// over time, such as fades, wheel poses and the hint's timeout. Pointers taken in a builder belong
// to that load, so a test that loads again takes a fresh set.
class GarageCompanions : public ::testing::Test {
  protected:
    // The frame runs before the active scene is read, so the builder has filled the caller's
    // captured pointers by the time this returns.
    Scene& Load(SceneBuilder b) {
        SceneManager::Register("CompanionTest", std::move(b));
        SceneManager::LoadScene("CompanionTest");
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    test::TestEngine engine;
};

std::shared_ptr<AudioClip> Clip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->length = 1;
    return c;
}

struct MusicRig {
    GarageMusic* music = nullptr;
    AudioSource* musicSource = nullptr;
    AudioSource* uiSource = nullptr;
};

// Wires both sources and every named clip into the component by hand. The clip names matter,
// because the interface source's history is later compared with them.
MusicRig BuildMusic(Scene& s) {
    MusicRig rig;
    GameObject& o = s.add("Music");
    rig.music = &o.add<GarageMusic>();
    rig.musicSource = &o.add("Garage_Music").add<AudioSource>();
    // With playOnAwake off, a theme found playing in a test was started by GarageMusic and not by
    // the source itself.
    rig.musicSource->playOnAwake = false;
    rig.musicSource->clip = Clip("Theme");
    rig.uiSource = &o.add("Garage_ui").add<AudioSource>();
    rig.uiSource->playOnAwake = false;
    GarageMusic& m = *rig.music;
    m.Garage_Music = *rig.musicSource;
    m.Garage_ui = *rig.uiSource;
    m.Spoiler = Clip("Spoiler");
    m.Rim = Clip("Rim");
    m.Spray = Clip("Spray");
    m.Purchase = Clip("Purchase");
    m.FailPurchase = Clip("FailPurchase");
    m.Click = Clip("Click");
    m.StartGame = Clip("StartGame");
    return rig;
}

TEST_F(GarageCompanions, MusicStartsAtTheStoredInterfaceVolume) {
    struct Case {
        float stored;  // < 0: absent
        float expected;
    };
    // An absent key gives full volume, while a stored 0 is a real choice and gives silence. Even
    // at 0 the theme is expected to be playing, so the volume never decides whether the music
    // runs.
    for (Case c : {Case{-1, 1.0f}, Case{0.25f, 0.25f}, Case{0, 0}}) {
        SCOPED_TRACE(c.stored);
        // Clears the previous case's value. It also makes the -1 case truly absent, since that
        // case writes nothing.
        PlayerStore::DeleteAll();
        if (c.stored >= 0) PlayerStore::SetFloat(Keys::UiSound, c.stored);
        MusicRig rig;
        Load([&](Scene& s) { rig = BuildMusic(s); });
        engine->Step();
        EXPECT_FLOAT_EQ(rig.music->UiMaxSound, c.expected);
        EXPECT_FLOAT_EQ(rig.musicSource->volume(), c.expected);
        EXPECT_FLOAT_EQ(rig.uiSource->volume(), c.expected);
        EXPECT_TRUE(rig.musicSource->isPlaying());
    }

    // The settings panel changes the volume: the music goes on at the new one.
    MusicRig rig;
    // The last case left 0 in the store, so this rig starts silent and the 0.5 checked below has
    // to come from refreshSound.
    Load([&](Scene& s) { rig = BuildMusic(s); });
    engine->Step();
    PlayerStore::SetFloat(Keys::UiSound, 0.5f);
    // Stopping first shows that refreshSound applies the new volume without starting the music
    // again; that is left to StartMusic.
    rig.music->StopMusic();
    rig.music->refreshSound();
    EXPECT_FALSE(rig.musicSource->isPlaying());
    EXPECT_FLOAT_EQ(rig.musicSource->volume(), 0.5f);
    rig.music->StartMusic();
    EXPECT_TRUE(rig.musicSource->isPlaying());
}

TEST_F(GarageCompanions, InterfaceSoundsPlayByName) {
    MusicRig rig;
    Load([&](Scene& s) { rig = BuildMusic(s); });
    engine->Step();
    // Six of the eight names reach the history, in call order. "Bogus" and the lower-case "click"
    // add nothing, so names are matched exactly and an unknown one is ignored.
    for (const char* name :
         {"Spoiler", "Rim", "Spray", "Purchase", "FailPurchase", "Click", "Bogus", "click"})
        rig.music->soundPlay(name);
    EXPECT_EQ(rig.uiSource->history(),
              (std::vector<std::string>{"Spoiler", "Rim", "Spray", "Purchase", "FailPurchase", "Click"}));
    EXPECT_TRUE(rig.musicSource->isPlaying());

    // StartGame is the one sound here that also stops the theme; after the six others it was still
    // playing.
    rig.music->soundPlay("StartGame");
    EXPECT_FALSE(rig.musicSource->isPlaying());
    EXPECT_EQ(rig.uiSource->history().back(), "StartGame");
}

TEST_F(GarageCompanions, ShopWindowPages) {
    ShopManager* shop = nullptr;
    MusicRig rig;
    Load([&](Scene& s) {
        rig = BuildMusic(s);
        GameObject& o = s.add("Shop");
        shop = &o.add<ShopManager>();
        GameObject& window = o.add("ShopWindow");
        // The window starts closed, so the first ShopVisible call has to open it.
        window.SetActive(false);
        shop->shopWindow = window;
        shop->mainPage = window.add("MainPage");
        shop->musicPage = window.add("GarageMusicPage");
        // The shop needs this link because DisableTest restarts the garage music through it.
        shop->garageMusic = *rig.music;
    });
    engine->Step();

    shop->ShopVisible();
    EXPECT_TRUE(shop->shopWindow->activeSelf());
    // The page is chosen by the string "GarageMusic", not by its object's name, "GarageMusicPage".
    shop->SwitchShopMenu("GarageMusic");
    EXPECT_FALSE(shop->mainPage->activeSelf());
    EXPECT_TRUE(shop->musicPage->activeSelf());
    shop->SwitchShopMenu("Settings");  // no such page: nothing changes
    EXPECT_FALSE(shop->mainPage->activeSelf());
    EXPECT_TRUE(shop->musicPage->activeSelf());

    // A music test stopped the garage music; leaving it brings the music and the main page back.
    rig.music->StopMusic();
    shop->DisableTest();
    EXPECT_TRUE(rig.musicSource->isPlaying());
    EXPECT_TRUE(shop->mainPage->activeSelf());
    EXPECT_FALSE(shop->musicPage->activeSelf());
    // The same call that opened the window now closes it: ShopVisible is a toggle, so callers must
    // know the current state.
    shop->ShopVisible();
    EXPECT_FALSE(shop->shopWindow->activeSelf());
}

TEST_F(GarageCompanions, LoadingPanelFadesAndBlocksTouchesWhileACarLoads) {
    LoadingCarGaragePanel* panel = nullptr;
    auto placeholder = std::make_shared<Sprite>();
    auto logo = std::make_shared<Sprite>();
    Load([&](Scene& s) {
        GameObject& o = s.add("loadingCars");
        o.add<RectTransform>();
        o.add<Image>();
        // Starting from 0 is what makes the value after the first frame predictable.
        o.add<CanvasGroup>().alpha = 0;
        panel = &o.add<LoadingCarGaragePanel>();
        // The children are read back by index, 0 logo, 1 name, 2 maker and 3 special mark, so the
        // order in which they are added here must stay.
        o.add("Logo").add<Image>();
        o.add("Name").add<RtlText>();
        o.add("Maker").add<RtlText>();
        o.add("Special").SetActive(false);
    });
    GameObject& o = panel->object();
    auto alpha = [&] { return o.get<CanvasGroup>()->alpha; };

    panel->ShowCar(logo, "پیکان", "ایران خودرو", true);
    EXPECT_EQ(o.childAt(0)->get<Image>()->sprite, logo);
    EXPECT_EQ(o.child(1).get<Text>()->text, "پیکان");
    EXPECT_EQ(o.child(2).get<Text>()->text, "ایران خودرو");
    EXPECT_TRUE(o.child(3).activeSelf());
    engine->Step(0.05f);
    // One frame of 0.05 s moves half way: lerp with factor 0.05 x 10.
    EXPECT_NEAR(alpha(), 0.5f, 1e-4f);
    EXPECT_TRUE(o.get<Image>()->raycastTarget);
    // Each frame covers a share of the remaining distance, so the fade nears its target without
    // landing on it exactly. That is why the end values are compared with a tolerance.
    engine->StepFrames(60);
    EXPECT_NEAR(alpha(), 1.0f, 1e-3f);

    // Already shown: the emptying show does not wipe the coming car's name.
    panel->ShowEmpty(placeholder);
    EXPECT_EQ(o.child(1).get<Text>()->text, "پیکان");

    // Clear drops activeNow, the texts and the logo at once. Touches are let through a frame
    // later, and the fade takes many frames more.
    panel->Clear(placeholder);
    EXPECT_FALSE(panel->activeNow);
    EXPECT_EQ(o.childAt(0)->get<Image>()->sprite, placeholder);
    EXPECT_EQ(o.child(1).get<Text>()->text, "");
    EXPECT_EQ(o.child(2).get<Text>()->text, "");
    engine->Step();
    EXPECT_FALSE(o.get<Image>()->raycastTarget);
    engine->StepFrames(120);
    EXPECT_NEAR(alpha(), 0.0f, 1e-3f);

    // After a Clear the same call does bring the panel up again, with the name still empty.
    panel->ShowEmpty(placeholder);
    EXPECT_TRUE(panel->activeNow);
    EXPECT_EQ(o.child(1).get<Text>()->text, "");
}

TEST_F(GarageCompanions, GarageWheelFollowsItsColliderAndLeansByCamber) {
    GarageCarSpring* springs[2] = {};
    WheelCollider* colliders[2] = {};
    GameObject* wheels[2] = {};
    Load([&](Scene& s) {
        GameObject& car = s.add("Car");
        car.transform().setLocalPosition({0, 1, 0});
        // The two wheels differ in name and in side, "1" at x = -0.8 and "2" at x = 0.8. The first
        // is expected to be turned half round and the second not at all.
        const char* names[2] = {"1", "2"};
        for (int i = 0; i < 2; ++i) {
            GameObject& col = car.add(names[i]);
            col.transform().setLocalPosition({i == 0 ? -0.8f : 0.8f, 0.3f, 1.3f});
            colliders[i] = &col.add<WheelCollider>();
            colliders[i]->suspensionDistance = 0.2f;
            colliders[i]->steerAngle = 15;
            springs[i] = &col.add<GarageCarSpring>();
            springs[i]->camber = 4;
            wheels[i] = &car.add(std::string("Wheel") + names[i]);
            springs[i]->wheel = *wheels[i];
        }
    });
    engine->Step();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Transform& col = colliders[i]->transform();
        Vector3 euler = col.localEulerAngles();
        // A half turn may read as 180 or -180 degrees, so the sign is dropped before comparing.
        EXPECT_NEAR(std::abs(WrapAngle(euler.y)), i == 0 ? 180.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(WrapAngle(euler.z), 4.0f, 1e-3f);
        EXPECT_NEAR(WrapAngle(euler.x), 0.0f, 1e-3f);
        engine->Step();  // the wheel follows the collider as it now stands
        // The wheel hangs the full 0.2 below the collider along the collider's own up axis, not
        // straight down. The collider stands at height 1 + 0.3 = 1.3, and with a lean of 4 degrees
        // the drop is 0.2 x cos 4 = 0.1995, so the wheel sits at about 1.1005.
        Vector3 expected = col.position() - col.up() * 0.2f;
        Vector3 got = wheels[i]->transform().position();
        EXPECT_NEAR(got.x, expected.x, 1e-4f);
        EXPECT_NEAR(got.y, expected.y, 1e-4f);
        EXPECT_NEAR(got.z, expected.z, 1e-4f);
        // The 15 degrees of steering are multiplied on the right, so they turn about the
        // collider's leaning axis. Comparing forward vectors checks heading and pitch but leaves
        // roll about that vector unchecked.
        Quaternion want = col.rotation() * Quaternion::Euler(0, 15, 0);
        Vector3 f = wheels[i]->transform().forward(), wf = want * Vector3::forward();
        EXPECT_NEAR(f.x, wf.x, 1e-4f);
        EXPECT_NEAR(f.y, wf.y, 1e-4f);
        EXPECT_NEAR(f.z, wf.z, 1e-4f);
    }
}

TEST_F(GarageCompanions, TappedWheelAndPopUpHint) {
    GarageWheel* wheel = nullptr;
    Animator* hint = nullptr;
    Load([&](Scene& s) {
        GameObject& w = s.add("Wheel");
        w.add<Animator>();
        wheel = &w.add<GarageWheel>();
        GameObject& h = s.add("Hint");
        hint = &h.add<Animator>();
        h.add<PointWindow>();
    });
    wheel->Press();
    EXPECT_TRUE(wheel->object().get<Animator>()->GetBool("F"));

    engine->Step();
    EXPECT_TRUE(hint->GetBool("Open"));
    // The hint stays up for about two seconds: it is still open after 1.9 and closed after 2.1.
    // The gap on either side absorbs the frames already run.
    engine->StepSeconds(1.9);
    EXPECT_TRUE(hint->GetBool("Open"));
    engine->StepSeconds(0.2);
    EXPECT_FALSE(hint->GetBool("Open"));
}

TEST_F(GarageCompanions, MessageWindowShowsAndHides) {
    AlarmWindow* alarm = nullptr;
    Button* ok = nullptr;
    Load([&](Scene& s) {
        GameObject& o = s.add("Alarm");
        alarm = &o.add<AlarmWindow>();
        GameObject& w = o.add("Window");
        w.SetActive(false);
        alarm->Window = w;
        alarm->Title = w.add("Title").add<RtlText>();
        alarm->text = w.add("text").add<RtlText>();
        // No handler is attached here, so the closing checked at the end has to come from
        // AlarmWindow's own link to the button.
        ok = &w.add("ok").add<Button>();
        alarm->ok = *ok;
    });
    EXPECT_FALSE(alarm->isShowing());
    alarm->ShowError("اخطار", "متن");
    EXPECT_TRUE(alarm->isShowing());
    EXPECT_EQ(alarm->Title->text, "اخطار");
    EXPECT_EQ(alarm->text->text, "متن");
    // A press that did not go through would make the next check meaningless, hence the assertion.
    ASSERT_TRUE(ok->Press());
    EXPECT_FALSE(alarm->isShowing());
}

}  // namespace
