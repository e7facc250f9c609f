// The player and settings stores against real files: types, defaults, persistence, one
// transaction per frame, damaged files, and a player killed in the middle of a session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/store/Store.hpp"
#include "tests/support/FullDisk.hpp"

namespace fs = std::filesystem;
using namespace kavrel;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content. The stream closes on return, so the bytes are written out before a
// caller opens the store on them.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Files in `dir` whose name starts with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix) {
    // Matching at position 0 means a real prefix, so "player.db.damaged-" does not pick up
    // player.db itself. The order is the directory's own; a caller that depends on it has to sort.
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    return out;
}

// A second, independent connection to a store file, the way another process would see it.
class RawDb {
  public:
    // Opened without the create flag, so looking at a store that does not exist fails and does not
    // leave an empty file behind.
    explicit RawDb(const fs::path& p) { sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~RawDb() { sqlite3_close_v2(db_); }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The stored SQLite type and bytes of one key; type 0 when the row is absent.
    std::pair<int, std::string> row(const std::string& key) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::pair<int, std::string> out{0, ""};
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The type has to be read before the bytes, because asking for a blob can convert the
            // value. An integer comes back as its decimal text, so 4000 is compared as "4000".
            out.first = sqlite3_column_type(st, 0);
            auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            // SQLite gives a null pointer for NULL and for an empty blob; the text then stays
            // empty while the type is still reported.
            if (p) out.second.assign(p, sqlite3_column_bytes(st, 0));
        }
        // Finalizing ends the read. A statement left open would keep this connection's snapshot
        // and its lock on the file.
        sqlite3_finalize(st);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::path(::testing::TempDir()) / "kavrel-store-XXXXXX").string();
        // mkdtemp writes the chosen name back into the string, which is why it needs a writable
        // buffer and why the path is taken from it afterwards. A failure leaves SetUp before a
        // store is opened.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // The listener goes in before the stores open, so errors logged during opening are
        // collected too.
        listener_ = Log::AddListener([this](LogType t, const std::string& line) {
            if (t == LogType::Error) errors_.push_back(line);
        });
        detail::OpenStores(dir_.string());
    }
    void TearDown() override {
        // The stores close first, while their folder still exists and the listener can still hear
        // them. The listener captures this fixture, so it has to go before the fixture does.
        detail::CloseStores();
        Log::RemoveListener(listener_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Closing saves what is pending and drops what is in memory, so the reads that follow show
    // what the file holds.
    void reopen() {
        detail::CloseStores();
        detail::OpenStores(dir_.string());
    }
    bool loggedErrorContaining(const std::string& text) const {
        for (auto& e : errors_)
            if (e.find(text) != std::string::npos) return true;
        return false;
    }
    fs::path playerFile() const { return dir_ / "player.db"; }

    fs::path dir_;
    int listener_ = 0;
    std::vector<std::string> errors_;
};

TEST_F(StoreTest, EveryTypeSurvivesAReopen) {
    const std::string persian = "ایران ۱۲ ب ۳۴۵";
    // The length is given because building from a plain literal would stop at the zero byte and
    // keep just "a".
    const std::string withNul("a\0b", 3);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    PlayerStore::SetInt("Coins", -2147483647 - 1);
    PlayerStore::SetInt("Diamonds", 2147483647);
    PlayerStore::SetFloat("Benzin_Car_3", 12.375f);
    PlayerStore::SetFloat("FCamber3", -0.0f);
    PlayerStore::SetFloat("Nan", std::numeric_limits<float>::quiet_NaN());
    PlayerStore::SetFloat("Inf", std::numeric_limits<float>::infinity());
    PlayerStore::SetString("IranPelak3", persian);
    PlayerStore::SetString("Nul", withNul);
    PlayerStore::SetString("Empty", "");
    PlayerStore::SetBool("NullPelak3", true);
    PlayerStore::SetColor32("Car3Color", Color32{1, 2, 250, 0});
    reopen();

    EXPECT_EQ(PlayerStore::GetInt("Coins"), -2147483647 - 1);
    EXPECT_EQ(PlayerStore::GetInt("Diamonds"), 2147483647);
    EXPECT_EQ(PlayerStore::GetFloat("Benzin_Car_3"), 12.375f);
    // Negative zero equals zero in a comparison, so the sign bit is checked. The default of 1.0
    // has no sign bit, so a lost key would fail here.
    EXPECT_TRUE(std::signbit(PlayerStore::GetFloat("FCamber3", 1.0f)));
    EXPECT_TRUE(std::isnan(PlayerStore::GetFloat("Nan")));
    EXPECT_EQ(PlayerStore::GetFloat("Inf"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(PlayerStore::GetString("IranPelak3"), persian);
    EXPECT_EQ(PlayerStore::GetString("Nul"), withNul);
    EXPECT_TRUE(PlayerStore::HasKey("Empty"));
    // The default "x" tells a stored empty string from a missing key.
    EXPECT_EQ(PlayerStore::GetString("Empty", "x"), "");
    EXPECT_TRUE(PlayerStore::GetBool("NullPelak3"));
    EXPECT_EQ(PlayerStore::GetColor32("Car3Color"), (Color32{1, 2, 250, 0}));
    EXPECT_EQ(PlayerStore::TypeOf("Coins"), StoreType::Int);
    EXPECT_EQ(PlayerStore::TypeOf("NullPelak3"), StoreType::Int);
    EXPECT_EQ(PlayerStore::TypeOf("Nan"), StoreType::Float);
    EXPECT_EQ(PlayerStore::TypeOf("Empty"), StoreType::String);
    EXPECT_EQ(PlayerStore::TypeOf("Car3Color"), StoreType::Color);
    EXPECT_EQ(PlayerStore::TypeOf("Absent"), std::nullopt);
    // The keys come back in byte order, not in the order of writing: "Nul" stands before
    // "NullPelak3" because it is its prefix.
    EXPECT_EQ(PlayerStore::Keys(),
              (std::vector<std::string>{"Benzin_Car_3", "Car3Color", "Coins", "Diamonds", "Empty", "FCamber3",
                                        "Inf", "IranPelak3", "Nan", "Nul", "NullPelak3"}));
}

TEST_F(StoreTest, AbsentKeysReadTheirDefaults) {
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 0);
    EXPECT_EQ(PlayerStore::GetInt("Coins", 5000), 5000);
    EXPECT_EQ(PlayerStore::GetFloat("CarSound", 1.0f), 1.0f);
    EXPECT_EQ(PlayerStore::GetString("SingleMap", "map0"), "map0");
    EXPECT_FALSE(PlayerStore::GetBool("TimerPlaying"));
    EXPECT_TRUE(PlayerStore::GetBool("NullPelak5", true));
    EXPECT_EQ(PlayerStore::GetColor32("Car5Color"), (Color32{0, 0, 0, 1}));
    // The same default colour in both forms: an alpha byte of 1 is 1/255 as a float.
    EXPECT_EQ(PlayerStore::GetColor("Car5Color"), (Color{0, 0, 0, 1.0f / 255.0f}));
    EXPECT_EQ(PlayerStore::GetColor("Car5Color", Color::white()), Color::white());
    EXPECT_FALSE(PlayerStore::HasKey("Coins"));
    EXPECT_TRUE(PlayerStore::Keys().empty());
}

// A read names a type; a value of another type reads as the default, except that booleans
// and integers are the same thing.
TEST_F(StoreTest, ReadingAnotherTypeGivesTheDefault) {
    // The values are all close to one, so a store that quietly converted between types would
    // return 1 and not the default.
    PlayerStore::SetInt("i", 7);
    PlayerStore::SetFloat("f", 1.0f);
    PlayerStore::SetString("s", "1");
    PlayerStore::SetColor32("c", Color32{1, 1, 1, 1});

    EXPECT_EQ(PlayerStore::GetInt("f", -5), -5);
    EXPECT_EQ(PlayerStore::GetInt("s", -5), -5);
    EXPECT_EQ(PlayerStore::GetInt("c", -5), -5);
    EXPECT_EQ(PlayerStore::GetFloat("i", -5.0f), -5.0f);
    EXPECT_EQ(PlayerStore::GetFloat("s", -5.0f), -5.0f);
    EXPECT_EQ(PlayerStore::GetString("i", "d"), "d");
    EXPECT_EQ(PlayerStore::GetString("c", "d"), "d");
    EXPECT_EQ(PlayerStore::GetColor32("i", Color32{9, 9, 9, 9}), (Color32{9, 9, 9, 9}));
    EXPECT_EQ(PlayerStore::GetColor("s", Color::red()), Color::red());
    // Both defaults are tried, because a read that simply returned false would pass with one of
    // them.
    for (bool def : {false, true}) {
        EXPECT_EQ(PlayerStore::GetBool("f", def), def);
        EXPECT_EQ(PlayerStore::GetBool("s", def), def);
        EXPECT_EQ(PlayerStore::GetBool("c", def), def);
    }
    // A new write may change the type.
    PlayerStore::SetString("i", "seven");
    EXPECT_EQ(PlayerStore::GetInt("i", -1), -1);
    EXPECT_EQ(PlayerStore::GetString("i"), "seven");
}

TEST_F(StoreTest, BooleansAreTheIntegersOneAndZero) {
    struct Case {
        int stored;
        bool asBoolDefFalse, asBoolDefTrue;
    };
    for (auto c :
         {Case{1, true, true}, Case{0, false, false}, Case{2, false, false}, Case{-1, false, false}}) {
        PlayerStore::SetInt("Car4RingBuyed0", c.stored);
        EXPECT_EQ(PlayerStore::GetBool("Car4RingBuyed0", false), c.asBoolDefFalse) << c.stored;
        EXPECT_EQ(PlayerStore::GetBool("Car4RingBuyed0", true), c.asBoolDefTrue) << c.stored;
    }
    PlayerStore::SetBool("RingBuyed4", true);
    PlayerStore::SetBool("upcars", false);
    reopen();
    EXPECT_EQ(PlayerStore::GetInt("RingBuyed4"), 1);
    EXPECT_EQ(PlayerStore::GetInt("upcars", 9), 0);
    EXPECT_EQ(PlayerStore::TypeOf("RingBuyed4"), StoreType::Int);
}

TEST_F(StoreTest, ColoursAreFourBytesRgba) {
    // Alpha 0.24 times 255 is 61.2 and is stored as 61. In the next colour 0.5 gives 127.5,
    // rounded up to 128, 0.2 gives 51, and the alpha of 2.0 is clamped to 255.
    PlayerStore::SetColor("Car1Glass", Color{0, 0, 0, 0.24f});
    PlayerStore::SetColor("Car1Color", Color{1.0f, 0.5f, 0.2f, 2.0f});  // out of range clamps
    PlayerStore::SetColor32("Car1Interior", Color32{0x12, 0x34, 0x56, 0x78});
    PlayerStore::SetBool("Nitro1", true);
    EXPECT_EQ(PlayerStore::GetColor32("Car1Glass"), (Color32{0, 0, 0, 61}));
    EXPECT_EQ(PlayerStore::GetColor32("Car1Color"), (Color32{255, 128, 51, 255}));
    EXPECT_EQ(PlayerStore::GetColor("Car1Interior"),
              (Color{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f}));
    // The raw connection sees the file and not the store's memory, so the frame has to be
    // committed before it looks.
    PlayerStore::Commit();

    RawDb raw(playerFile());
    // The bytes lie in the order red, green, blue, alpha. The boolean is a plain integer row, read
    // here as the text "1".
    EXPECT_EQ(raw.row("Car1Interior"), (std::pair<int, std::string>{SQLITE_BLOB, "\x12\x34\x56\x78"}));
    EXPECT_EQ(raw.row("Nitro1"), (std::pair<int, std::string>{SQLITE_INTEGER, "1"}));
}

TEST_F(StoreTest, WritesAreSeenAtOnceAndReachTheFileOnlyAtCommit) {
    PlayerStore::SetInt("Coins", 4000);
    PlayerStore::SetInt("YourCars12", 1);
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);

    RawDb raw(playerFile());
    // Type 0 means there is no such row: the write is visible through the store but has not
    // reached the file.
    EXPECT_EQ(raw.row("Coins").first, 0);
    detail::CommitStores();
    EXPECT_EQ(raw.row("Coins"), (std::pair<int, std::string>{SQLITE_INTEGER, "4000"}));
    EXPECT_EQ(raw.row("YourCars12"), (std::pair<int, std::string>{SQLITE_INTEGER, "1"}));
}

TEST_F(StoreTest, DeletesReachTheFile) {
    for (const char* k : {"UpgradeRPM12", "RPM_Step12", "UpgradeSpeed12", "SPEED_Step12", "Keep"})
        PlayerStore::SetInt(k, 3);
    detail::CommitStores();

    PlayerStore::DeleteKey("UpgradeRPM12");
    PlayerStore::DeleteKey("RPM_Step12");
    PlayerStore::DeleteKey("UpgradeSpeed12");
    // The later call for a key wins within a frame, in both directions. If deletes were carried
    // out after writes, this 5 would be lost, and the opposite order would bring "New" back.
    PlayerStore::SetInt("UpgradeSpeed12", 5);  // deleted then written in one frame: written
    PlayerStore::DeleteKey("SPEED_Step12");
    PlayerStore::SetInt("New", 1);
    PlayerStore::DeleteKey("New");  // written then deleted in one frame: gone
    PlayerStore::DeleteKey("NeverThere");
    EXPECT_FALSE(PlayerStore::HasKey("UpgradeRPM12"));
    EXPECT_EQ(PlayerStore::GetInt("RPM_Step12", -1), -1);
    // There is no commit before this, so closing the stores has to carry the pending deletes and
    // writes into the file.
    reopen();
    EXPECT_EQ(PlayerStore::Keys(), (std::vector<std::string>{"Keep", "UpgradeSpeed12"}));
    EXPECT_EQ(PlayerStore::GetInt("UpgradeSpeed12"), 5);
}

TEST_F(StoreTest, DeleteAllThenWritesInTheSameFrame) {
    PlayerStore::SetInt("a", 1);
    PlayerStore::SetInt("b", 2);
    detail::CommitStores();
    PlayerStore::SetInt("c", 3);
    // This clears the committed rows a and b and also the pending write of c, while the write of b
    // that follows must survive. The file ends up with b = 4 alone.
    PlayerStore::DeleteAll();
    PlayerStore::SetInt("b", 4);
    EXPECT_EQ(PlayerStore::Keys(), (std::vector<std::string>{"b"}));
    reopen();
    EXPECT_EQ(PlayerStore::Keys(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(PlayerStore::GetInt("b"), 4);
}

TEST_F(StoreTest, SettingsStoreIsASeparateFile) {
    PlayerStore::SetInt("SelectedCar", 7);
    // The same key gets a different value in each store, so a shared file or shared memory would
    // show up as 7 and 3 mixed up.
    SettingsStore::SetInt("SelectedCar", 3);
    SettingsStore::SetString("GameServicePlayerName", "Sara");
    SettingsStore::SetFloat("Volume", 0.5f);
    EXPECT_EQ(PlayerStore::GetInt("SelectedCar"), 7);
    EXPECT_FALSE(PlayerStore::HasKey("GameServicePlayerName"));
    reopen();
    EXPECT_EQ(PlayerStore::GetInt("SelectedCar"), 7);
    EXPECT_EQ(SettingsStore::GetInt("SelectedCar"), 3);
    EXPECT_EQ(SettingsStore::GetString("GameServicePlayerName", "Player"), "Sara");
    EXPECT_EQ(SettingsStore::GetFloat("Volume"), 0.5f);
    EXPECT_EQ(SettingsStore::GetInt("Volume", -1), -1);
    SettingsStore::DeleteKey("GameServicePlayerName");
    // Commit here is called on the settings store itself, and the reopen then shows that the
    // delete went into its file.
    SettingsStore::Commit();
    reopen();
    EXPECT_EQ(SettingsStore::GetString("GameServicePlayerName", "Player"), "Player");
    EXPECT_TRUE(SettingsStore::HasKey("SelectedCar"));
    EXPECT_TRUE(fs::exists(dir_ / "settings.db"));
    RawDb raw(dir_ / "settings.db");
    EXPECT_EQ(raw.row("SelectedCar"), (std::pair<int, std::string>{SQLITE_INTEGER, "3"}));
}

TEST_F(StoreTest, AFailedCommitKeepsTheFrameAndRetries) {
    PlayerStore::SetInt("Coins", 100);
    detail::CommitStores();

    RawDb other(playerFile());
    // An immediate transaction takes SQLite's write lock at once, without waiting for a first
    // write, so the store's commit below cannot get it.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);  // someone else holds the write lock
    PlayerStore::SetInt("Coins", 50);
    PlayerStore::SetInt("YourCars3", 1);
    detail::CommitStores();
    EXPECT_TRUE(loggedErrorContaining("player.db"));
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 50);  // memory keeps the frame
    other.exec("ROLLBACK");

    // Nothing is set again before this call. Both rows can reach the file only if the failed
    // commit kept its list of pending changes.
    detail::CommitStores();
    EXPECT_EQ(other.row("Coins"), (std::pair<int, std::string>{SQLITE_INTEGER, "50"}));
    EXPECT_EQ(other.row("YourCars3"), (std::pair<int, std::string>{SQLITE_INTEGER, "1"}));
}

// Each way a store file can be unusable; the file is moved aside with its bytes intact and a
// fresh store takes its place.
TEST_F(StoreTest, DamagedFilesAreMovedAsideAndPlayGoesOn) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const fs::path& p) { writeFile(p, std::string(5000, 'x')); }, "not a database"},
        {"another program's database",
         [](const fs::path& p) {
             fs::remove(p);
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('hi')", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         },
         "wrong schema"},
        {"a store from another version", [](const fs::path& p) { RawDb(p).exec("PRAGMA user_version=99"); },
         "wrong schema"},
        {"damaged pages",
         [](const fs::path& p) {
             std::string bytes = readFile(p);
             ASSERT_GT(bytes.size(), 4096u * 6);
             for (size_t i = 4096 * 2; i < 4096 * 5; ++i) bytes[i] = static_cast<char>(i * 7);
             writeFile(p, bytes);
         },
         "malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::CloseStores();
        for (auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        detail::OpenStores(dir_.string());
        for (int i = 0; i < 2000; ++i)
            PlayerStore::SetString("Key" + std::to_string(i), std::string(20, 'v'));
        detail::CloseStores();  // checkpoints the log into the file
        c.damage(playerFile());
        const std::string damagedBytes = readFile(playerFile());
        errors_.clear();

        detail::OpenStores(dir_.string());
        EXPECT_TRUE(loggedErrorContaining(playerFile().string())) << (errors_.empty() ? "" : errors_[0]);
        EXPECT_TRUE(loggedErrorContaining("damaged"));
        EXPECT_TRUE(loggedErrorContaining(c.reason));
        EXPECT_FALSE(loggedErrorContaining("not an error"));
        auto moved = filesStartingWith(dir_, "player.db.damaged-");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(readFile(moved[0]) == damagedBytes) << "the moved file was changed";

        EXPECT_TRUE(PlayerStore::Keys().empty());
        PlayerStore::SetInt("Coins", 4000);
        reopen();
        EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
        EXPECT_EQ(filesStartingWith(dir_, "player.db.damaged-").size(), 1u);
    }
}

// A file damaged at every launch leaves a few copies, the newest, not one more each time.
TEST_F(StoreTest, DamagedCopiesAreBoundedToTheNewestFew) {
    detail::CloseStores();
    // Older copies from earlier launches, each with its log.
    for (const char* when : {"20240101-000000", "20240102-000000", "20240102-000000-2", "20240103-000000"}) {
        writeFile(dir_ / ("player.db.damaged-" + std::string(when)), when);
        writeFile(dir_ / ("player.db.damaged-" + std::string(when) + "-wal"), when);
    }
    writeFile(playerFile(), std::string(5000, 'g'));
    detail::OpenStores(dir_.string());
    EXPECT_FALSE(PlayerStore::damagedCopy().empty());
    std::vector<std::string> kept;
    for (auto& p : filesStartingWith(dir_, "player.db.damaged-")) kept.push_back(p.filename().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 5u) << kept.size();
    EXPECT_EQ(kept[0], "player.db.damaged-20240102-000000-2");
    EXPECT_EQ(kept[1], "player.db.damaged-20240102-000000-2-wal");
    EXPECT_EQ(kept[2], "player.db.damaged-20240103-000000");
    EXPECT_EQ(kept[3], "player.db.damaged-20240103-000000-wal");
    EXPECT_EQ(dir_ / kept[4], fs::path(PlayerStore::damagedCopy()));
    EXPECT_TRUE(readFile(PlayerStore::damagedCopy()) == std::string(5000, 'g'));
    // A whole file opens as it is, with nothing to tell.
    reopen();
    EXPECT_TRUE(PlayerStore::damagedCopy().empty());
}

// A link in the place of a save file would have the store write, and tighten, whatever it
// points to; it is refused and its target is left as it was.
TEST_F(StoreTest, ALinkInPlaceOfASaveFileIsRefusedAndItsTargetLeftAlone) {
    for (const char* name : {"player.db", "player.db-wal", "player.db-shm"}) {
        SCOPED_TRACE(name);
        detail::CloseStores();
        for (auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        fs::create_directory(dir_ / "elsewhere");
        const fs::path target = dir_ / "elsewhere" / "machine-file";
        writeFile(target, "not ours");
        fs::permissions(target, fs::perms(0644));
        if (std::string(name) != "player.db") {
            detail::OpenStores(dir_.string());
            PlayerStore::SetInt("Coins", 1);
            detail::CloseStores();
            fs::remove(dir_ / name);
        }
        fs::create_symlink(target, dir_ / name);
        errors_.clear();

        detail::OpenStores(dir_.string());
        EXPECT_TRUE(loggedErrorContaining("symbolic link to " + target.string()))
            << (errors_.empty() ? "" : errors_[0]);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0644));
        EXPECT_EQ(readFile(target), "not ours");
        EXPECT_TRUE(fs::is_symlink(dir_ / name));
        PlayerStore::SetInt("Coins", 2);
        detail::CommitStores();
        EXPECT_EQ(readFile(target), "not ours");
        EXPECT_TRUE(PlayerStore::savingFails());
    }
}

