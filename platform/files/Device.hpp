#pragma once
// The device: its data folder, its identifier, network reachability, screen sleep, and the
// system's services a phone build gets from Android (permissions, links, toasts, the media
// scanner). On the desktop they log what they would do and remember it, so tests and the
// console can check.
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

class Device {
  public:
    // The persistent data folder, created when first asked for: the folder given to
    // SetDataPath, else $XDG_DATA_HOME/kavrel, else ~/.local/share/kavrel.
    static std::string persistentDataPath();
    static void SetDataPath(std::string path);  // empty: back to the per-user default

    // Creates `path` and its missing parents readable by this user only (0700): the save and
    // the device id are the cloud save's only per-player secrets. A folder that already
    // exists is left as it is. False (and `why`) when it cannot be made.
    static bool MakePrivateFolder(const std::string& path, std::string& why);
    // Makes an existing file of ours readable and writable by this user only (0600). True when
    // it is absent or now private; false (and `why`) when it is a symbolic link or anything but a
    // regular file, which is never followed or changed.
    static bool MakePrivateFile(const std::string& path, std::string& why);

    // 32 lower-case hex digits, made once from random bytes and kept in "device-id" (0600) in
    // the data folder, so it is the same on every run with that folder.
    static std::string uniqueIdentifier();

    // The setting "network": "on", "off" or "auto" (the default). Auto counts the network as
    // reachable only when a service address ("service_url") is configured.
    static bool internetReachable();

    // The user's pictures folder (the gallery's place on a desktop): the setting "pictures_dir",
    // else what `xdg-user-dir PICTURES` names when that folder exists, else ~/Pictures. Not
    // created here.
    static std::string picturesPath();
    // The user's music folder likewise: "music_dir", else `xdg-user-dir MUSIC`, else ~/Music.
    static std::string musicPath();

    static void SetScreenNeverSleep(bool on);
    static bool screenNeverSleep();
};

// What the game asks of the operating system around it.
class SystemServices {
  public:
    // Fire and forget; logs "Permission requested: <name>".
    static void RequestPermission(std::string_view name);
    // The system browser (or mail program). Only http, https and mailto links are opened; others
    // are refused with an error line. Logs "Open URL: <url>".
    static bool OpenUrl(std::string_view url);
    static void ShowToast(std::string_view text);  // logs "Toast: <text>"
    // A desktop notification through notify-send where the desktop has it, else the log line
    // "Notification: <title>: <body>".
    static void Notify(std::string_view title, std::string_view body);
    static std::vector<std::string> notifications();
    static void ScanMedia(std::string_view path);  // announces a new picture; logs "Media scan: <path>"

    static std::vector<std::string> requestedPermissions();
    static std::vector<std::string> openedUrls();
    static std::vector<std::string> toasts();
    static std::vector<std::string> scannedMedia();
    static void ClearRecords();
};

}  // namespace kavrel
