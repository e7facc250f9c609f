#include "platform/store/detail/KeyValueStore.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"

namespace kavrel::detail {
namespace {

// Marks our files so a stranger's database in the data folder is never taken for a store.
constexpr int kApplicationId = 0x4B56524C;  // "KVRL"
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateTable =
    "CREATE TABLE kv("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL CHECK (type BETWEEN 0 AND 3),"
    " value"  // no declared type: SQLite keeps exactly what we bind
    ") WITHOUT ROWID";

// A busy file usually means a second copy of the game; wait a little, never a whole frame.
constexpr int kBusyTimeoutMs = 100;
// How often a store that cannot write its file tries again.
constexpr auto kRetryInterval = std::chrono::seconds(2);
// Damaged copies kept beside the store, the newest; a file damaged at every launch would
// otherwise fill the phone.
constexpr size_t kKeptDamagedCopies = 3;

int primary(int rc) {
    return rc & 0xff;
}

bool isDamage(int rc) {
    return primary(rc) == SQLITE_NOTADB || primary(rc) == SQLITE_CORRUPT;
}

std::string quoted(const std::filesystem::path& p) {
    return "\"" + p.string() + "\"";
}

// The connection's message only while it still belongs to `rc`: a statement run since (a
// finalize, a pragma) leaves "not an error" there, and the code's own text is then the reason.
std::string dbError(sqlite3* db, int rc) {
    std::string msg = db && primary(sqlite3_errcode(db)) == primary(rc) ? sqlite3_errmsg(db) : "";
    if (msg.empty()) msg = sqlite3_errstr(rc);
    return msg;
}

bool sameValue(const StoreValue& a, const StoreValue& b) {
    if (a.index() != b.index()) return false;
    // Bitwise for floats so NaN and -0 are written as given.
    if (auto* fa = std::get_if<float>(&a))
        return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// An absent or empty file is a new store; anything else must start with the SQLite header.
bool looksLikeDatabase(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) return true;
    if (!std::filesystem::is_regular_file(p, ec)) return true;  // let SQLite say what is wrong
    if (std::filesystem::file_size(p, ec) == 0) return true;
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                         'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[16] = {};
    std::ifstream in(p, std::ios::binary);
    if (!in) return true;  // unreadable: SQLite reports it as such
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::equal(head, head + sizeof head, kHeader);
}

// The file as an SQLite URI, opened read-only; immutable: without its log and lock files,
// for a folder where they cannot be made.
std::string uriOf(const std::filesystem::path& p, bool immutable) {
    std::string uri = "file:";
    for (char c : p.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[c & 15];
        } else {
            uri += c;
        }
    }
    return uri + (immutable ? "?immutable=1" : "?mode=ro");
}

bool hasLogFrames(const std::filesystem::path& p) {
    std::error_code ec;
    auto size = std::filesystem::file_size(p.string() + "-wal", ec);
    return !ec && size > 0;
}

// Runs one statement that returns no rows we need.
int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// First column of the first row as text; empty when there is none.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    out.clear();
    if (rc == SQLITE_ROW) {
        if (auto* t = sqlite3_column_text(st, 0))
            out.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0));
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

int queryInt(sqlite3* db, const char* sql, long long& out) {
    std::string text;
    int rc = queryText(db, sql, text);
    out = std::strtoll(text.c_str(), nullptr, 10);
    return rc;
}

// What the integrity check finds wrong with the file itself, joined; empty when it is sound. A
// row breaking the table's own rules (a type out of range) is one bad value that the load
// skips, not damage.
int checkIntegrity(sqlite3* db, std::string& damage, std::string& error) {
    damage.clear();
    error.clear();
    exec(db, "PRAGMA ignore_check_constraints=ON");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string line = t ? t : "";
        if (line == "ok" || line.starts_with("NULL value in kv.") ||
            line.starts_with("CHECK constraint failed in kv"))
            continue;
        if (!damage.empty()) damage += "; ";
        damage += line;
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) error = dbError(db, rc);  // before the statements below replace it
    sqlite3_finalize(st);
    exec(db, "PRAGMA ignore_check_constraints=OFF");
    return rc;
}

}  // namespace

