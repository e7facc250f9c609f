// The smoker's smoke and the backfire's flame follow the car's own state.
#include <gtest/gtest.h>

#include "car/CarAdditions.hpp"
#include "car/SmokerEmitter.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

TEST(ExhaustEffects, SmokeFlowsOnlyWhileTheSmokerIsHeldWithChargeLeft) {
    test::TestEngine engine;
    CarAdditions* add = nullptr;
    HeldDriver* held = nullptr;
    ParticleSystem* smoke = nullptr;
    SceneManager::Register("SmokeTest", [&](Scene& scene) {
        GameObject& car = scene.add("Car");
        car.add<CarController>();
        held = &car.add<HeldDriver>();
        add = &car.add<CarAdditions>();
        GameObject& pipe = car.add("Pipe");
        pipe.transform().setLocalEulerAngles({10, 0, 0});
        GameObject& fx = pipe.add("SmokerEffect");
        smoke = &fx.add<ParticleSystem>();
        fx.add<SmokerEmitter>();
    });
    SceneManager::LoadScene("SmokeTest");
    engine->StepFrames(2);
    struct Case {
        bool use, held;
        float charge;
        bool smoking;
    };
    for (const Case& c :
         {Case{true, true, 100, true}, Case{true, false, 100, false}, Case{false, true, 100, false},
          Case{true, true, 4, false}, Case{true, true, 50, true}}) {
        SCOPED_TRACE(std::to_string(c.use) + " " + std::to_string(c.held) + " " + std::to_string(c.charge));
        add->useSmoker = c.use;
        held->held.smoker = c.held;
        add->Smoke = c.charge;
        add->SmokerConsumption = 0;
        engine->StepFrames(3);
        EXPECT_EQ(smoke->isEmitting(), c.smoking);
    }
    // Pointed backwards out of its pipe.
    Vector3 e = smoke->transform().localEulerAngles();
    EXPECT_NEAR(e.y, 180, 0.5f);
}

TEST(ExhaustEffects, ABackfireFlamesAndPopsOnceWhenTheThrottleIsLetGoAtSpeed) {
    test::TestEngine engine;
    CarController* car = nullptr;
    ExhaustFlame* flame = nullptr;
    AudioSource* pop = nullptr;
    HeldDriver* driver = nullptr;
    SceneManager::Register("FlameTest", [&](Scene& scene) {
        GameObject& c = scene.add("Car");
        car = &c.add<CarController>();
        driver = &c.add<HeldDriver>();
        GameObject& fx = c.add("BackfireFlame");
        fx.add<ParticleSystem>();
        pop = &fx.add<AudioSource>();
        flame = &fx.add<ExhaustFlame>();
        flame->pop = *pop;
    });
    SceneManager::LoadScene("FlameTest");
    engine->StepFrames(2);
    struct Case {
        bool backfire;
        float rpm;
        bool flames;
    };
    for (const Case& c : {Case{true, 5000, true}, Case{false, 5000, false}, Case{true, 1000, false}}) {
        SCOPED_TRACE(std::to_string(c.backfire) + " " + std::to_string(c.rpm));
        car->useExhaustFlame = c.backfire;
        size_t pops = pop->history().size();
        driver->held.throttle = 1;
        engine->StepFrames(5);
        car->engineRPM = c.rpm;
        driver->held.throttle = 0;
        for (int i = 0; i < 5 && !flame->burning(); ++i) {
            car->engineRPM = c.rpm;
            engine->Step();
        }
        EXPECT_EQ(flame->burning(), c.flames);
        EXPECT_EQ(pop->history().size(), pops + (c.flames ? 1 : 0));
        engine->StepSeconds(0.5);
        EXPECT_FALSE(flame->burning()) << "a flame is a short burst";
    }
}

}  // namespace
}  // namespace kavrel
