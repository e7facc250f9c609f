// The installed game: `cmake --install` into a fresh prefix, which then runs from wherever it
// is moved, finds its data there and says which build it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

namespace fs = std::filesystem;
using namespace kavrel;

namespace {

class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("install"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// "NAME VERSION (REVISION)", answering the revision.
std::string VersionRevision(const std::string& out, const std::string& name) {
    std::smatch m;
    const std::regex line(name + " " + KAVREL_VERSION + R"( \(([^()\s]+)\)\n)");
    if (!std::regex_match(out, m, line)) return {};
    return m[1];
}

TEST_F(InstallTest, AMovedPrefixStillRunsFindsItsDataAndNamesItsBuild) {
    const std::string prefix = dir + "/prefix";
    auto r =
        test::RunProcess({KAVREL_CMAKE_COMMAND, "--install", KAVREL_BINARY_DIR, "--prefix", prefix}, "", dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const bool withServer = fs::exists(KAVREL_BINARY_DIR "/server/kavrel-server");
    for (const char* f : {"bin/kavrel", "share/kavrel/data/cars.json", "share/kavrel/data/upgrades.json"}) {
        EXPECT_TRUE(fs::exists(prefix + "/" + f)) << f;
    }
    if (withServer) {
        EXPECT_TRUE(fs::exists(prefix + "/bin/kavrel-server"));
    }

    // Nothing may lead back to the build or the first prefix: the game looks only around itself.
    const std::string moved = dir + "/moved";
    fs::rename(prefix, moved);

    r = test::RunProcess({moved + "/bin/kavrel", "--version"}, "", dir);
    EXPECT_EQ(r.exitCode, 0);
    const std::string revision = VersionRevision(r.out, "kavrel");
    EXPECT_FALSE(revision.empty()) << r.out;
    if (withServer) {
        r = test::RunProcess({moved + "/bin/kavrel-server", "--version"}, "", dir);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(VersionRevision(r.out, "kavrel-server"), revision) << r.out;
    }

    // The test binaries name the source data in KAVREL_DATA_DIR; the installed game must not need it.
    r = test::RunProcess({"env", "-u", "KAVREL_DATA_DIR", moved + "/bin/kavrel", "--headless", "--data-dir",
                          dir + "/save", "--set", "network=off", "--script", "-"},
                         "until-scene Garage 60\nquit\n", dir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(test::AnswerLines(r.out), (std::vector<std::string>{"Garage", "bye"})) << r.out;
    EXPECT_EQ(r.out.find("[Error]"), std::string::npos) << r.out;
}

// The revision comes from git at build time; a source tree outside git says so plainly.
TEST_F(InstallTest, ASourceTreeOutsideGitHasAnUnknownRevision) {
    const std::string out = dir + "/KavrelRevision.cpp";
    fs::create_directories(dir + "/src");
    // Git must not find a checkout above the temporary folder either.
    auto r = test::RunProcess(
        {"env", "GIT_CEILING_DIRECTORIES=" + dir, KAVREL_CMAKE_COMMAND, "-DSOURCE_DIR=" + dir + "/src",
         "-DOUTPUT=" + out, "-P", KAVREL_SOURCE_DIR "/cmake/KavrelRevision.cmake"},
        "", dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("return \"unknown\";"), std::string::npos) << text.str();
}

}  // namespace