TEST_F(StoreTest, TheWriteAheadLogOfADamagedFileMovesWithIt) {
    detail::CloseStores();
    writeFile(playerFile(), std::string(5000, 'g'));
    // SQLite looks for a log under the database's name plus "-wal". Left in place, this one would
    // be taken as belonging to the fresh player.db.
    writeFile(dir_ / "player.db-wal", "stale log");
    detail::OpenStores(dir_.string());
    auto moved = filesStartingWith(dir_, "player.db.damaged-");
    ASSERT_EQ(moved.size(), 2u);
    // A name sorts before a longer name that begins with it, so after this the database is first
    // and its log second.
    std::sort(moved.begin(), moved.end());
    EXPECT_TRUE(readFile(moved[0]) == std::string(5000, 'g'));
    EXPECT_EQ(moved[1].string(), moved[0].string() + "-wal");
    EXPECT_EQ(readFile(moved[1]), "stale log");
    PlayerStore::SetInt("Coins", 1);
    reopen();
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 1);
}

TEST_F(StoreTest, AnEmptyFileIsAFreshStoreNotADamagedOne) {
    detail::CloseStores();
    fs::remove(playerFile());
    // SQLite treats a file of zero bytes as a new, empty database, so there is nothing to rescue
    // and no error to log.
    writeFile(playerFile(), "");
    errors_.clear();
    detail::OpenStores(dir_.string());
    EXPECT_TRUE(errors_.empty());
    EXPECT_TRUE(filesStartingWith(dir_, "player.db.damaged-").empty());
    PlayerStore::SetInt("Coins", 1);
    reopen();
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 1);
}

