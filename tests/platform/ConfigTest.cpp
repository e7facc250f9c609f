#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Binary mode, so that byte order marks and "\r\n" reach the file exactly as the test spells them.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

using test::LogCapture;

class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::MakeTempDir("config");
        Device::SetDataPath(dir);
        Config::Reset();
    }
    void TearDown() override {
        // Variables outlive the test that set them and would outrank the files of a later one.
        for (auto& e : envs) unsetenv(e.c_str());
        Config::Reset();
        Device::SetDataPath("");
        std::filesystem::remove_all(dir);
    }
    // Goes through EnvName, so "k_env" is set as KAVREL_K_ENV. The 1 replaces a value already
    // there, and the name is kept for TearDown to remove.
    void env(const std::string& key, const std::string& value) {
        std::string name = Config::EnvName(key);
        setenv(name.c_str(), value.c_str(), 1);
        envs.push_back(name);
    }
    std::string dir;
    std::vector<std::string> envs;
};

TEST_F(ConfigTest, LaterSourcesWin) {
    // Each key is set in the sources up to its own level; the highest one must answer.
    Write(dir + "/kavrel.conf",
          "# data folder\n"
          "k_data = data\nk_file1 = data\nk_file2 = data\nk_env = data\nk_set = data\n");
    Write(dir + "/one.conf", "k_file1 = one\nk_file2 = one\nk_env = one\nk_set = one\n");
    Write(dir + "/two.conf", "k_file2 = two\nk_env = two\nk_set = two\n");
    // The order matters: two.conf is loaded last, so k_file2 must answer "two". kavrel.conf is not
    // loaded by hand; it is found through the data path.
    ASSERT_TRUE(Config::LoadFile(dir + "/one.conf"));
    ASSERT_TRUE(Config::LoadFile(dir + "/two.conf"));
    env("k_env", "env");
    env("k_set", "env");
    Config::Set("k_set", "set");

    struct Case {
        const char* key;
        const char* expected;
    };
    for (auto c : {Case{"k_data", "data"}, Case{"k_file1", "one"}, Case{"k_file2", "two"},
                   Case{"k_env", "env"}, Case{"k_set", "set"}}) {
        EXPECT_EQ(Config::Get(c.key), c.expected) << c.key;
    }
    // The fallback is only returned, not stored, so Has still says no afterwards.
    EXPECT_EQ(Config::Get("k_missing", "fallback"), "fallback");
    EXPECT_FALSE(Config::Has("k_missing"));

    // Removes just the top layer; the environment's value below it shows again.
    Config::Unset("k_set");
    EXPECT_EQ(Config::Get("k_set"), "env");
}

TEST_F(ConfigTest, EnvironmentNames) {
    EXPECT_EQ(Config::EnvName("service_url"), "KAVREL_SERVICE_URL");
    EXPECT_EQ(Config::EnvName("api_key_file"), "KAVREL_API_KEY_FILE");
    // Dots and dashes both turn into underscores.
    EXPECT_EQ(Config::EnvName("ads.banner-id"), "KAVREL_ADS_BANNER_ID");
    env("ca_file", "/etc/ssl/kavrel.pem");
    EXPECT_EQ(Config::Get("ca_file"), "/etc/ssl/kavrel.pem");
}

