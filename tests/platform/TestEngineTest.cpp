// The tests' engine wrapper: a restart is a relaunch with the same settings, not the defaults.
#include <gtest/gtest.h>

#include "tests/support/TestEngine.hpp"

using namespace kavrel;

TEST(TestEngineTest, RestartKeepsTheCallersConfiguration) {
    EngineConfig cfg;
    cfg.frameTime = 0.05f;
    cfg.fixedDeltaTime = 0.01f;
    cfg.sceneLoadFrames = 7;
    test::TestEngine engine("", cfg);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first engine" : "after restart");
        const EngineConfig& now = engine->config();
        EXPECT_EQ(now.frameTime, 0.05f);
        EXPECT_EQ(now.fixedDeltaTime, 0.01f);
        EXPECT_EQ(now.sceneLoadFrames, 7);
        EXPECT_EQ(now.dataDir, engine.dir());
        engine.restart();
    }
}
