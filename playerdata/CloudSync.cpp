#include "playerdata/CloudSync.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Device.hpp"
#include "platform/http/Http.hpp"

namespace kavrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kObjectName = "Cloud Save";
// A launch waits on this, behind the loading text; a dead connection must not hold it forever.
constexpr float kRequestTimeout = 30.0f;
constexpr float kConnectTimeout = 10.0f;
// A snapshot is some tens of kilobytes; far more than that is a service gone wrong.
constexpr int kDefaultMaxDocument = 4 * 1024 * 1024;

Ref<CloudSync> g_instance;

// The file appears whole or not at all: written beside it, then renamed over it.
bool WriteWhole(const std::string& path, const std::string& text, std::string& why) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
            why = "cannot write " + tmp + ": " + std::strerror(errno);
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        why = "cannot write " + path + ": " + ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// Nothing past `max` bytes is read into memory: `tooLarge` is set instead.
std::optional<std::string> ReadWhole(const std::string& path, std::size_t max, bool& tooLarge) {
    tooLarge = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > max) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    return text;
}

// The setting "cloud_save_max_bytes": the largest document sent, received or kept in the
// transfer file.
std::size_t MaxDocument() {
    int max = Config::GetInt("cloud_save_max_bytes", kDefaultMaxDocument);
    return static_cast<std::size_t>(max > 0 ? max : kDefaultMaxDocument);
}

std::string TooLarge(const char* what, std::size_t max) {
    return std::string("Error: ") + what + " is larger than the limit of " + std::to_string(max) +
           " bytes (cloud_save_max_bytes)";
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The service's address with the endpoint, or the reason there is none. The key and the save
// travel in this request, so it goes over HTTPS only.
std::string Endpoint(std::string& error) {
    std::string base = Config::Get("service_url");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        error = "Error: no service address is configured (service_url)";
        return {};
    }
    if (!base.starts_with("https://")) {
        error = "Error: the service address must start with https://";
        return {};
    }
    return base + CloudSync::kPath;
}

// The failure an answer stands for, or empty when it is a success.
std::string AnswerError(const HttpRequest& req) {
    if (!req.error().empty()) return "Error: " + req.error();
    // Not followed: the key and the device id would go wherever it points.
    if (req.status() >= 300 && req.status() < 400)
        return "Error: the service answered " + std::to_string(req.status()) + " redirecting to \"" +
               req.header("Location") + "\"; cloud save follows no redirect";
    if (req.status() >= 400) {
        if (!req.body().empty()) return req.body();
        return "Server returned " + std::to_string(req.status()) + " error with no message";
    }
    return {};
}

HttpRequest Send(const std::string& url, WebForm form) {
    return HttpRequest::Post(url, std::move(form))
        .SetConnectTimeout(kConnectTimeout)
        .SetTimeout(kRequestTimeout)
        .SetFollowRedirects(false)
        .SetMaxBodyBytes(MaxDocument());
}

}  // namespace

CloudSync& CloudSync::Instance() {
    if (CloudSync* s = g_instance.get()) return *s;
    if (GameObject* old = FindObject(kObjectName, true); old && !old->destroyed()) Destroy(*old);
    GameObject& obj = SceneManager::PersistentScene().add(kObjectName);
    CloudSync& sync = obj.add<CloudSync>();
    g_instance = sync;
    return sync;
}

std::string CloudSync::LocalFilePath() {
    return (fs::path(Device::persistentDataPath()) / kFileName).string();
}

void CloudSync::Sync(Callback callback, std::string data, int version, std::string nickname) {
    StartRoutine(SyncRoutine(std::move(callback), std::move(data), version, std::move(nickname)));
}

void CloudSync::OnDestroy() {
    // A sync cut short by teardown leaves no transfer file behind.
    if (busy_) RemoveFile(LocalFilePath());
    busy_ = false;
}

Routine CloudSync::SyncRoutine(Callback callback, std::string data, int version, std::string nickname) {
    while (busy_) co_await WaitUntil{[this] { return !busy_; }};
    busy_ = true;
    const std::string file = LocalFilePath();
    std::string error, why;

    // Our document goes into the transfer file.
    RemoveFile(file);
    if (data.size() > MaxDocument())
        error = TooLarge("the save", MaxDocument());
    else if (!WriteWhole(file, data, why))
        error = "Error: " + why;
    data = {};

    std::string url, apiKey, user;
    if (error.empty()) url = Endpoint(error);
    if (error.empty()) {
        apiKey = Config::Secret("api_key");
        if (apiKey.empty()) error = "Error: no API key is configured (api_key or api_key_file)";
    }
    if (error.empty()) user = Device::uniqueIdentifier();

    // Fetch: a non-empty answer is the service's newer copy and becomes the result.
    bool store = false;
    if (error.empty()) {
        WebForm form;
        form.AddField("apiKey", apiKey)
            .AddField("getFile", kFileName)
            .AddField("user", user)
            .AddField("nickname", nickname)
            .AddField("timestamp", std::to_string(version));
        HttpRequest fetch = Send(url, std::move(form));
        co_await fetch;
        error = AnswerError(fetch);
        if (error.empty() && !fetch.body().empty()) {
            if (!WriteWhole(file, fetch.body(), why)) error = "Error: " + why;
        } else if (error.empty()) {
            store = true;
        }
    }

    // Store: nothing newer there, so ours goes up. Any answer text is a refusal.
    if (store) {
        bool tooLarge = false;
        std::optional<std::string> bytes = ReadWhole(file, MaxDocument(), tooLarge);
        if (tooLarge) {
            error = TooLarge("the transfer file", MaxDocument());
        } else if (!bytes) {
            error = std::string("Error: the transfer file ") + kFileName + " is missing";
        } else {
            WebForm form;
            form.AddField("apiKey", apiKey)
                .AddField("putFile", kFileName)
                .AddField("timestamp", std::to_string(version))
                .AddField("user", user)
                .AddField("nickname", nickname)
                .AddBinaryData("data", std::move(*bytes), "data.dat", "multipart/form-data");
            HttpRequest put = Send(url, std::move(form));
            co_await put;
            error = AnswerError(put);
            if (error.empty() && !put.body().empty()) error = "Server error: " + put.body();
        }
    }

    // The result is the transfer file's document, or the error.
    std::string text = error;
    if (error.empty()) {
        bool tooLarge = false;
        if (std::optional<std::string> doc = ReadWhole(file, MaxDocument(), tooLarge)) {
            text = std::move(*doc);
        } else if (tooLarge) {
            error = text = TooLarge("the transfer file", MaxDocument());
        } else {
            error = text = std::string("Error: the transfer file ") + kFileName + " is missing";
        }
    }
    RemoveFile(file);
    busy_ = false;
    if (callback) callback(error.empty(), text);
}

}  // namespace kavrel