TEST_F(StoreTest, AnUnreadableValueIsSkippedAndTheRestLoads) {
    PlayerStore::SetInt("Coins", 4000);
    PlayerStore::SetColor32("Car1Color", Color32{1, 2, 3, 4});
    detail::CloseStores();
    // A colour is four bytes and this leaves two, so the value cannot be read although the row and
    // the file are in order.
    RawDb(playerFile()).exec("UPDATE kv SET value = x'0102' WHERE key = 'Car1Color'");
    detail::OpenStores(dir_.string());
    EXPECT_TRUE(loggedErrorContaining("Car1Color"));
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
    EXPECT_FALSE(PlayerStore::HasKey("Car1Color"));
    EXPECT_TRUE(filesStartingWith(dir_, "player.db.damaged-").empty());
    // The key was skipped on loading and is not in memory, yet deleting it has to remove the row
    // from the file. A delete that did nothing for unknown keys would leave it there.
    PlayerStore::DeleteKey("Car1Color");
    PlayerStore::Commit();
    EXPECT_EQ(RawDb(playerFile()).row("Car1Color").first, 0);
}

// A row whose type breaks the table's rule failed the integrity check, and the whole file was
// moved aside for it.
TEST_F(StoreTest, ARowBreakingTheTypeRuleIsSkippedAndTheFileKept) {
    PlayerStore::SetInt("Coins", 4000);
    PlayerStore::SetString("IranPelak2", "۱۲ب۳۴");
    detail::CloseStores();
    {
        // The inner block closes this connection before the store opens the file.
        RawDb raw(playerFile());
        // The table checks its type column. With the check switched off for this connection, rows
        // can be written that the store itself would not write.
        ASSERT_EQ(raw.exec("PRAGMA ignore_check_constraints=ON"), SQLITE_OK);
        // The types cover an unknown number, a negative one, text, a fraction, and 4294967296,
        // which is 2 to the 32nd and would turn into 0 if it were cut to 32 bits.
        for (const char* row : {"('TypeNine', 9, 5)", "('TypeNegative', -1, 5)", "('TypeText', 'int', 5)",
                                "('TypeHuge', 4294967296, 5)", "('TypeReal', 1.5, 2.5)"})
            ASSERT_EQ(raw.exec(std::string("INSERT INTO kv(key, type, value) VALUES") + row), SQLITE_OK)
                << row;
    }
    errors_.clear();
    detail::OpenStores(dir_.string());
    EXPECT_TRUE(filesStartingWith(dir_, "player.db.damaged-").empty());
    EXPECT_FALSE(loggedErrorContaining("damaged"));
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
    EXPECT_EQ(PlayerStore::GetString("IranPelak2"), "۱۲ب۳۴");
    for (const char* key : {"TypeNine", "TypeNegative", "TypeText", "TypeHuge", "TypeReal"}) {
        EXPECT_FALSE(PlayerStore::HasKey(key)) << key;
        // The quotes are part of the search, so the log has to name the exact key.
        EXPECT_TRUE(loggedErrorContaining(std::string("\"") + key + "\"")) << key;
    }

    // The next write of such a key replaces its row.
    PlayerStore::SetInt("TypeNine", 9);
    reopen();
    EXPECT_EQ(PlayerStore::GetInt("TypeNine"), 9);
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
}