TEST_F(ConfigTest, FileFormatAndTypedReads) {
    LogCapture log;
    // The file opens with a UTF-8 byte order mark, which must not become part of the first key.
    // Spaces around a value are dropped unless quoted, and only the first '=' splits a line, so
    // "equation" keeps "a=b".
    Write(dir + "/kavrel.conf",
          "\xEF\xBB\xBF"
          "service_url = http://127.0.0.1:8080/kavrel  \n"
          "   # indented comment\n"
          "\n"
          "quoted = \" spaced \"\n"
          "equation = a=b\n"
          "this line has no equals sign\n"
          "= no key\n"
          "port = 8080\n"
          "bad_port = 80x\n"
          "ratio = 0.25\n"
          "debug = Yes\n"
          "off_flag = off\n"
          "maybe = perhaps\n");
    EXPECT_EQ(Config::Get("service_url"), "http://127.0.0.1:8080/kavrel");
    EXPECT_EQ(Config::Get("quoted"), " spaced ");
    EXPECT_EQ(Config::Get("equation"), "a=b");
    EXPECT_EQ(Config::GetInt("port"), 8080);
    // The whole text has to be a number: "80x" gives the fallback 7, not 80.
    EXPECT_EQ(Config::GetInt("bad_port", 7), 7);
    EXPECT_EQ(Config::GetInt("missing", 3), 3);
    EXPECT_FLOAT_EQ(Config::GetFloat("ratio"), 0.25f);
    EXPECT_TRUE(Config::GetBool("debug"));
    // The fallback is true, so a false can only come from reading "off". "perhaps" is no known
    // word, so the next read returns its fallback.
    EXPECT_FALSE(Config::GetBool("off_flag", true));
    EXPECT_TRUE(Config::GetBool("maybe", true));
    // Comments and blank lines count too, which makes the line without '=' the sixth and the one
    // without a key the seventh.
    EXPECT_TRUE(log.mentions("kavrel.conf:6"));  // the line without '=' is named
    EXPECT_TRUE(log.mentions("kavrel.conf:7"));
}

TEST_F(ConfigTest, UnreadableFileIsReportedAndChangesNothing) {
    LogCapture log;
    Config::Set("service_url", "http://127.0.0.1:1");
    EXPECT_FALSE(Config::LoadFile(dir + "/nope.conf"));
    EXPECT_TRUE(log.mentions("nope.conf"));
    EXPECT_EQ(Config::Get("service_url"), "http://127.0.0.1:1");
}

TEST_F(ConfigTest, SecretsComeFromTheValueOrItsFileAndAreNeverLogged) {
    const std::string secret = "s3cr3t-0f-the-studio";
    LogCapture log;

    Write(dir + "/api.key", secret + "\r\n");
    // Secret looks for the key itself and for the same key with "_file" added, whose value is the
    // path of a file holding the secret.
    Config::Set("api_key_file", dir + "/api.key");
    EXPECT_EQ(Config::Secret("api_key"), secret);  // the line break is not part of it

    // Both are set now, and the direct value wins over the file.
    Config::Set("api_key", "direct-value");
    EXPECT_EQ(Config::Secret("api_key"), "direct-value");

    // With the direct value gone the file is consulted again. It is missing, so the secret is
    // empty and the log names the file.
    Config::Unset("api_key");
    Config::Set("api_key_file", dir + "/missing.key");
    EXPECT_EQ(Config::Secret("api_key"), "");
    EXPECT_TRUE(log.mentions("missing.key"));

    EXPECT_EQ(Config::Secret("smtp_password"), "");  // neither given

    // A settings file holding the secret itself, with a broken line next to it.
    Write(dir + "/secret.conf", "mail_password = " + secret + "\nmail_password " + secret + "\n");
    // The second line lacks its '=', so a report that quoted the line would print the secret. The
    // loop at the end looks for it in every captured line.
    Config::LoadFile(dir + "/secret.conf");
    EXPECT_EQ(Config::Secret("mail_password"), secret);

    for (auto& l : log.lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

// The first read happens before the folder changes, so values kept from the old folder would show
// up as "off" after the switch.
TEST_F(ConfigTest, DataFolderFileIsReadForTheCurrentFolder) {
    Write(dir + "/kavrel.conf", "network = off\n");
    EXPECT_EQ(Config::Get("network"), "off");
    auto other = test::MakeTempDir("config-other");
    Write(other + "/kavrel.conf", "network = on\n");
    Device::SetDataPath(other);
    EXPECT_EQ(Config::Get("network"), "on");
    // Points back to the fixture's folder before the other one is deleted.
    Device::SetDataPath(dir);
    std::filesystem::remove_all(other);
}

}  // namespace
