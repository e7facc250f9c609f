#pragma once
// Cloud save: one synchronisation of a snapshot document with the studio's service, keyed by
// the device. The service is asked first whether it holds a newer copy; if it does, that copy
// is the result, otherwise ours is stored. The document passes through the transfer file
// "kavrelData.txt" in the persistent data folder, which lives only while a sync runs.
//
// Settings: "service_url" (an https address), the API key "api_key" (or "api_key_file"),
// "ca_file" for a self-hosted service's certificate authority, and "cloud_save_max_bytes" (default
// 4 MiB), the largest document sent, received or kept in the transfer file. The requests carry
// the key, so they follow no redirect: a redirect is a failure.
#include <functional>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class CloudSync : public Component {
  public:
    // success: text is the resulting document (the service's newer copy, or the one stored);
    // failure: text is the error.
    using Callback = std::function<void(bool success, const std::string& text)>;

    // The single synchronisation object, made on first use as the persistent object
    // "Cloud Save" (an object already bearing that name is destroyed first).
    static CloudSync& Instance();

    // Synchronises `data` under `version`; calls `callback` once when done. Syncs asked for
    // while one runs wait for it, since they share the transfer file.
    void Sync(Callback callback, std::string data, int version, std::string nickname);

    static constexpr const char* kFileName = "kavrelData.txt";
    static constexpr const char* kPath = "/kavrel/ES3Cloud.php";
    static std::string LocalFilePath();

    bool busy() const { return busy_; }
    void OnDestroy() override;

  private:
    Routine SyncRoutine(Callback callback, std::string data, int version, std::string nickname);
    bool busy_ = false;
};

}  // namespace kavrel
