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

}  // namespace
