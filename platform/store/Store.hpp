#pragma once
// The player store: every bit of progress, typed, by key. Writes are visible at once and are
// committed together at the end of the frame (and at shutdown), so a spend and the ownership
// it buys land together or not at all.
//
// Booleans are the integers 1 and 0: a key written as a boolean reads as an integer and the
// other way round. Colours are 4 bytes RGBA; an absent colour reads as (0,0,0,1) in bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

enum class StoreType { Int, Float, String, Color };

class PlayerStore {
  public:
    static int GetInt(std::string_view key, int def = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float def = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool GetBool(std::string_view key, bool def = false);
    static void SetBool(std::string_view key, bool value);
    static Color32 GetColor32(std::string_view key, Color32 def = Color32{0, 0, 0, 1});
    static void SetColor32(std::string_view key, Color32 value);
    static Color GetColor(std::string_view key);  // absent: (0,0,0,1/255)
    static Color GetColor(std::string_view key, Color def);
    static void SetColor(std::string_view key, Color value);  // channel x 255, rounded

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static std::optional<StoreType> TypeOf(std::string_view key);
    static std::vector<std::string> Keys();  // sorted

    // The engine commits at the end of every frame; tools may commit early.
    static void Commit();

    // Progress is not reaching the disk (a full disk, a file that cannot be written): changes
    // are kept in memory and saving is retried. The game tells the player while it lasts.
    static bool savingFails();
    // The save found damaged when the store opened, moved to this path before a fresh store
    // took its place; empty when it opened whole. The game tells the player.
    static std::string damagedCopy();
};

// The plain settings store, a separate file.
class SettingsStore {
  public:
    static int GetInt(std::string_view key, int def = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float def = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void Commit();
};

namespace detail {
// The engine opens both stores in its data folder, commits them each frame, closes them last.
void OpenStores(const std::string& dataDir);
void CommitStores();
void CloseStores();
}  // namespace detail

}  // namespace kavrel
