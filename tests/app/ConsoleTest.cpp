// The shipped executable, driven through its automation console.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/HeadlessGame.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Plays short command scripts through the console of the real executable and compares the answers
// line by line. Each test gets its own temporary directory, which serves every process the test
// starts, so a second run sees what the first one stored. Answers are taken from standard output
// and log records from standard error, and the tests check the two streams separately. The cases
// cover stored values, hostile log text, malformed commands, a restart and refused options.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("console"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The "-" stands where other callers name a script file; the commands go in on standard input
    // instead. Extra options follow the standard ones on the command line.
    test::ProcessResult run(const std::string& script, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = test::HeadlessGame(dir, "-");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::RunProcess(argv, script, dir);
    }
    std::string dir;
};

TEST_F(ConsoleTest, LaunchesToTheGarageAndAnswersEachCommand) {
    // Seventeen commands give sixteen answers: quit answers "bye" and the scene after it is never
    // run. The flag is set as a bool and read back as the int 1.
    auto r =
        run("scene\n"
            "until-scene Garage 60\n"
            "get int Coins\n"
            "set int Coins 1234\n"
            "get int Coins\n"
            "set bool Flag true\n"
            "get int Flag\n"
            "set color Paint 0A0B0CFF\n"
            "get color Paint\n"
            "del Paint\n"
            "get color Paint\n"
            "set float Vol 0.5\n"
            "get float Vol\n"
            "set string Map map0\n"
            "get string Map\n"
            "quit\n"
            "scene\n");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(test::AnswerLines(r.out),
              (std::vector<std::string>{"GPGScene", "Garage", "absent", "ok", "1234", "ok", "1", "ok",
                                        "0A0B0CFF", "ok", "absent", "ok", "0.5", "ok", "map0", "bye"}));
    // The scenes passed through on the way to the garage appear only in the log, since until-scene
    // answers just with the one it reached.
    EXPECT_NE(r.err.find("[Log] Scene: FirstScene"), std::string::npos);
    EXPECT_NE(r.err.find("[Log] Scene: LoadGarage"), std::string::npos);
}

// A service's error body is outside text: logged, it stays one record on the log's stream, and
// nothing it holds reaches the answers.
TEST_F(ConsoleTest, OutsideTextInTheLogNeverPassesForAnAnswer) {
    const auto& certs = test::TestCerts::Get();
    // A line feed, a carriage return, a forged log record and a terminal erase sequence: each
    // could break up or disguise a record if printed raw.
    const std::string body = "down\nGarage\r[Log] Scene: Garage\x1b[2K";
    // The handler holds body by reference, so body is declared first and outlives the service.
    test::LoopbackServer service(
        [&](const test::SeenRequest&) { return test::Answer{.status = 500, .body = body}; },
        certs.cert.string(), certs.key.string());
    // The three-second wait is meant to run out: with this service the game stays in FirstScene
    // until EnterGame is pressed. A timed-out wait answers with an error and the script carries
    // on.
    auto r =
        run("until-scene FirstScene 10\n"
            "until-scene LoadGarage 3\n"
            "press EnterGame\n"
            "until-scene Garage 60\n"
            "quit\n",
            {"--set", "network=on", "--set", "service_url=" + service.url(), "--set", "api_key=k", "--set",
             "ca_file=" + certs.ca.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::AnswerLines(r.out), (std::vector<std::string>{"FirstScene", "error: still in FirstScene",
                                                                  "pressed", "Garage", "bye"}))
        << r.out;
    // The control characters must arrive as visible backslash sequences; the one real line feed is
    // the record's own end.
    EXPECT_NE(r.err.find("[Warning] Cloud save: down\\nGarage\\r[Log] Scene: Garage\\x1b[2K\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ConsoleTest, BadInputGetsAClearErrorAndTheGameGoesOn) {
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"bogus", "error: unknown command 'bogus'"},
        {"press NoSuchButton", "error: no object named 'NoSuchButton'"},
        {"frames many", "error: frames needs a count"},
        {"seconds -1", "error: seconds needs a duration"},
        {"get int", "error: get needs a type and a key"},
        {"get weird Coins", "absent"},
        {"set int Coins 1.5", "error: not an integer"},
        {"set color C 123", "error: colours are RRGGBBAA"},
        {"set bool B maybe", "error: not a boolean"},
        {"slider Nothing 3", "error: no object named 'Nothing'"},
        {"ui Missing/Child", "error: no object named 'Missing/Child'"},
        // What an answer echoes is escaped as the log escapes it, so it stays one line.
        {"bo\rgus\x1b[2J\x01\x7f", "error: unknown command 'bo\\rgus\\x1b[2J\\x01\\x7f'"},
        {"press A\rB", "error: no object named 'A\\rB'"},
        // Waits past a day of game time would hold the console without an answer.
        {"seconds 1e12", "error: seconds beyond a day of game time"},
        {"until-scene X 1e300", "error: time limit beyond a day of game time"},
        {"frames 2147483647", "error: frames beyond a day of game time"},
        {"set float K 1e39", "error: not a number a float holds"},
        {"get float K", "absent"},
        {"set color K -0-0-0-0", "error: colours are RRGGBBAA"},
        {"get color K", "absent"},
    };
    std::string script;
    for (auto& c : cases) script += std::string(c.line) + "\n";
    script += "scene\n";
    auto r = run(script);
    auto lines = test::AnswerLines(r.out);
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << r.out;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i], cases[i].answer) << cases[i].line;
    EXPECT_EQ(lines.back(), "GPGScene");
}

TEST_F(ConsoleTest, ProgressSurvivesARestart) {
    auto first = run("until-scene Garage 60\nset int Coins 999\nset string SingleMap map0\nquit\n");
    ASSERT_EQ(first.exitCode, 0) << first.out;
    // Reads at once, without waiting for the garage, so the saved values must already be loaded in
    // the first scene.
    auto second = run("get int Coins\nget string SingleMap\nquit\n");
    EXPECT_EQ(test::AnswerLines(second.out), (std::vector<std::string>{"999", "map0", "bye"}));
}

TEST_F(ConsoleTest, RejectsBadOptions) {
    // Starts the binary directly, so that the bad option is the only one given.
    auto r = test::RunProcess({KAVREL_BINARY_DIR "/kavrel", "--bogus"}, "", dir);
    EXPECT_EQ(r.exitCode, 2);
    r = test::RunProcess({KAVREL_BINARY_DIR "/kavrel", "--headless", "--frame-time", "0"}, "", dir);
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
