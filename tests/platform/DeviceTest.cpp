#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/files/Device.hpp"
#include "platform/store/Store.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // A null value removes the variable for the scope. The old value is copied into a string
    // because the pointer from getenv may stop being valid once setenv or unsetenv runs.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty optional means the variable did not exist before, so it is removed instead of being
    // set to something.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Kept as a bare pointer, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::MakeTempDir("device");
        Device::SetDataPath(dir);
        Config::Reset();
        SystemServices::ClearRecords();
    }
    void TearDown() override {
        Device::SetDataPath("");
        Config::Reset();
        fs::remove_all(dir);
    }
    std::string dir;
};

// The identifier as a fresh process sees it.
std::string IdInNewProcess(const std::string& dir) {
    int fds[2];
    // This text is not 32 hex digits, so a failed pipe shows up as a failed assertion in the
    // caller.
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Device::SetDataPath(dir);
        std::string id = Device::uniqueIdentifier();
        ssize_t n = write(fds[1], id.data(), id.size());
        // Leaves without running exit handlers or returning into the test runner; otherwise the
        // child would carry on with the remaining tests as a second copy.
        _exit(n == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    // The parent has to close its own write end, or read would never see end of file and the loop
    // below would block forever.
    close(fds[1]);
    std::string out;
    char buf[64];
    // Collects pieces until read returns 0 at end of file or -1 on error, since a pipe need not
    // deliver everything in one call.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Reaps the child so that it does not stay behind as a zombie.
    waitpid(pid, &status, 0);
    return out;
}

// Upper-case digits are rejected too, so the test pins the exact spelling of the identifier.
bool IsHex32(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(DeviceTest, DataPathIsCreatedAndFollowsXdg) {
    // Neither "deep" nor "er" exists yet, so missing parent folders must be created as well.
    auto nested = dir + "/deep/er";
    Device::SetDataPath(nested);
    EXPECT_EQ(Device::persistentDataPath(), nested);
    EXPECT_TRUE(fs::is_directory(nested));

    Device::SetDataPath("");
    {
        // The temporary string lives until the end of this statement, which is enough because
        // setenv copies the value.
        ScopedEnv xdg("XDG_DATA_HOME", (dir + "/xdg").c_str());
        EXPECT_EQ(Device::persistentDataPath(), dir + "/xdg/kavrel");
        EXPECT_TRUE(fs::is_directory(dir + "/xdg/kavrel"));
    }
    {
        // A relative XDG_DATA_HOME does not count, so the path falls back to .local/share under
        // HOME.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", (dir + "/home").c_str());
        EXPECT_EQ(Device::persistentDataPath(), dir + "/home/.local/share/kavrel");
    }
}

TEST_F(DeviceTest, IdentifierIsStableAcrossRunsAndPerFolder) {
    std::string first = IdInNewProcess(dir);
    ASSERT_TRUE(IsHex32(first)) << first;
    EXPECT_EQ(IdInNewProcess(dir), first);
    // The test process asks only now, after two children, and must arrive at the same identifier
    // they reported.
    EXPECT_EQ(Device::uniqueIdentifier(), first);

    std::ifstream in(dir + "/device-id");
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored, first);

    auto other = test::MakeTempDir("device-other");
    std::string second = IdInNewProcess(other);
    EXPECT_TRUE(IsHex32(second));
    EXPECT_NE(second, first);
    fs::remove_all(other);
}

// The inner block closes the stream, so the bad content is on disk before the child is forked.
TEST_F(DeviceTest, UnreadableIdentifierIsMovedAsideNotLost) {
    { std::ofstream(dir + "/device-id") << "not an id\n"; }
    std::string id = IdInNewProcess(dir);
    EXPECT_TRUE(IsHex32(id));
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("device-id.unreadable", 0) == 0) {
            ++aside;
            std::ifstream in(e.path());
            std::string s;
            std::getline(in, s);
            EXPECT_EQ(s, "not an id");
        }
    EXPECT_EQ(aside, 1);
    // A second child gets the same replacement, which shows that the new identifier was saved and
    // not just made up for one run.
    EXPECT_EQ(IdInNewProcess(dir), id);
}

// A link named "device-id" is never read through or tightened: it is moved aside itself and
// the player gets an identifier of their own.
TEST_F(DeviceTest, ALinkInPlaceOfTheIdentifierIsRefusedAndItsTargetLeftAlone) {
    const std::string target = dir + "/machine-file";
    { std::ofstream(target) << "0123456789abcdef0123456789abcdef\n"; }
    fs::permissions(target, fs::perms(0644));
    fs::create_symlink(target, dir + "/device-id");
    test::LogCapture errors(LogType::Error);
    std::string id = Device::uniqueIdentifier();
    EXPECT_TRUE(errors.has("device-id is a symbolic link to " + target));
    EXPECT_TRUE(IsHex32(id));
    EXPECT_NE(id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_FALSE(fs::is_symlink(dir + "/device-id"));
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("device-id.unreadable", 0) == 0) {
            EXPECT_TRUE(fs::is_symlink(e.path()));
            ++aside;
        }
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(IdInNewProcess(dir), id);
}

