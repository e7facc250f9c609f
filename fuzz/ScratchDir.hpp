#pragma once
// A target's own scratch folder: in memory where the machine has /dev/shm, and named with the
// process id, so fuzz/run.sh can clear what a target that stopped on a finding left behind.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline std::filesystem::path ScratchDir(const std::string& target) {
    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    return base / ("kavrel-fuzz-" + target + "-" + std::to_string(::getpid()));
}
