#pragma once
// One key-value store kept whole in memory and mirrored in an SQLite file. Writes change the
// memory at once and are remembered until Commit, which writes them all in one transaction so a
// frame lands on disk entirely or not at all.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/core/Math.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kavrel::detail {

// Alternative index matches StoreType: Int, Float, String, Color.
using StoreValue = std::variant<int, float, std::string, Color32>;

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The value column of one row as SQLite hands it back: its storage class and what it holds.
struct StoredColumn {
    enum class Class { Integer, Float, Text, Blob, Null };
    Class storage = Class::Null;
    long long integer = 0;
    double real = 0;
    std::string_view bytes;  // text or blob
};

// The value of a row whose type column says `type` (a StoreType), or nothing when the row
// breaks the store's type rules and must be skipped.
std::optional<StoreValue> DecodeRow(long long type, const StoredColumn& value);

class KeyValueStore {
  public:
    // `label` names the store in log lines ("Player store").
    explicit KeyValueStore(std::string label);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Loads the file (creating it if needed, readable by this user only). A damaged file is
    // moved aside and a fresh one is started. An intact file that cannot be written (a full
    // disk) is read as it is: changes wait in memory and are saved once writing works again.
    // A file that cannot be used at all leaves the store running in memory only.
    void Open(const std::filesystem::path& file);
    // Commits what is pending, then forgets everything: the store is unopened again.
    void Close();
    // Writes every change since the last commit in one transaction. On failure the changes stay
    // pending (and in memory) for the next try. True when nothing is left pending.
    bool Commit();

    const StoreValue* Find(std::string_view key);
    void Set(std::string_view key, StoreValue value);
    void Erase(std::string_view key);
    void Clear();
    std::vector<std::string> SortedKeys();

    bool persistent() const { return db_ != nullptr; }
    // Changes are not reaching the file: it is read-only for now, commits fail, or there is no
    // file at all. They are kept in memory and, for a file, retried.
    bool savingFails() const {
        return state_ == State::Memory || state_ == State::ReadOnly || commitFailing_;
    }
    size_t pendingCount() const { return dirty_.size() + (clearAll_ ? 1 : 0); }
    // Where the last Open moved a damaged file before starting afresh; empty when it did not.
    const std::filesystem::path& damagedCopy() const { return damagedCopy_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    enum class State { Unopened, Memory, ReadOnly, File };
    enum class OpenResult { Ok, Damaged, Unavailable };
    // Write: open and load. ReadOnly, Immutable: load only (the second without the log, for a
    // folder where SQLite cannot make its files). Reopen: open for writing what memory holds.
    enum class Access { Write, ReadOnly, Immutable, Reopen };

    void noteUse();
    bool makePrivate(std::string& why);
    OpenResult tryOpen(std::string& why, Access access);
    bool reopenForWriting(std::string& why);
    bool createSchema(std::string& why);
    bool checkSchema(std::string& why);
    OpenResult loadRows(std::string& why);
    bool moveAside(std::filesystem::path& movedTo, std::string& why);
    void pruneDamagedCopies();
    void closeDb();
    bool writePending(std::string& why);

    std::string label_;
    std::filesystem::path file_;
    State state_ = State::Unopened;
    bool warnedUnopened_ = false;
    bool commitFailing_ = false;
    bool closing_ = false;
    std::filesystem::path damagedCopy_;
    std::chrono::steady_clock::time_point lastRetry_{};

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;

    std::unordered_map<std::string, StoreValue, KeyHash, std::equal_to<>> values_;
    std::unordered_set<std::string, KeyHash, std::equal_to<>> dirty_;
    // Rows on disk whose value could not be read: not in values_, but a delete must reach them.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> unreadable_;
    bool clearAll_ = false;
};

}  // namespace kavrel::detail
