#include "platform/files/Device.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"

extern char** environ;

namespace kavrel {

namespace fs = std::filesystem;

namespace {

struct DeviceState {
    std::mutex mutex;
    std::string overridePath;
    std::string createdPath;  // the last folder we made sure exists
    std::string idPath, id;   // identifier cached for that data folder
    bool neverSleep = false;
};

DeviceState& D() {
    static DeviceState s;
    return s;
}

struct AndroidRecords {
    std::mutex mutex;
    std::vector<std::string> permissions, urls, toasts, media, notifications;
};

AndroidRecords& A() {
    static AndroidRecords r;
    return r;
}

std::string UserDefaultPath() {
    // XDG requires an absolute path; a relative one is ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        return (fs::path(x) / "kavrel").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/kavrel").string();
    return (fs::current_path() / "kavrel-data").string();
}

bool IsHexId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string NewId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // OpenSSL without entropy is rare; the kernel's source is the next best.
        std::ifstream urandom("/dev/urandom", std::ios::binary);
        if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
            std::random_device rd;
            for (auto& b : bytes) b = static_cast<unsigned char>(rd());
        }
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

std::string ReadId(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string s;
    if (!in || !std::getline(in, s)) return {};
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Loads or makes the identifier in `dir`. The new file appears under its final name in one
// step (a hard link of a finished temporary file), so two processes starting together agree.
std::string LoadOrCreateId(const std::string& dir) {
    fs::path file = fs::path(dir) / "device-id";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        // Made private first: that also refuses a link in its place, which is never read through.
        std::string why;
        bool own = Device::MakePrivateFile(file.string(), why);
        std::string id = own ? ReadId(file) : std::string();
        if (IsHexId(id)) return id;
        fs::path aside = file;
        aside += ".unreadable-" + std::to_string(std::time(nullptr));
        fs::rename(file, aside, ec);  // a link is moved itself, not what it points to
        if (!own)
            Log::Error("Device id file refused (" + why + "); moved it to " + aside.string() +
                       " and made a new one");
        else
            Log::Warning("Device id file was unreadable; moved it to " + aside.string() +
                         " and made a new one");
    }
    std::string id = NewId();
    fs::path tmp = file;
    tmp += ".tmp-" + std::to_string(::getpid());
    {
        // Private from its first byte: the id is what the cloud save knows the player by.
        fs::remove(tmp, ec);
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string line = id + "\n";
        bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fd >= 0 && ::close(fd) != 0) written = false;
        if (!written) {
            Log::Error("Cannot write the device id into " + dir + "; it will change next run");
            fs::remove(tmp, ec);
            return id;
        }
    }
    fs::create_hard_link(tmp, file, ec);
    if (ec) {
        if (fs::exists(file)) {
            // Someone else made it first: theirs wins.
            fs::remove(tmp, ec);
            std::string theirs = ReadId(file);
            return IsHexId(theirs) ? theirs : id;
        }
        fs::rename(tmp, file, ec);  // a file system without hard links
        if (ec) Log::Error("Cannot store the device id in " + file.string() + ": " + ec.message());
    } else {
        fs::remove(tmp, ec);
    }
    return id;
}

void Record(std::vector<std::string> AndroidRecords::*list, std::string_view v) {
    auto& r = A();
    std::lock_guard lock(r.mutex);
    (r.*list).emplace_back(v);
}

std::vector<std::string> Copy(std::vector<std::string> AndroidRecords::*list) {
    auto& r = A();
    std::lock_guard lock(r.mutex);
    return r.*list;
}

bool IsWebLink(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("http://") && !starts("https://") && !starts("mailto:")) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

