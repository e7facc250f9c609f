#include "platform/files/GameFiles.hpp"

#include <filesystem>
#include <system_error>

// The installed data folder relative to the installed executables' folder (from the build).
#ifndef KAVREL_DATA_FROM_BINDIR
#define KAVREL_DATA_FROM_BINDIR "../share/kavrel/data"
#endif

namespace kavrel::GameFiles {

namespace fs = std::filesystem;

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string DataDir() {
    std::string exeDir = ExecutableDir();
    if (exeDir.empty()) return "data";
    fs::path besides = fs::path(exeDir) / "data";
    fs::path installed = fs::path(exeDir) / KAVREL_DATA_FROM_BINDIR;
    std::error_code ec;
    if (fs::is_directory(besides, ec)) return besides.string();
    if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    return besides.string();
}

}  // namespace kavrel::GameFiles
