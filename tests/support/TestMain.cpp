// Every test binary's main. The tests read the source tree's data folder unless the caller
// names another in KAVREL_DATA_DIR; the game itself never looks there.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("KAVREL_DATA_DIR", KAVREL_SOURCE_DIR "/data", /*overwrite=*/0);
    // Mesa's software rasteriser and shader cache run worker threads that are still winding
    // down when the leak checker stops the world at exit, which can crash its tracer. Drawing
    // on the calling thread keeps off-screen pictures identical and the exit quiet. Set here,
    // the games these tests start inherit it too.
    setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", /*overwrite=*/0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
