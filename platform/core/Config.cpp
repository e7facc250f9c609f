#include "platform/core/Config.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"

namespace kavrel {

namespace {

using Values = std::map<std::string, std::string, std::less<>>;

struct State {
    std::mutex mutex;
    Values set;
    std::vector<Values> files;  // in load order; the last one wins
    std::string dataFilePath;   // the data-folder file read into dataFile
    bool dataFileLoaded = false;
    Values dataFile;
};

State& S() {
    static State s;
    return s;
}

std::string_view Trim(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
}

// Reads "key = value" lines. Values are never logged: a settings file may hold a secret.
bool ParseFile(const std::string& path, Values& out, bool quietIfMissing) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!quietIfMissing) Log::Error("Config: cannot read settings file " + path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view v = Trim(line);
        if (number == 1 && v.substr(0, 3) == "\xEF\xBB\xBF") v = Trim(v.substr(3));  // a byte-order mark
        if (v.empty() || v.front() == '#') continue;
        auto eq = v.find('=');
        std::string_view key = eq == std::string_view::npos ? std::string_view{} : Trim(v.substr(0, eq));
        if (key.empty()) {
            Log::Warning("Config: " + path + ":" + std::to_string(number) +
                         ": not a \"key = value\" line, skipped");
            continue;
        }
        std::string_view value = Trim(v.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        out[std::string(key)] = std::string(value);
    }
    return true;
}

// The data-folder file, read once per data folder. Called with the lock held; `dir` is
// looked up before locking so Device's own lock is never taken inside ours.
void EnsureDataFile(State& s, const std::string& dir) {
    std::string path = (std::filesystem::path(dir) / "kavrel.conf").string();
    if (s.dataFileLoaded && s.dataFilePath == path) return;
    s.dataFile.clear();
    s.dataFilePath = path;
    s.dataFileLoaded = true;
    ParseFile(path, s.dataFile, /*quietIfMissing=*/true);
}

}  // namespace

std::string Config::EnvName(std::string_view key) {
    std::string name = "KAVREL_";
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        name += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
    }
    return name;
}

std::optional<std::string> Config::Find(std::string_view key) {
    if (key.empty()) return std::nullopt;
    std::string dir = Device::persistentDataPath();
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.set.find(key); it != s.set.end()) return it->second;
    if (const char* env = std::getenv(EnvName(key).c_str())) return std::string(env);
    for (auto f = s.files.rbegin(); f != s.files.rend(); ++f)
        if (auto it = f->find(key); it != f->end()) return it->second;
    EnsureDataFile(s, dir);
    if (auto it = s.dataFile.find(key); it != s.dataFile.end()) return it->second;
    return std::nullopt;
}

std::string Config::Get(std::string_view key, std::string_view def) {
    auto v = Find(key);
    return v ? *v : std::string(def);
}

bool Config::Has(std::string_view key) {
    return Find(key).has_value();
}

int Config::GetInt(std::string_view key, int def) {
    auto v = Find(key);
    if (!v) return def;
    std::string_view t = Trim(*v);
    int out = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec != std::errc() || p != t.data() + t.size()) {
        Log::Warning("Config: " + std::string(key) + " is not a whole number; using " + std::to_string(def));
        return def;
    }
    return out;
}

float Config::GetFloat(std::string_view key, float def) {
    auto v = Find(key);
    if (!v) return def;
    std::string t(Trim(*v));
    std::istringstream in(t);
    in.imbue(std::locale::classic());
    float out = 0;
    in >> out;
    if (!in || !in.eof()) {
        Log::Warning("Config: " + std::string(key) + " is not a number; using the default");
        return def;
    }
    return out;
}

bool Config::GetBool(std::string_view key, bool def) {
    auto v = Find(key);
    if (!v) return def;
    std::string t(Trim(*v));
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
    if (t == "0" || t == "false" || t == "no" || t == "off") return false;
    if (!t.empty()) Log::Warning("Config: " + std::string(key) + " is not on/off; using the default");
    return def;
}

void Config::Set(std::string_view key, std::string_view value) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.set[std::string(key)] = std::string(value);
}

void Config::Unset(std::string_view key) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.set.find(key); it != s.set.end()) s.set.erase(it);
}

bool Config::LoadFile(const std::string& path) {
    Values v;
    if (!ParseFile(path, v, /*quietIfMissing=*/false)) return false;
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.files.push_back(std::move(v));
    return true;
}

std::string Config::Secret(std::string_view key) {
    if (auto v = Find(key); v && !v->empty()) return *v;
    std::string fileKey = std::string(key) + "_file";
    auto path = Find(fileKey);
    if (!path || path->empty()) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        Log::Error("Config: cannot read the file named by " + fileKey + ": " + *path);
        return {};
    }
    std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    if (value.empty()) Log::Warning("Config: the file named by " + fileKey + " is empty");
    return value;
}

void Config::Reset() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.set.clear();
    s.files.clear();
    s.dataFile.clear();
    s.dataFileLoaded = false;
    s.dataFilePath.clear();
}

}  // namespace kavrel
