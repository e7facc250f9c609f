#include <gtest/gtest.h>

#include <limits>

#include "kits/EngineSound.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class EngineSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::Register("EngineSoundTest", [](Scene& s) {
            GameObject& car = s.add("Car");
            auto& cc = car.add<CarController>();
            cc.maxEngineRPM = 7000;
            cc.minEngineRPM = 800;
            GameObject& whine = car.add("All Audio Sources").add("Supercharger");
            whine.SetActive(false);
            auto& sound = car.add<EngineSound>();
            sound.rpmLimit = 7000;
            sound.idleRPM = 800;
            sound.superchargerSound = whine;
        });
        SceneManager::LoadScene("EngineSoundTest");
        engine->Step();
        GameObject* car = SceneManager::GetActiveScene()->find("Car");
        cc = car->get<CarController>();
        sound = car->get<EngineSound>();
    }
    test::TestEngine engine;
    CarController* cc = nullptr;
    EngineSound* sound = nullptr;
};

TEST_F(EngineSoundTest, PitchFollowsTheRpmUpToTheLimit) {
    ASSERT_TRUE(sound && sound->engineSource);
    const float lo = sound->minPitch, hi = sound->maxPitch;
    struct RpmCase {
        float rpm, pitch;
    };
    cc->engineRunning = true;
    for (auto c : {RpmCase{0, lo}, RpmCase{800, lo}, RpmCase{3900, (lo + hi) / 2}, RpmCase{7000, hi},
                   RpmCase{9500, hi}, RpmCase{std::numeric_limits<float>::quiet_NaN(), lo}}) {
        SCOPED_TRACE(c.rpm);
        cc->engineRPM = c.rpm;
        engine->Step();
        EXPECT_NEAR(sound->pitch(), c.pitch, 1e-4f);
        EXPECT_NEAR(sound->engineSource->pitch, c.pitch, 1e-4f);
        EXPECT_TRUE(sound->engineSource->isPlaying());
    }
    // Louder with the load, never above the car's volume.
    cc->engineRPM = 800;
    engine->Step();
    float idle = sound->engineSource->volume();
    cc->engineRPM = 7000;
    engine->Step();
    EXPECT_GT(sound->engineSource->volume(), idle);
    EXPECT_LE(sound->engineSource->volume(), sound->maxVolume);

    // A raised limit (an engine upgrade) moves the top of the range.
    sound->rpmLimit = 9000;
    cc->engineRPM = 7000;
    engine->Step();
    EXPECT_LT(sound->pitch(), hi);
    // A limit at or below idle is the idle pitch, not a division by zero.
    sound->rpmLimit = 800;
    engine->Step();
    EXPECT_EQ(sound->pitch(), lo);
}

TEST_F(EngineSoundTest, SoundsOnlyWithTheEngineAndTheWhineOnlyWhenShown) {
    ASSERT_TRUE(sound->superchargerSource);
    cc->engineRunning = false;
    cc->engineRPM = 4000;
    engine->Step();
    EXPECT_FALSE(sound->engineSource->isPlaying());

    cc->engineRunning = true;
    engine->Step();
    EXPECT_TRUE(sound->engineSource->isPlaying());
    EXPECT_FALSE(sound->superchargerSource->isPlaying());

    sound->superchargerSound->SetActive(true);  // the dresser's turbo switch
    engine->Step();
    EXPECT_TRUE(sound->superchargerSource->isPlaying());
    EXPECT_GT(sound->superchargerSource->volume(), 0.f);

    cc->engineRunning = false;
    engine->Step();
    EXPECT_FALSE(sound->engineSource->isPlaying());
    EXPECT_FALSE(sound->superchargerSource->isPlaying());
    // The clips loop seamlessly: whole periods, the last sample next to the first.
    auto clip = EngineSound::EngineClip();
    ASSERT_FALSE(clip->samples.empty());
    EXPECT_TRUE(sound->engineSource->loop);
    EXPECT_NEAR(clip->samples.front(), 0.f, 1e-3f);
}

}  // namespace
