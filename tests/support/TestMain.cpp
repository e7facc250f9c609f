// Every test binary's main. The tests read the source tree's data folder unless the caller
// names another in KAVREL_DATA_DIR; the game itself never looks there.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("KAVREL_DATA_DIR", KAVREL_SOURCE_DIR "/data", /*overwrite=*/0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