// A full disk at launch used to show the player an empty store over an intact file.
TEST_F(StoreTest, AFullDiskAtLaunchShowsTheSavedProgressAndSavesOnceThereIsRoom) {
    PlayerStore::SetInt("Coins", 4000);
    PlayerStore::SetInt("YourCars7", 1);
    detail::CloseStores();
    const std::string intact = readFile(playerFile());

    {
        // The disk counts as full while this object lives or until its flag is cleared, so opening
        // and the first commit below both run into it.
        test::FullDisk disk;
        errors_.clear();
        detail::OpenStores(dir_.string());
        EXPECT_TRUE(loggedErrorContaining("cannot be written")) << (errors_.empty() ? "" : errors_[0]);
        // The store has to report that it cannot write, not that it starts empty, because the
        // saved rows can still be read.
        EXPECT_FALSE(loggedErrorContaining("empty store"));
        EXPECT_TRUE(filesStartingWith(dir_, "player.db.damaged-").empty());
        EXPECT_TRUE(PlayerStore::savingFails());
        EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
        EXPECT_EQ(PlayerStore::GetInt("YourCars7"), 1);

        // Play goes on in memory; the file keeps what it had.
        PlayerStore::SetInt("Coins", 3000);
        PlayerStore::SetInt("YourCars8", 1);
        // This commit fails. The new values stay in memory and savingFails stays true, which is
        // what the retries below start from.
        detail::CommitStores();
        EXPECT_EQ(PlayerStore::GetInt("Coins"), 3000);
        EXPECT_TRUE(PlayerStore::savingFails());

        // Room again: a later frame's commit saves it all.
        test::FullDisk::full = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // One commit need not be enough, so it tries again every 50 milliseconds. The ten-second
        // limit turns a store that does not recover into a failed check and not an endless loop.
        while (PlayerStore::savingFails() && std::chrono::steady_clock::now() < until) {
            detail::CommitStores();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(PlayerStore::savingFails());
        detail::CloseStores();
    }
    // Opened afresh, so these values come from the file: 3000 and the new car from the frames
    // played on the full disk, next to the car saved before.
    detail::OpenStores(dir_.string());
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 3000);
    EXPECT_EQ(PlayerStore::GetInt("YourCars7"), 1);
    EXPECT_EQ(PlayerStore::GetInt("YourCars8"), 1);
}

