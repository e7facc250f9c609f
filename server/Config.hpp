#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavrel::server {

struct ServerConfig {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8443;  // 0 picks a free port
    std::string tlsCert;        // TLS is on when both files are given
    std::string tlsKey;
    std::string apiKey;
    std::string sqlitePath = "kavrel-server.db";
    std::string databaseUrl;  // PostgreSQL when set; wins over sqlitePath
    std::size_t maxBodyBytes = 1024 * 1024;
    unsigned threads = 0;  // 0: one per core, 2 to 4

    bool Tls() const { return !tlsCert.empty(); }
};

// Looks an environment variable up; tests pass their own table.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup ProcessEnv();

// Builds the settings: defaults, then the config file (key=value lines, '#' comments), then the
// KAVREL_SERVER_* environment variables. An API key may be given directly or as a file holding it
// (api_key_file), so it need not sit in a config file or the process environment. Returns nothing
// and sets `error` for an unreadable file, an unknown key, a bad number or an incomplete setting.
std::optional<ServerConfig> LoadConfig(const std::string& configFile, const EnvLookup& env,
                                       std::string& error);

// Parses the command line: `--config FILE`. Returns nothing and sets `error` for anything else.
struct CommandLine {
    std::string configFile;
    bool help = false;
};
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

}  // namespace kavrel::server
