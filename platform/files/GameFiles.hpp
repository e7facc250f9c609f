#pragma once
// The files the game ships with (catalogue data), found from the running executable so a build
// tree and an installed game both work without paths compiled in.
#include <string>

namespace kavrel::GameFiles {

// The folder holding the running executable; empty when the system does not say.
std::string ExecutableDir();

// The shipped data folder: "data" next to the executable (a build tree), else the installed
// share folder relative to it (PREFIX/bin/kavrel reads PREFIX/share/kavrel/data). When neither
// exists, the first of them, so an error names a real place to look.
std::string DataDir();

}  // namespace kavrel::GameFiles