TEST_F(StoreTest, ClosingOnAFullDiskLeavesTheFileAsItWas) {
    PlayerStore::SetInt("Coins", 4000);
    detail::CloseStores();
    {
        test::FullDisk disk;
        detail::OpenStores(dir_.string());
        PlayerStore::SetInt("Coins", 10);
        // Opening on a full disk logs errors of its own. They are cleared so that the check below
        // sees just what closing reports.
        errors_.clear();
        detail::CloseStores();
        EXPECT_TRUE(loggedErrorContaining("could not be saved before closing"));
    }
    detail::OpenStores(dir_.string());
    // The 10 set on the full disk is lost, but the earlier save is whole: a failed last commit
    // must not leave the file half changed.
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4000);
    EXPECT_FALSE(PlayerStore::savingFails());
}

TEST_F(StoreTest, AFolderThatCannotHoldFilesLeavesAMemoryStore) {
    detail::CloseStores();
    // An ordinary file stands where the folder should be, so no database can be created inside it,
    // whatever rights the test runs with.
    const fs::path notADir = dir_ / "file";
    writeFile(notADir, "x");
    errors_.clear();
    detail::OpenStores(notADir.string());
    EXPECT_TRUE(loggedErrorContaining("cannot be opened"));
    PlayerStore::SetInt("Coins", 12);
    detail::CommitStores();
    // The commit above had no file to write to, and the value still has to be there for the rest
    // of the session.
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 12);
    EXPECT_EQ(readFile(notADir), "x");
}

