#pragma once
// The game run headless for a test: its data under `<dir>/data`, no network, commands from
// `script` (a file, or "-" for standard input).
#include <string>
#include <vector>

namespace kavrel::test {

inline std::vector<std::string> HeadlessGame(const std::string& dir, const std::string& script) {
    return {KAVREL_BINARY_DIR "/kavrel",
            "--headless",
            "--data-dir",
            dir + "/data",
            "--set",
            "network=off",
            "--script",
            script};
}

}  // namespace kavrel::test
