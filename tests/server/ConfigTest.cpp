/*
 * Checks how LoadConfig merges a key=value settings file with environment settings, and which key
 * comparisons ApiKeyMatches accepts. The environment is passed in as a lookup function built from
 * a map, so a test states exactly which variables exist. Settings and key files are written into a
 * temporary directory that belongs to the test. Successful loads are compared field by field,
 * while the table of bad settings must yield both an empty result and an error text.
 */
#include <gtest/gtest.h>

#include <map>

#include "server/ApiKey.hpp"
#include "server/Config.hpp"
#include "tests/server/ServerHarness.hpp"

namespace kavrel::server {
namespace {

// The lambda captures its own copy of the map, so the lookup stays valid after the temporary
// passed in by the caller is gone. An absent name gives nullopt, which keeps "not set" distinct
// from "set to an empty string".
EnvLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(LoadConfig, FileSettingsAreOverriddenByTheEnvironment) {
    test::TempDir dir;
    const auto file = dir.path() / "server.conf";
    // Spacing around the equals sign varies on purpose, and a comment and a blank line are mixed
    // in; the exact comparisons below fail if stray blanks end up in a value.
    test::WriteText(file,
                    "# studio service\n"
                    "listen = 0.0.0.0\n"
                    "port=9000\n\n"
                    "api_key = from-file\n"
                    "db = /var/lib/kavrel/saves.db\n"
                    "tls_cert = /etc/kavrel/cert.pem\n"
                    "tls_key = /etc/kavrel/key.pem\n");
    std::string error;
    auto fromFile = LoadConfig(file.string(), Env({}), error);
    ASSERT_TRUE(fromFile) << error;
    EXPECT_EQ(fromFile->listen, "0.0.0.0");
    EXPECT_EQ(fromFile->port, 9000);
    EXPECT_EQ(fromFile->apiKey, "from-file");
    EXPECT_EQ(fromFile->sqlitePath, "/var/lib/kavrel/saves.db");
    EXPECT_TRUE(fromFile->Tls());
    EXPECT_TRUE(fromFile->databaseUrl.empty());

    auto overridden = LoadConfig(file.string(),
                                 Env({{"KAVREL_SERVER_PORT", "0"},
                                      {"KAVREL_SERVER_API_KEY", "from-env"},
                                      {"KAVREL_SERVER_DATABASE_URL", "postgresql:///kavrel"}}),
                                 error);
    ASSERT_TRUE(overridden) << error;
    EXPECT_EQ(overridden->listen, "0.0.0.0");
    EXPECT_EQ(overridden->port, 0);
    EXPECT_EQ(overridden->apiKey, "from-env");
    EXPECT_EQ(overridden->databaseUrl, "postgresql:///kavrel");
}

TEST(LoadConfig, ReadsTheApiKeyFromAFile) {
    test::TempDir dir;
    const auto keyFile = dir.path() / "api.key";
    // The blanks and the newline around the key must be trimmed, since editors and shell
    // redirection commonly leave a trailing newline.
    test::WriteText(keyFile, "  s3cret-key \n");
    std::string error;
    auto config = LoadConfig(
        "", Env({{"KAVREL_SERVER_API_KEY_FILE", keyFile.string()}, {"KAVREL_SERVER_PLAIN_HTTP", "true"}}),
        error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->apiKey, "s3cret-key");
    EXPECT_TRUE(config->plainHttp);
}

TEST(LoadConfig, RefusesIncompleteOrBadSettings) {
    test::TempDir dir;
    const auto file = dir.path() / "server.conf";
    // Each row can put its bad value in the file or in the environment; "80a" arrives through the
    // environment and must be refused, not read as 80.
    struct Case {
        const char* what;
        std::string fileText;
        std::map<std::string, std::string> env;
    };
    for (const auto& c : {
             Case{"no api key", "plain_http=true\n", {}},
             Case{"no TLS and no plain_http", "api_key=k\n", {}},
             Case{"plain_http not a boolean", "api_key=k\nplain_http=maybe\n", {}},
             Case{"zero connections", "api_key=k\nplain_http=true\nmax_connections=0\n", {}},
             Case{"negative rate", "api_key=k\nplain_http=true\nrate_limit=-1\n", {}},
             Case{"unknown key", "api_key=k\nlisten_port=1\n", {}},
             Case{"no equals sign", "api_key=k\nport\n", {}},
             Case{"port out of range", "api_key=k\nport=70000\n", {}},
             Case{"port not a number", "api_key=k\n", {{"KAVREL_SERVER_PORT", "80a"}}},
             Case{"certificate without key", "api_key=k\ntls_cert=c.pem\n", {}},
             Case{"unreadable key file", "", {{"KAVREL_SERVER_API_KEY_FILE", "/nonexistent/api.key"}}},
         }) {
        test::WriteText(file, c.fileText);
        // A fresh string for each row, so a message left by an earlier row cannot satisfy the
        // check that this one explains its refusal.
        std::string error;
        EXPECT_FALSE(LoadConfig(file.string(), Env(c.env), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Error texts never echo values: the file may hold secrets.
        EXPECT_EQ(error.find("=k"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(
        LoadConfig((dir.path() / "missing.conf").string(), Env({{"KAVREL_SERVER_API_KEY", "k"}}), error));
}

// The near misses are one character short, one character long and different in case, so neither a
// prefix comparison nor one that ignores case would pass.
TEST(ApiKeyMatches, OnlyTheExactKeyMatches) {
    EXPECT_TRUE(ApiKeyMatches("key-123", "key-123"));
    EXPECT_FALSE(ApiKeyMatches("key-12", "key-123"));
    EXPECT_FALSE(ApiKeyMatches("key-1234", "key-123"));
    EXPECT_FALSE(ApiKeyMatches("KEY-123", "key-123"));
    EXPECT_FALSE(ApiKeyMatches("", ""));
}

}  // namespace
}  // namespace kavrel::server
