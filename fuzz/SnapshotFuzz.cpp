// The save snapshot as the cloud hands it back: any bytes either read as a snapshot or are
// refused with SnapshotParseError, and what the game writes from a snapshot it read reads back
// as the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "playerdata/SaveSnapshot.hpp"

using namespace kavrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view document(reinterpret_cast<const char*>(data), size);
    MyGameData parsed;
    try {
        parsed = SnapshotFromJson(document);
    } catch (const SnapshotParseError&) {
        // Refused with a reason: the player keeps the local progress. Anything else escapes and
        // is a finding.
        return 0;
    }
    std::string once = SnapshotToJson(parsed);
    std::string twice = SnapshotToJson(SnapshotFromJson(once));
    if (once != twice) {
        std::fprintf(stderr, "snapshot does not read back as written:\n%s\n%s\n", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    return 0;
}
