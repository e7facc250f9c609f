// Both stores live here as process-wide singletons. Before OpenStores (or after CloseStores)
// they work as empty stores in memory and log one error, so code that runs without an engine
// never crashes and never writes anything to disk.
#include "platform/store/Store.hpp"

#include "platform/store/detail/KeyValueStore.hpp"

namespace kavrel {
namespace {

using detail::KeyValueStore;
using detail::StoreValue;

KeyValueStore& player() {
    static KeyValueStore s("Player store");
    return s;
}

KeyValueStore& settings() {
    static KeyValueStore s("Settings store");
    return s;
}

template <class T>
const T* find(KeyValueStore& s, std::string_view key) {
    const StoreValue* v = s.Find(key);
    return v ? std::get_if<T>(v) : nullptr;
}

int getInt(KeyValueStore& s, std::string_view key, int def) {
    const int* v = find<int>(s, key);
    return v ? *v : def;
}

float getFloat(KeyValueStore& s, std::string_view key, float def) {
    const float* v = find<float>(s, key);
    return v ? *v : def;
}

std::string getString(KeyValueStore& s, std::string_view key, std::string_view def) {
    const std::string* v = find<std::string>(s, key);
    return v ? *v : std::string(def);
}

}  // namespace

// --- player store ---

int PlayerStore::GetInt(std::string_view key, int def) {
    return getInt(player(), key, def);
}
void PlayerStore::SetInt(std::string_view key, int value) {
    player().Set(key, value);
}
float PlayerStore::GetFloat(std::string_view key, float def) {
    return getFloat(player(), key, def);
}
void PlayerStore::SetFloat(std::string_view key, float value) {
    player().Set(key, value);
}
std::string PlayerStore::GetString(std::string_view key, std::string_view def) {
    return getString(player(), key, def);
}
void PlayerStore::SetString(std::string_view key, std::string_view value) {
    player().Set(key, std::string(value));
}

// Ownership keys are written as the integer 1 and read as booleans: only 1 is true. Any other
// integer (0, or a stray 2) is false, the way "YourCars" treats everything but 1 as not owned.
bool PlayerStore::GetBool(std::string_view key, bool def) {
    const int* v = find<int>(player(), key);
    return v ? *v == 1 : def;
}
void PlayerStore::SetBool(std::string_view key, bool value) {
    player().Set(key, value ? 1 : 0);
}

Color32 PlayerStore::GetColor32(std::string_view key, Color32 def) {
    const Color32* v = find<Color32>(player(), key);
    return v ? *v : def;
}
void PlayerStore::SetColor32(std::string_view key, Color32 value) {
    player().Set(key, value);
}
Color PlayerStore::GetColor(std::string_view key) {
    return GetColor32(key, Color32{0, 0, 0, 1}).ToColor();
}
Color PlayerStore::GetColor(std::string_view key, Color def) {
    const Color32* v = find<Color32>(player(), key);
    return v ? v->ToColor() : def;
}
void PlayerStore::SetColor(std::string_view key, Color value) {
    player().Set(key, Color32::From(value));
}

bool PlayerStore::HasKey(std::string_view key) {
    return player().Find(key) != nullptr;
}
void PlayerStore::DeleteKey(std::string_view key) {
    player().Erase(key);
}
void PlayerStore::DeleteAll() {
    player().Clear();
}

std::optional<StoreType> PlayerStore::TypeOf(std::string_view key) {
    const StoreValue* v = player().Find(key);
    if (!v) return std::nullopt;
    return static_cast<StoreType>(v->index());
}

std::vector<std::string> PlayerStore::Keys() {
    return player().SortedKeys();
}
void PlayerStore::Commit() {
    player().Commit();
}
bool PlayerStore::savingFails() {
    return player().savingFails();
}
std::string PlayerStore::damagedCopy() {
    return player().damagedCopy().string();
}

// --- settings store ---

int SettingsStore::GetInt(std::string_view key, int def) {
    return getInt(settings(), key, def);
}
void SettingsStore::SetInt(std::string_view key, int value) {
    settings().Set(key, value);
}
float SettingsStore::GetFloat(std::string_view key, float def) {
    return getFloat(settings(), key, def);
}
void SettingsStore::SetFloat(std::string_view key, float value) {
    settings().Set(key, value);
}
std::string SettingsStore::GetString(std::string_view key, std::string_view def) {
    return getString(settings(), key, def);
}
void SettingsStore::SetString(std::string_view key, std::string_view value) {
    settings().Set(key, std::string(value));
}
bool SettingsStore::HasKey(std::string_view key) {
    return settings().Find(key) != nullptr;
}
void SettingsStore::DeleteKey(std::string_view key) {
    settings().Erase(key);
}
void SettingsStore::Commit() {
    settings().Commit();
}

namespace detail {

void OpenStores(const std::string& dataDir) {
    std::filesystem::path dir(dataDir);
    player().Open(dir / "player.db");
    settings().Open(dir / "settings.db");
}

void CommitStores() {
    player().Commit();
    settings().Commit();
}

void CloseStores() {
    player().Close();
    settings().Close();
}

}  // namespace detail
}  // namespace kavrel