TEST_F(DeviceTest, ReachabilityRule) {
    struct Case {
        const char* network;  // null: unset
        const char* service;  // null: unset
        bool reachable;
    };
    // An explicit "on" or "off" wins over the service address: "off" with an address is
    // unreachable, "on" without one is reachable. Without an address, the unknown word "sometimes"
    // is unreachable.
    for (auto c :
         {Case{nullptr, nullptr, false}, Case{nullptr, "http://127.0.0.1:8080", true},
          Case{"auto", "", false}, Case{"AUTO", "http://127.0.0.1:8080", true}, Case{"on", nullptr, true},
          Case{"off", "http://127.0.0.1:8080", false}, Case{"sometimes", nullptr, false}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.network ? c.network : "-") << " / " << (c.service ? c.service : "-"));
        Config::Reset();
        // Clears both variables so that settings on the machine running the tests cannot sway the
        // result.
        ScopedEnv e1("KAVREL_NETWORK", nullptr), e2("KAVREL_SERVICE_URL", nullptr);
        if (c.network) Config::Set("network", c.network);
        if (c.service) Config::Set("service_url", c.service);
        EXPECT_EQ(Device::internetReachable(), c.reachable);
    }
}

TEST_F(DeviceTest, AndroidStandInsRecordWhatTheyWouldDo) {
    SystemServices::RequestPermission("android.permission.READ_EXTERNAL_STORAGE");
    SystemServices::ShowToast("تصویر در گالری ذخیره شد.");
    SystemServices::ScanMedia("/storage/emulated/0/Pictures/Kavrel/KavrelScreen1000.png");
    EXPECT_TRUE(SystemServices::OpenUrl("https://t.me/kavrel_support"));
    EXPECT_TRUE(SystemServices::OpenUrl("HTTP://127.0.0.1/kavrel"));
    // Links from outside (push messages) may only open web pages.
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "intent://scan#Intent;end",
                            "http://", "https://a b", "--help", ""})
        EXPECT_FALSE(SystemServices::OpenUrl(bad)) << bad;

    EXPECT_EQ(SystemServices::requestedPermissions(),
              (std::vector<std::string>{"android.permission.READ_EXTERNAL_STORAGE"}));
    EXPECT_EQ(SystemServices::toasts(), (std::vector<std::string>{"تصویر در گالری ذخیره شد."}));
    EXPECT_EQ(SystemServices::scannedMedia().size(), 1u);
    EXPECT_EQ(SystemServices::openedUrls(),
              (std::vector<std::string>{"https://t.me/kavrel_support", "HTTP://127.0.0.1/kavrel"}));
    SystemServices::ClearRecords();
    EXPECT_TRUE(SystemServices::openedUrls().empty());

    Device::SetScreenNeverSleep(true);
    EXPECT_TRUE(Device::screenNeverSleep());
    Device::SetScreenNeverSleep(false);
}

TEST_F(DeviceTest, EngineDataFolderIsUsedWhenNoneIsSet) {
    Device::SetDataPath("");
    test::TestEngine engine(dir + "/engine");
    EXPECT_EQ(Device::persistentDataPath(), dir + "/engine");
}

// The save and the device id are the player's cloud-save secret: nobody else on the machine
// may read them, whatever the umask, and files an older build left open are closed up.
TEST_F(DeviceTest, SavesAndTheIdentifierAreReadableByThePlayerOnly) {
    Device::SetDataPath("");
    // This mask alone would give new files 0644 and folders 0755, so the stricter modes have to
    // come from the code under test.
    mode_t oldMask = ::umask(022);
    const std::string data = dir + "/phone/kavrel";
    // Yields the permission bits, or -1 when the file is missing, which matches no expected mode.
    // Failures print in decimal: 0600 appears as 384.
    auto mode = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    const std::vector<std::string> files = {"player.db", "player.db-wal", "player.db-shm", "settings.db",
                                            "device-id"};
    // The first run creates the files; the second finds them loosened to 0644 and must tighten
    // them.
    for (int run = 0; run < 2; ++run) {
        {
            test::TestEngine engine(data);
            PlayerStore::SetInt("Coins", 1234);
            SettingsStore::SetString("GameServicePlayerName", "Sara");
            // Writes the pending values out before the files are inspected.
            detail::CommitStores();
            EXPECT_EQ(Device::uniqueIdentifier().size(), 32u);
            EXPECT_EQ(mode(data), 0700) << run;
            EXPECT_EQ(mode(dir + "/phone"), 0700) << run;
            for (const std::string& f : files) EXPECT_EQ(mode(data + "/" + f), 0600) << f << " run " << run;
            EXPECT_EQ(PlayerStore::GetInt("Coins"), 1234);
        }
        // As an older build left them, read again as a new process would.
        for (const std::string& f : files) ::chmod((data + "/" + f).c_str(), 0644);
        Device::SetDataPath(dir + "/elsewhere");
        Device::uniqueIdentifier();
        Device::SetDataPath("");
    }
    ::umask(oldMask);
}

}  // namespace
