// A phone whose disk is full at launch: the player sees their progress, is told that saving
// fails, and keeps it all once there is room again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "content/Content.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/FullDisk.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

class SaveFailingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Reset();
        Config::Set("network", "off");
        RegisterGameContent();
        dir = test::MakeTempDir("save-failing");
    }
    void TearDown() override {
        device.reset();
        Config::Reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Start() {
        device.reset();
        device = std::make_unique<test::TestEngine>(dir);
        SceneManager::LoadScene("FirstScene");
        (*device)->StepFrames(2);  // loaded, then its first update
    }
    bool StepUntil(const std::function<bool()>& done, double realSeconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            (*device)->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::string Ask(const std::string& line) { return Automation(**device).Execute(line); }

    std::string dir;
    std::unique_ptr<test::TestEngine> device;
};

TEST_F(SaveFailingTest, AFullDiskShowsTheProgressAndANoticeUntilSavingWorks) {
    {
        test::TestEngine first(dir);
        PlayerStore::SetInt(Keys::Coins, 3333);
        PlayerStore::SetInt(Keys::YourCars(4), 1);
    }
    test::FullDisk disk;
    Start();
    EXPECT_EQ(Ask("get int Coins"), "3333");
    EXPECT_EQ(Ask("get int YourCars4"), "1");
    EXPECT_TRUE(Ask("ui SaveFailingNotice").starts_with("SaveFailingNotice shown=1"))
        << Ask("ui SaveFailingNotice");
    EXPECT_NE(
        Ask("ui SaveFailingNotice").find("text=\"ذخیره اطلاعات روی گوشی ممکن نیست؛ حافظه را بررسی کنید.\""),
        std::string::npos);

    // Into the garage and shopping, with the disk still full.
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "Garage"; }));
    EXPECT_TRUE(Ask("ui SaveFailingNotice").starts_with("SaveFailingNotice shown=1"));
    EXPECT_EQ(Ask("set int Coins 1333"), "ok");

    // Room again: the notice goes and what was played is kept.
    test::FullDisk::full = false;
    ASSERT_TRUE(
        StepUntil([&] { return Ask("ui SaveFailingNotice").starts_with("SaveFailingNotice shown=0"); }));
    Start();
    EXPECT_EQ(Ask("get int Coins"), "1333");
    EXPECT_EQ(Ask("get int YourCars4"), "1");
    EXPECT_TRUE(Ask("ui SaveFailingNotice").starts_with("SaveFailingNotice shown=0"));
    device.reset();  // its files close before the disk goes
}

}  // namespace
