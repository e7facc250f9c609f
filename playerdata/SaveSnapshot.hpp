#pragma once
// The save snapshot: the player's whole progress as one JSON document. The save manager
// builds it from the player store (MakeData), hands it to the cloud save, and writes the
// document the cloud returns back into the store (LoadNewData). Both run spread over frames,
// one car at a time, behind a loading text with a percentage.
//
// Document form: one compact JSON object, members in the order of the records below;
// members holding 0, 0.0, false or a missing array are left out, strings are always written
// (the empty one too), array elements are always written (a failed car is null). Floats that
// are not numbers are the strings "NaN", "Infinity", "-Infinity". Names are case-sensitive;
// unknown members are ignored and missing ones keep the value a new record has.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/SaveFormat.hpp"

namespace kavrel {

// What the snapshot covers: car ids 0..carsValue-1 and, on each, that many rims, spoilers
// and wraps: the save format's sizes, which bound the catalogues, so a save never needs the
// garage scene.
struct SnapshotSizes {
    int carsValue = kMaxCarIds;
    int rimsValue = kRimCount;
    int spoilersValue = kSpoilerCount;
    int decalsValue = kWrapCount;
};

// A car id's own values are the car record in its document form, `CarData`
// (playerdata/CarLook.hpp): colours as "RRGGBBAA" strings, empty for the store's absent colour.

// The rims, spoilers and wraps on one car id: owned flags and colours, index = item.
struct RimData {
    std::optional<std::vector<bool>> RimBought;
    std::optional<std::vector<std::string>> RimColor;
    bool operator==(const RimData&) const = default;
};
struct SpoilerData {
    std::optional<std::vector<bool>> SpoilerBought;
    std::optional<std::vector<std::string>> SpoilerColor;
    bool operator==(const SpoilerData&) const = default;
};
struct DecalData {
    std::optional<std::vector<bool>> DecalBought;
    std::optional<std::vector<std::string>> DecalColor;
    bool operator==(const DecalData&) const = default;
};

// The root of the document. The four car arrays are indexed by car id.
struct MyGameData {
    int Coins = 0;
    int Diamonds = 0;
    std::optional<std::vector<std::string>> GiftsUsed;
    int GiftUsedNumber = 0;
    bool InstagramGift = false;
    bool TelegramGift = false;
    int GameMode = 0;
    int GameTime = 0;
    int GameTraffic = 0;
    int LastCarSelected = 0;
    std::string SaveTime;  // "MM/dd/yyyy HH:mm:ss", local time of the build
    int VersionSave = 0;
    std::optional<std::vector<std::optional<CarData>>> CarsData;
    std::optional<std::vector<std::optional<RimData>>> RimsData;
    std::optional<std::vector<std::optional<SpoilerData>>> SpoilersData;
    std::optional<std::vector<std::optional<DecalData>>> DecalsData;

    bool operator==(const MyGameData&) const = default;
};

// --- the document ---

Json SnapshotToJsonValue(const MyGameData& data);
// The compact document text. Text that is not valid UTF-8 (a plate typed on a broken
// keyboard) is replaced, never thrown.
std::string SnapshotToJson(const MyGameData& data);
// Throws SnapshotParseError on text that is not a snapshot: malformed or truncated JSON,
// a root that is not an object, or a member of the wrong type.
MyGameData SnapshotFromJson(std::string_view document);
// The same without throwing; `error` (if given) gets the reason.
std::optional<MyGameData> TryParseSnapshot(std::string_view document, std::string* error = nullptr);

struct SnapshotParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- the build and the restore ---

// What the routines work on: the save manager's own fields, by reference. Start the routines
// on the component that owns those fields (StartRoutine stops them when it goes), and stop a
// running one before starting the next.
struct SnapshotContext {
    MyGameData& data;              // the current snapshot; replaced by each build and restore
    int& versionData;              // the pending version; the build reads it, a restore sets it
    const Ref<Text>& loadingText;  // progress text, may be empty
    SnapshotSizes sizes{};
    // Build finished: hand `data` to the cloud save (SaveManager::SendData).
    std::function<void()> onBuilt;
    // Restore finished (after the store is written); optional.
    std::function<void()> onRestored;
};

// Reads the store into a new snapshot, one car id per step, then logs "SendData" and calls
// onBuilt. A failing step is reported to analytics and the build goes on without it.
Routine MakeData(SnapshotContext ctx);

// Parses `myData` and writes it into the store, one car per step, for as many cars as the
// document lists up to sizes.carsValue (the rest are skipped, with a log line); sets versionData
// from the document, and "VersionData" once every car is written; logs "Saved<cars>"; calls
// onRestored; then opens "LoadGarage" if the active scene is "FirstScene". A document that does
// not parse is logged and reported once and writes no key; the garage still opens with the local
// progress.
Routine LoadNewData(SnapshotContext ctx, std::string myData);

}  // namespace kavrel