// The desktop build hands links to the system's opener, with the link as one argument and
// no shell in between.
void LaunchBrowser(const std::string& url) {
    if (std::getenv("KAVREL_TEST") || !Engine::Exists() || Application::isHeadless()) return;
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log::Warning("Cannot start xdg-open to open a link");
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

// A desktop notification through notify-send, when the desktop has it.
bool LaunchNotification(const std::string& title, const std::string& body) {
    if (std::getenv("KAVREL_TEST") || !Engine::Exists() || Application::isHeadless()) return false;
    std::string prog = "notify-send", app = "--app-name=Kavrel";
    std::string t = title, b = body;
    char* argv[] = {prog.data(), app.data(), t.data(), b.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

std::string Device::persistentDataPath() {
    auto& d = D();
    std::string path;
    {
        std::lock_guard lock(d.mutex);
        path = d.overridePath;
    }
    if (path.empty() && Engine::Exists()) path = Application::persistentDataPath();
    if (path.empty()) path = UserDefaultPath();
    std::lock_guard lock(d.mutex);
    if (d.createdPath != path) {
        std::string why;
        if (!MakePrivateFolder(path, why))
            Log::Error("Cannot create data folder " + path + ": " + why);
        else
            d.createdPath = path;
    }
    return path;
}

namespace {
// The folder `xdg-user-dir NAME` names when it exists and is not the home folder itself (its
// answer without such an entry), else empty. Asked once a name: it does not change while the game runs.
std::string XdgUserDir(const char* name) {
    std::string out;
    std::string cmd = std::string("xdg-user-dir ") + name + " 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    const char* home = std::getenv("HOME");
    if (home && fs::path(out) == fs::path(home)) out.clear();
    std::error_code ec;
    return !out.empty() && out[0] == '/' && fs::is_directory(out, ec) ? out : std::string();
}

std::string UserFolder(std::string_view setting, const std::string& fromXdg, const char* fallback) {
    if (auto set = Config::Find(setting); set && !set->empty()) return *set;
    if (!fromXdg.empty()) return fromXdg;
    const char* h = std::getenv("HOME");
    return (fs::path(h && *h ? h : "/tmp") / fallback).string();
}
}  // namespace

std::string Device::picturesPath() {
    static const std::string fromXdg = XdgUserDir("PICTURES");
    return UserFolder("pictures_dir", fromXdg, "Pictures");
}

std::string Device::musicPath() {
    static const std::string fromXdg = XdgUserDir("MUSIC");
    return UserFolder("music_dir", fromXdg, "Music");
}

bool Device::MakePrivateFolder(const std::string& path, std::string& why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::path built;
    for (const fs::path& part : fs::path(path)) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return false;
        }
    }
    if (!fs::is_directory(path, ec)) {
        why = "not a folder";
        return false;
    }
    return true;
}

bool Device::MakePrivateFile(const std::string& path, std::string& why) {
    // Opened without following a link, and tightened through that descriptor, so a link put in
    // the file's place can never turn the change onto another file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // made later, privately, by its writer
        if (errno == ELOOP) {
            std::error_code ec;
            fs::path target = fs::read_symlink(path, ec);
            why = path + " is a symbolic link" + (ec ? std::string() : " to " + target.string()) +
                  "; a data file must be a file of its own";
        } else {
            why = "cannot open " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    struct stat st {};
    bool ok = true;
    if (::fstat(fd, &st) != 0) {
        why = "cannot read the mode of " + path + ": " + std::strerror(errno);
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
        ok = false;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0 && errno != EROFS) {
        Log::Warning("Cannot make " + path + " private to this user: " + std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

void Device::SetDataPath(std::string path) {
    auto& d = D();
    std::lock_guard lock(d.mutex);
    d.overridePath = std::move(path);
}

std::string Device::uniqueIdentifier() {
    std::string dir = persistentDataPath();
    auto& d = D();
    std::lock_guard lock(d.mutex);
    if (d.idPath != dir || d.id.empty()) {
        d.id = LoadOrCreateId(dir);
        d.idPath = dir;
    }
    return d.id;
}

bool Device::internetReachable() {
    std::string mode = Config::Get("network", "auto");
    for (auto& c : mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mode == "on") return true;
    if (mode == "off") return false;
    if (mode != "auto") Log::Warning("Config: network should be on, off or auto; treating it as auto");
    return !Config::Get("service_url").empty();
}

void Device::SetScreenNeverSleep(bool on) {
    auto& d = D();
    std::lock_guard lock(d.mutex);
    d.neverSleep = on;
}

bool Device::screenNeverSleep() {
    auto& d = D();
    std::lock_guard lock(d.mutex);
    return d.neverSleep;
}

void SystemServices::RequestPermission(std::string_view name) {
    Log::Info("Permission requested: " + std::string(name));
    Record(&AndroidRecords::permissions, name);
}

bool SystemServices::OpenUrl(std::string_view url) {
    if (!IsWebLink(url)) {
        Log::Error("Open URL refused, not a web link: " + std::string(url.substr(0, 200)));
        return false;
    }
    Log::Info("Open URL: " + std::string(url));
    Record(&AndroidRecords::urls, url);
    LaunchBrowser(std::string(url));
    return true;
}

void SystemServices::Notify(std::string_view title, std::string_view body) {
    Record(&AndroidRecords::notifications, std::string(title) + ": " + std::string(body));
    if (!LaunchNotification(std::string(title), std::string(body)))
        Log::Info("Notification: " + Log::OneLine(title) + ": " + Log::OneLine(body));
}

std::vector<std::string> SystemServices::notifications() {
    return Copy(&AndroidRecords::notifications);
}

void SystemServices::ShowToast(std::string_view text) {
    Log::Info("Toast: " + std::string(text));
    Record(&AndroidRecords::toasts, text);
}

void SystemServices::ScanMedia(std::string_view path) {
    Log::Info("Media scan: " + std::string(path));
    Record(&AndroidRecords::media, path);
}

std::vector<std::string> SystemServices::requestedPermissions() {
    return Copy(&AndroidRecords::permissions);
}
std::vector<std::string> SystemServices::openedUrls() {
    return Copy(&AndroidRecords::urls);
}
std::vector<std::string> SystemServices::toasts() {
    return Copy(&AndroidRecords::toasts);
}
std::vector<std::string> SystemServices::scannedMedia() {
    return Copy(&AndroidRecords::media);
}

void SystemServices::ClearRecords() {
    auto& r = A();
    std::lock_guard lock(r.mutex);
    r.permissions.clear();
    r.notifications.clear();
    r.urls.clear();
    r.toasts.clear();
    r.media.clear();
}

}  // namespace kavrel