std::optional<StoreValue> DecodeRow(long long type, const StoredColumn& value) {
    using Class = StoredColumn::Class;
    switch (type) {
        case 0:
            if (value.storage == Class::Integer && value.integer >= std::numeric_limits<int>::min() &&
                value.integer <= std::numeric_limits<int>::max())
                return static_cast<int>(value.integer);
            break;
        case 1:
            // SQLite cannot hold NaN; we write it as NULL.
            if (value.storage == Class::Null) return std::numeric_limits<float>::quiet_NaN();
            if (value.storage == Class::Float) return static_cast<float>(value.real);
            break;
        case 2:
            if (value.storage == Class::Text) return std::string(value.bytes);
            break;
        case 3:
            if (value.storage == Class::Blob && value.bytes.size() == 4) {
                auto* b = reinterpret_cast<const uint8_t*>(value.bytes.data());
                return Color32{b[0], b[1], b[2], b[3]};
            }
            break;
    }
    return std::nullopt;
}

KeyValueStore::KeyValueStore(std::string label) : label_(std::move(label)) {}

KeyValueStore::~KeyValueStore() {
    closeDb();
}

// SQLite gives its log and index the file's own mode, so the file is made private first: made
// so when new, or put right when an older build left it readable by others. A link in the place
// of any of them is refused: the store would write, and tighten, whatever it points to.
bool KeyValueStore::makePrivate(std::string& why) {
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* side : {"", "-wal", "-shm"})
        if (!Device::MakePrivateFile(file_.string() + side, why)) return false;
    return true;
}

void KeyValueStore::noteUse() {
    if (state_ != State::Unopened || warnedUnopened_) return;
    warnedUnopened_ = true;
    Log::Error(label_ + " used before it was opened; values are kept in memory only and are not saved");
}

void KeyValueStore::Open(const std::filesystem::path& file) {
    if (state_ != State::Unopened) Close();
    if (!values_.empty() || pendingCount() > 0)
        Log::Warning(label_ + ": " + std::to_string(values_.size()) +
                     " values written before the store was opened are dropped");
    values_.clear();
    dirty_.clear();
    clearAll_ = false;
    commitFailing_ = false;
    damagedCopy_.clear();
    file_ = file;

    if (std::string why;
        file_.has_parent_path() && !Device::MakePrivateFolder(file_.parent_path().string(), why))
        Log::Error(label_ + ": cannot create the folder of " + quoted(file_) + ": " + why);

    std::string why;
    OpenResult r = tryOpen(why, Access::Write);
    if (r == OpenResult::Damaged) {
        std::filesystem::path movedTo;
        std::string moveWhy;
        if (moveAside(movedTo, moveWhy)) {
            Log::Error(label_ + " file " + quoted(file_) + " is damaged (" + why + "); moved it aside to " +
                       quoted(movedTo) + " and started a fresh store");
            damagedCopy_ = movedTo;
            pruneDamagedCopies();
            why.clear();
            r = tryOpen(why, Access::Write);
            if (r == OpenResult::Damaged) r = OpenResult::Unavailable;  // a fresh file cannot be damaged
        } else {
            Log::Error(label_ + " file " + quoted(file_) + " is damaged (" + why +
                       ") and could not be moved aside (" + moveWhy + "); it is left untouched");
            why = "damaged file left in place";
            r = OpenResult::Unavailable;
        }
    }
    if (r == OpenResult::Ok) {
        state_ = State::File;
        return;
    }
    // An intact file we cannot write (a full disk, a read-only folder) still holds the player's
    // progress: shown as it is, with saving retried, never an empty store over it.
    std::error_code ec;
    if (r == OpenResult::Unavailable && std::filesystem::file_size(file_, ec) > 0 && !ec) {
        std::string readWhy;
        OpenResult ro = tryOpen(readWhy, Access::ReadOnly);
        // Without its log the file may be older than what the game last saw; only then is it read so.
        if (ro != OpenResult::Ok && !hasLogFrames(file_)) ro = tryOpen(readWhy, Access::Immutable);
        if (ro == OpenResult::Ok) {
            state_ = State::ReadOnly;
            commitFailing_ = true;
            lastRetry_ = std::chrono::steady_clock::now();
            Log::Error(label_ + " file " + quoted(file_) + " cannot be written (" + why + "); showing its " +
                       std::to_string(values_.size()) +
                       " saved values read-only, keeping changes in memory and retrying to save them");
            return;
        }
    }
    closeDb();
    values_.clear();
    state_ = State::Memory;
    Log::Error(label_ + " file " + quoted(file_) + " cannot be opened (" + why +
               "); playing on an empty store kept in memory, progress of this session is not saved");
}

