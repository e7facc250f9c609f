#pragma once
// Build and operator settings (service addresses, key files, ad ids, store links), never the
// player's options. Each key is looked up, highest first, in: values Set() in this run, the
// environment variable KAVREL_<KEY> (upper-cased, other characters as '_'), files given to
// LoadFile (the latest first), then "kavrel.conf" in the data folder.
//
// File format: "key = value" lines; blank lines and lines starting with '#' are skipped.
// Safe to call from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

class Config {
  public:
    static std::string Get(std::string_view key, std::string_view def = {});
    static std::optional<std::string> Find(std::string_view key);
    static int GetInt(std::string_view key, int def = 0);  // def when missing or not a number
    static float GetFloat(std::string_view key, float def = 0);
    // "1", "true", "yes", "on" and "0", "false", "no", "off" (any case); def otherwise.
    static bool GetBool(std::string_view key, bool def = false);
    static bool Has(std::string_view key);

    static void Set(std::string_view key, std::string_view value);
    static void Unset(std::string_view key);  // drops a Set() value only

    // Adds a settings file above the earlier ones. False (and an error line) when it cannot
    // be read; malformed lines are skipped with a warning naming the line.
    static bool LoadFile(const std::string& path);

    // A secret (API key, password): the value of `key` if set, else the contents of the file
    // named by `<key>_file` with the trailing line break removed. Empty when neither gives
    // one. The value itself is never logged.
    static std::string Secret(std::string_view key);

    // The environment name of a key: "service_url" -> "KAVREL_SERVICE_URL".
    static std::string EnvName(std::string_view key);

    // Forget Set() values and loaded files; the data folder's file is read again when next
    // needed (tests, and after the data folder changes).
    static void Reset();
};

}  // namespace kavrel
