// A new player's way from launch to a bought and chosen car, played by a script through the
// shipped executable, then a second run on the same save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "tests/app/HeadlessGame.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class GarageFlowApp : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("garage-flow"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes the commands to a script file and checks every answer.
    void Play(const std::vector<test::FlowStep>& steps, const std::string& tag) {
        std::string script;
        std::vector<std::string> expected;
        for (const auto& s : steps) {
            script += s.command + "\n";
            expected.push_back(s.answer);
        }
        script += "quit\n";
        expected.push_back("bye");
        const std::string file = dir + "/" + tag + ".txt";
        {
            std::FILE* f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        auto r = test::RunProcess(test::HeadlessGame(dir, file), "", dir);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        auto lines = test::AnswerLines(r.out);
        ASSERT_EQ(lines.size(), expected.size()) << r.out;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], expected[i]) << (i < steps.size() ? steps[i].command : "quit");
    }

    std::string dir;
};

TEST_F(GarageFlowApp, NewPlayerBuysAndChoosesACarAndFindsItAfterARestart) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    test::FlowCars cars = test::PickFlowCars(cat);
    ASSERT_GE(cars.affordable, 1);
    ASSERT_GE(cars.tooExpensive, 1);
    {
        SCOPED_TRACE("first run");
        Play(test::FirstVisit(cat), "first");
    }
    {
        SCOPED_TRACE("second run");
        Play(test::ReturnVisit(cat), "second");
    }
}

// A catalogue that does not load: Start keeps the player in the garage with a message, and the
// car they chose is still theirs when the data is mended.
TEST_F(GarageFlowApp, ABrokenCatalogueKeepsThePlayerInTheGarageAndTheirChoice) {
    const std::string broken = dir + "/catalogue";
    std::filesystem::create_directories(broken);
    for (const auto& e : std::filesystem::directory_iterator(std::string(KAVREL_SOURCE_DIR) + "/data"))
        std::filesystem::copy(e.path(), broken + "/" + e.path().filename().string(),
                              std::filesystem::copy_options::recursive);
    {
        std::FILE* f = std::fopen((broken + "/rims.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{ \"rims\": [ ", f);
        std::fclose(f);
    }
    Play({{"set int SavedCar 3", "ok"},
          {"set int YourCars3 1", "ok"},
          {"set int SelectedCar 3", "ok"},
          {"set int SelectedCarMulti 3", "ok"}},
         "chosen");
    const std::string script = dir + "/broken.txt";
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "until-scene Garage 30\nseconds 5\npress StartButton\npress SinglePlayerButton\nseconds 3\n"
            "scene\nui AlarmWindow/Window/Box/Title\nui AlarmWindow/Window/Box/text\nget int SelectedCar\n"
            "get int SelectedCarMulti\nquit\n",
            f);
        std::fclose(f);
    }
    std::vector<std::string> argv = test::HeadlessGame(dir, script);
    argv.insert(argv.end(), {"--set", "data_dir=" + broken});
    auto r = test::RunProcess(argv, "", dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto lines = test::AnswerLines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[2], "pressed");
    EXPECT_EQ(lines[3], "pressed");
    EXPECT_EQ(lines[5], "Garage");
    EXPECT_EQ(lines[6], "Title shown=1 text=\"خطا\"");
    EXPECT_EQ(lines[7], "text shown=1 text=\"اطلاعات خودروها بارگذاری نشد و شروع بازی ممکن نیست.\"");
    EXPECT_EQ(lines[8], "3");
    EXPECT_EQ(lines[9], "3");
}

}  // namespace