bool KeyValueStore::reopenForWriting(std::string& why) {
    if (tryOpen(why, Access::Reopen) != OpenResult::Ok) return false;
    state_ = State::File;
    return true;
}

KeyValueStore::OpenResult KeyValueStore::tryOpen(std::string& why, Access access) {
    const bool writable = access == Access::Write || access == Access::Reopen;
    auto fail = [&](int rc, std::string what) {
        why = std::move(what);
        closeDb();
        // Reopening for writing keeps the values read before: they are the player's progress.
        if (access != Access::Reopen) {
            values_.clear();
            unreadable_.clear();
        }
        return isDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    };

    if (std::string refused; !makePrivate(refused)) return fail(SQLITE_CANTOPEN, refused);
    // SQLite removes the log of a file it cannot read when it lets go of it, so garbage is
    // caught before SQLite sees it and is moved aside with its log intact.
    if (!looksLikeDatabase(file_)) return fail(SQLITE_NOTADB, "file is not a database");

    int rc = writable
                 ? sqlite3_open_v2(file_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr)
                 : sqlite3_open_v2(uriOf(file_, access == Access::Immutable).c_str(), &db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return fail(rc, dbError(db_, rc));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (writable && sqlite3_db_readonly(db_, "main") == 1)
        return fail(SQLITE_READONLY, "the file is read-only");

    // Nothing is changed in the file until it is known to be ours. The first read of the file
    // shows garbage as "not a database".
    long long objects = 0;
    rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", objects);
    if (rc != SQLITE_OK) return fail(rc, dbError(db_, rc));

    // A reopen follows a read of this same file, checked then.
    if (access != Access::Reopen) {
        std::string damage, error;
        rc = checkIntegrity(db_, damage, error);
        if (rc != SQLITE_OK) return fail(rc, "integrity check failed: " + error);
        if (!damage.empty()) return fail(SQLITE_CORRUPT, "integrity check failed: " + damage);
    }

    long long appId = 0, version = 0;
    queryInt(db_, "PRAGMA application_id", appId);
    queryInt(db_, "PRAGMA user_version", version);

    std::string schemaWhy;
    if (objects == 0 && appId == 0 && version == 0) {
        if (!writable) return fail(SQLITE_CANTOPEN, "an empty store cannot be read");
        if (!createSchema(schemaWhy)) return fail(SQLITE_CANTOPEN, schemaWhy);
        // The file went while we could not write: all of the progress goes into the new one.
        if (access == Access::Reopen)
            for (auto& [key, value] : values_) dirty_.insert(key);
    } else if (!checkSchema(schemaWhy)) {
        return fail(SQLITE_NOTADB, "wrong schema: " + schemaWhy);
    }

    if (!writable) {
        OpenResult loaded = loadRows(why);
        closeDb();  // what is read stays in memory; a write opens the file anew
        if (loaded == OpenResult::Ok) return loaded;
        return fail(loaded == OpenResult::Damaged ? SQLITE_CORRUPT : SQLITE_CANTOPEN, why);
    }

    std::string mode;
    rc = queryText(db_, "PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) return fail(rc, dbError(db_, rc));
    if (mode != "wal") Log::Warning(label_ + ": write-ahead log unavailable, journal mode is " + mode);
    // A committed frame must survive a power cut, not only a crash of the game.
    rc = exec(db_, "PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return fail(rc, dbError(db_, rc));

    rc = sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO kv(key, type, value) VALUES(?1, ?2, ?3)", -1,
                            SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(db_, "DELETE FROM kv WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &erase_,
                                nullptr);
    if (rc != SQLITE_OK) return fail(rc, dbError(db_, rc));
    if (access == Access::Reopen) return OpenResult::Ok;

    OpenResult loaded = loadRows(why);
    if (loaded == OpenResult::Ok) return loaded;
    return fail(loaded == OpenResult::Damaged ? SQLITE_CORRUPT : SQLITE_CANTOPEN, why);
}

bool KeyValueStore::createSchema(std::string& why) {
    std::string sql = std::string("BEGIN IMMEDIATE;") + kCreateTable +
                      ";PRAGMA application_id=" + std::to_string(kApplicationId) +
                      ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
    int rc = exec(db_, sql.c_str());
    if (rc != SQLITE_OK) {
        why = "cannot create the table: " + dbError(db_, rc);
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        return false;
    }
    return true;
}

bool KeyValueStore::checkSchema(std::string& why) {
    long long appId = 0, version = 0;
    queryInt(db_, "PRAGMA application_id", appId);
    queryInt(db_, "PRAGMA user_version", version);
    if (appId != kApplicationId) {
        why = "not a Kavrel store";
        return false;
    }
    if (version != kSchemaVersion) {
        why = "store version " + std::to_string(version) + ", expected " + std::to_string(kSchemaVersion);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info('kv') ORDER BY cid", -1, &st, nullptr) !=
        SQLITE_OK) {
        why = "cannot read the table layout";
        return false;
    }
    std::vector<std::string> columns;
    while (sqlite3_step(st) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (columns != std::vector<std::string>{"key", "type", "value"}) {
        why = "table kv is missing or has other columns";
        return false;
    }
    return true;
}

KeyValueStore::OpenResult KeyValueStore::loadRows(std::string& why) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM kv", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        why = dbError(db_, rc);
        return OpenResult::Damaged;
    }
    values_.clear();
    unreadable_.clear();
    int skipped = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!keyText) {
            if (++skipped <= 5) Log::Error(label_ + ": a row without a key skipped");
            continue;
        }
        std::string key(keyText, sqlite3_column_bytes(st, 0));
        // Anything but a whole number 0 to 3 is no type of ours.
        long long type = sqlite3_column_type(st, 1) == SQLITE_INTEGER ? sqlite3_column_int64(st, 1) : -1;
        StoredColumn column;
        switch (sqlite3_column_type(st, 2)) {
            case SQLITE_INTEGER:
                column.storage = StoredColumn::Class::Integer;
                column.integer = sqlite3_column_int64(st, 2);
                break;
            case SQLITE_FLOAT:
                column.storage = StoredColumn::Class::Float;
                column.real = sqlite3_column_double(st, 2);
                break;
            case SQLITE_TEXT:
                column.storage = StoredColumn::Class::Text;
                column.bytes = {reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                static_cast<size_t>(sqlite3_column_bytes(st, 2))};
                break;
            case SQLITE_BLOB:
                column.storage = StoredColumn::Class::Blob;
                column.bytes = {static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                static_cast<size_t>(sqlite3_column_bytes(st, 2))};
                break;
        }
        std::optional<StoreValue> v = DecodeRow(type, column);
        if (!v) {
            // One unreadable value should not cost the player the rest; the next write of the key
            // replaces the row.
            if (++skipped <= 5) Log::Error(label_ + ": unreadable value for key \"" + key + "\" skipped");
            unreadable_.insert(std::move(key));
            continue;
        }
        values_.emplace(std::move(key), std::move(*v));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        why = dbError(db_, rc);
        return isDamage(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
    }
    if (skipped > 5)
        Log::Error(label_ + ": " + std::to_string(skipped) + " unreadable values skipped in all");
    return OpenResult::Ok;
}

bool KeyValueStore::moveAside(std::filesystem::path& movedTo, std::string& why) {
    closeDb();
    std::string base = file_.string() + ".damaged-" + timestamp();
    std::error_code ec;
    movedTo = base;
    for (int n = 2;
         std::filesystem::exists(movedTo, ec) || std::filesystem::exists(movedTo.string() + "-wal", ec); ++n)
        movedTo = base + "-" + std::to_string(n);
    std::filesystem::rename(file_, movedTo, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    // The log and index belong to the damaged file: a fresh file must not replay them. Keeping
    // the same suffix leaves the moved copy openable as it was.
    for (const char* side : {"-wal", "-shm"}) {
        std::filesystem::path from = file_.string() + side;
        if (std::filesystem::exists(from, ec)) {
            std::filesystem::rename(from, movedTo.string() + side, ec);
            if (ec) {
                why = "cannot move " + quoted(from) + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

void KeyValueStore::pruneDamagedCopies() {
    const std::string prefix = file_.filename().string() + ".damaged-";
    std::vector<std::filesystem::path> copies;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file_.parent_path().empty() ? "." : file_.parent_path(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && !name.ends_with("-wal") && !name.ends_with("-shm"))
            copies.push_back(it->path());
    }
    if (copies.size() <= kKeptDamagedCopies) return;
    // Named by the time they were moved, so the names sort oldest first; a second copy within
    // one second carries a counter.
    auto moment = [&prefix](const std::filesystem::path& p) {
        std::string rest = p.filename().string().substr(prefix.size());
        size_t dash = rest.find('-', rest.find('-') + 1);
        long n = dash == std::string::npos ? 1 : std::strtol(rest.c_str() + dash + 1, nullptr, 10);
        return std::pair(rest.substr(0, dash), n);
    };
    std::sort(copies.begin(), copies.end(), [&](auto& a, auto& b) { return moment(a) < moment(b); });
    for (size_t i = 0; i + kKeptDamagedCopies < copies.size(); ++i) {
        for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(copies[i].string() + side, ec);
        Log::Warning(label_ + ": removed the old damaged copy " + quoted(copies[i]) + "; the newest " +
                     std::to_string(kKeptDamagedCopies) + " are kept");
    }
}

void KeyValueStore::closeDb() {
    if (upsert_) sqlite3_finalize(upsert_);
    if (erase_) sqlite3_finalize(erase_);
    upsert_ = erase_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void KeyValueStore::Close() {
    if (state_ == State::File || state_ == State::ReadOnly) {
        size_t pending = pendingCount();
        closing_ = true;
        bool saved = Commit();
        closing_ = false;
        if (!saved)
            Log::Error(label_ + ": " + std::to_string(pending) +
                       " changes could not be saved before closing");
    }
    closeDb();
    values_.clear();
    dirty_.clear();
    unreadable_.clear();
    clearAll_ = false;
    state_ = State::Unopened;
    warnedUnopened_ = false;
}

bool KeyValueStore::Commit() {
    if (state_ == State::ReadOnly) {
        // Tried again now and then, not every frame: each try opens the file.
        auto now = std::chrono::steady_clock::now();
        if (!closing_ && now - lastRetry_ < kRetryInterval) return false;
        lastRetry_ = now;
        std::string why;
        if (!reopenForWriting(why)) return pendingCount() == 0;
    }
    if (pendingCount() == 0) {
        if (commitFailing_) Log::Info(label_ + ": saving works again");
        commitFailing_ = false;
        return true;
    }
    if (!db_) {
        // Memory only: nothing to write to.
        dirty_.clear();
        clearAll_ = false;
        return true;
    }
    std::string why;
    if (!writePending(why)) {
        if (!commitFailing_)
            Log::Error(label_ + ": saving to " + quoted(file_) + " failed (" + why +
                       "); will retry next frame");
        commitFailing_ = true;
        return false;
    }
    if (commitFailing_) Log::Info(label_ + ": saving works again");
    commitFailing_ = false;
    dirty_.clear();
    clearAll_ = false;
    return true;
}

bool KeyValueStore::writePending(std::string& why) {
    auto failed = [&](int rc) {
        why = dbError(db_, rc);
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        return false;
    };
    int rc = exec(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return failed(rc);
    if (clearAll_ && (rc = exec(db_, "DELETE FROM kv")) != SQLITE_OK) return failed(rc);

    for (const std::string& key : dirty_) {
        auto it = values_.find(key);
        sqlite3_stmt* st = it == values_.end() ? erase_ : upsert_;
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (it != values_.end()) {
            const StoreValue& v = it->second;
            sqlite3_bind_int(st, 2, static_cast<int>(v.index()));
            if (auto* i = std::get_if<int>(&v)) {
                sqlite3_bind_int(st, 3, *i);
            } else if (auto* f = std::get_if<float>(&v)) {
                if (std::isnan(*f))
                    sqlite3_bind_null(st, 3);
                else
                    sqlite3_bind_double(st, 3, *f);
            } else if (auto* s = std::get_if<std::string>(&v)) {
                sqlite3_bind_text(st, 3, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            } else {
                const Color32& c = std::get<Color32>(v);
                const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
                sqlite3_bind_blob(st, 3, bytes, 4, SQLITE_TRANSIENT);
            }
        }
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) return failed(rc);
    }
    rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) return failed(rc);
    return true;
}

const StoreValue* KeyValueStore::Find(std::string_view key) {
    noteUse();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void KeyValueStore::Set(std::string_view key, StoreValue value) {
    noteUse();
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (sameValue(it->second, value)) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void KeyValueStore::Erase(std::string_view key) {
    noteUse();
    auto it = values_.find(key);
    if (it != values_.end())
        values_.erase(it);
    else if (unreadable_.find(key) == unreadable_.end())
        return;
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void KeyValueStore::Clear() {
    noteUse();
    values_.clear();
    dirty_.clear();
    unreadable_.clear();
    clearAll_ = true;
}

std::vector<std::string> KeyValueStore::SortedKeys() {
    noteUse();
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (auto& [k, v] : values_) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace kavrel::detail
