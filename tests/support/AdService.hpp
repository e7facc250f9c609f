#pragma once
// A real kavrel-server on loopback serving house ads for every placement the game asks for,
// with creatives made by the operators' `ad` command, and the settings that point the game at it.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/Image.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/RunProcess.hpp"

namespace kavrel::test {

inline constexpr const char* kAdPlacements =
    "coin=rewarded, diamond=rewarded, testdrive=rewarded, interstitial=interstitial, native=native, "
    "fuel=rewarded, penomatic=rewarded, levelbonus=rewarded, billboard1=native, billboard2=native, "
    "billboard3=native";

class AdService {
  public:
    explicit AdService(unsigned seconds = 2, std::string placements = kAdPlacements)
        : server({{"KAVREL_SERVER_ADS_DIR", (dir.path() / "ads").string()},
                  {"KAVREL_SERVER_AD_PLACEMENTS", placements},
                  {"KAVREL_SERVER_AD_SECONDS", std::to_string(seconds)}}) {}

    // A `w` x `h` picture of one colour, for a creative.
    std::string Picture(const std::string& name, int w = 64, int h = 32) {
        ImageRGBA img;
        img.Resize(w, h);
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i] = 200;
            img.pixels[i + 1] = 40;
            img.pixels[i + 2] = 160;
            img.pixels[i + 3] = 255;
        }
        std::string path = (dir.path() / name).string();
        WritePng(path, img);
        return path;
    }

    // `kavrel-server ad ARGS` with this server's settings; its exit status.
    int Command(const std::string& args) {
        const TestCerts& certs = TestCerts::Get();
        std::string cmd = "KAVREL_SERVER_API_KEY=" + ShellQuote(server.apiKey()) +
                          " KAVREL_SERVER_DB=" + ShellQuote((server.workDir() / "saves.db").string()) +
                          " KAVREL_SERVER_TLS_CERT=" + ShellQuote(certs.cert.string()) +
                          " KAVREL_SERVER_TLS_KEY=" + ShellQuote(certs.key.string()) +
                          " KAVREL_SERVER_ADS_DIR=" + ShellQuote((dir.path() / "ads").string()) + " " +
                          KAVREL_BINARY_DIR "/server/kavrel-server ad " + args + " >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // The game's settings for this service, as `--set` arguments; with its key the launch's
    // cloud save goes through as it does for players.
    std::vector<std::string> GameArgs() const {
        std::string key = (dir.path() / "api.key").string();
        WriteText(key, server.apiKey() + "\n");
        return {"--set", "network=on",
                "--set", "service_url=" + server.BaseUrl(),
                "--set", "ca_file=" + TestCerts::Get().ca.string(),
                "--set", "api_key_file=" + key};
    }

    TempDir dir;  // before the server, which is handed its ads folder
    ServerProcess server;
};

}  // namespace kavrel::test