TEST_F(StoreTest, BeforeOpeningTheStoresWorkInMemoryAndSayItOnce) {
    detail::CloseStores();
    errors_.clear();
    EXPECT_EQ(PlayerStore::GetInt("Coins", 5000), 5000);
    PlayerStore::SetInt("Coins", 1);
    EXPECT_EQ(PlayerStore::GetInt("Coins", 5000), 1);
    PlayerStore::Commit();
    EXPECT_EQ(SettingsStore::GetString("GameServicePlayerName", "Player"), "Player");
    // The player store is used four times and the settings store once, so a message per call would
    // give five.
    EXPECT_EQ(errors_.size(), 2u);  // one per store
    EXPECT_TRUE(loggedErrorContaining("Player store used before it was opened"));

    // Nothing of it reaches the file once the stores open.
    detail::OpenStores(dir_.string());
    // The value set before opening is dropped. If it were kept and committed, a stray early write
    // could replace saved progress.
    EXPECT_FALSE(PlayerStore::HasKey("Coins"));
}

// The player is killed (as the system kills an app) at a random moment while frames are being
// committed. Each frame spends coins and grants a car together; after the restart every frame
// the game saw committed is there, and no frame is there in part.
TEST_F(StoreTest, AKilledSessionLosesNoCommittedFrameAndNoFrameInPart) {
    constexpr int kFiller = 300;  // makes each commit long enough to be killed inside it
    const unsigned seed = std::random_device{}();
    // The seed is printed with a failure so that the same delays can be drawn again, although
    // where a kill lands still depends on the machine.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // SQLite connections must not be carried across a fork, so the parent has none open when it
    // starts a child.
    detail::CloseStores();

    int lastSeen = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Log::SetEcho(false);
            detail::OpenStores(dir_.string());
            // Goes on from the last frame in the file, so the rounds build one long session. The
            // loop has no exit of its own: the child ends by the kill or by _exit.
            for (int frame = PlayerStore::GetInt("Frame") + 1;; ++frame) {
                PlayerStore::SetInt("Coins", 1000000 - frame);
                PlayerStore::SetInt("YourCars" + std::to_string(frame), 1);
                for (int j = 0; j < kFiller; ++j) PlayerStore::SetInt("Filler" + std::to_string(j), frame);
                PlayerStore::SetInt("Frame", frame);
                detail::CommitStores();
                // The number is sent only after the commit has returned, so a frame read from the
                // pipe is one the game saw as saved. _exit leaves without running the test's own
                // clean-up in the child.
                if (write(fds[1], &frame, sizeof frame) != sizeof frame) _exit(3);
            }
        }
        // The parent has to give up its write end, or the reading loop after the kill would wait
        // forever for the pipe to end.
        close(fds[1]);
        // Let it commit at least one frame, then kill it somewhere.
        int acked = 0;
        // Waits until the first commit of this round is reported, which guarantees that each round
        // moves forward.
        ASSERT_EQ(read(fds[0], &acked, sizeof acked), static_cast<ssize_t>(sizeof acked));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that its locks on the file are released before
        // the parent opens it.
        waitpid(pid, &status, 0);
        // A child that left through _exit would show as a normal exit, so this also catches a
        // failed write to the pipe.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Reads what was still in the pipe at the kill, so acked becomes the last frame reported.
        // The loop stops at the end of the pipe.
        for (int f; read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);) acked = f;
        close(fds[0]);

        detail::OpenStores(dir_.string());
        const int frame = PlayerStore::GetInt("Frame");
        EXPECT_GE(frame, acked);      // nothing the game saw committed is lost
        EXPECT_LE(frame, acked + 1);  // at most the frame being acknowledged when killed
        EXPECT_GT(frame, lastSeen);   // every round moved on
        // Coins and the car were written in the same frame, so they have to agree with the frame
        // number: frame 7 means 999993 coins and cars 1 to 7, with no car 8.
        EXPECT_EQ(PlayerStore::GetInt("Coins"), 1000000 - frame);
        for (int n = 1; n <= frame; ++n)
            ASSERT_EQ(PlayerStore::GetInt("YourCars" + std::to_string(n)), 1) << n;
        EXPECT_FALSE(PlayerStore::HasKey("YourCars" + std::to_string(frame + 1)));
        for (int j = 0; j < kFiller; ++j)
            ASSERT_EQ(PlayerStore::GetInt("Filler" + std::to_string(j)), frame) << j;
        // Two keys for Coins and Frame, one car per frame and the 300 filler keys: after frame 5
        // that makes 307. A stray or missing key changes the sum.
        EXPECT_EQ(PlayerStore::Keys().size(), static_cast<size_t>(2 + frame + kFiller));
        EXPECT_TRUE(filesStartingWith(dir_, "player.db.damaged-").empty());
        lastSeen = frame;
        // Closed again before the next round forks, for the same reason as before the loop.
        detail::CloseStores();
    }
    detail::OpenStores(dir_.string());
}

}  // namespace
