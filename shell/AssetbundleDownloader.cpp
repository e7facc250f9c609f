#include "shell/AssetbundleDownloader.hpp"

#include <filesystem>
#include <fstream>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/GameFiles.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace fs = std::filesystem;

namespace {
constexpr const char* kDownload = "دریافت";
constexpr const char* kStop = "توقف";
constexpr const char* kNoInternet = "اینترنت متصل نیست .";
constexpr const char* kFailed = "دریافت انجام نشد. دوباره تلاش کنید.";
constexpr const char* kMegabytes = " مگابایت ";
constexpr std::uint64_t kDefaultMaxBytes = 64ull * 1024 * 1024;

void Show(const auto& ref, bool on) {
    if (ref) ref->object().SetActive(on);
}
}  // namespace

std::string BundlePublicKey() {
    if (auto key = Config::Find("bundle_public_key"); key && !key->empty()) return *key;
    std::ifstream in(Config::Get("data_dir", GameFiles::DataDir()) + "/keys/bundle-signing.pub");
    std::string key;
    std::getline(in, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
    return key;
}

// --- FastDownloader ---

void FastDownloader::RemoveTemp() const {
    std::error_code ec;
    fs::remove(tempPath(), ec);
}

void FastDownloader::DownloadFile() {
    std::error_code ec;
    fs::create_directories(savePath, ec);
    if (progressBar) {
        progressBar->setMaxValue(100);
        progressBar->setValue(0);
    }
    cancelled = false;
    finished = false;
    lastError.clear();
    progress = 0;
    bytes = "0";
    // A new download starts from zero: nothing of an earlier one is reused.
    RemoveTemp();
    std::string key = BundlePublicKey();
    std::uint64_t cap =
        maxBytes ? maxBytes : static_cast<std::uint64_t>(Config::GetInt("map_max_bytes", kDefaultMaxBytes));
    request_ = HttpRequest::Download(downloadUrl, savePath + "/" + newFileName, tempPath())
                   .SetMaxBodyBytes(cap)
                   .SetVerifier([key](const std::string& temp) {
                       std::string why = AssetBundle::Verify(temp, key);
                       return why.empty() ? why : "The map failed its check: " + why;
                   });
    request_.Send();
    downloading = true;
}

void FastDownloader::CancelDownload() {
    cancelled = true;
    if (downloading) request_.Abort();
    request_ = HttpRequest();
    downloading = false;
    RemoveTemp();
    clearFinished_ = true;
}

void FastDownloader::OnDisable() {
    // Leaving the garage, or the list going away, drops the download and its partial file.
    if (downloading) CancelDownload();
}

void FastDownloader::Update() {
    if (clearFinished_) {
        finished = false;
        clearFinished_ = false;
    }
    if (!downloading) return;
    // One reading of the count for both, so the bar and the text agree.
    std::uint64_t got = request_.downloadedBytes();
    std::int64_t total = request_.contentLength();
    progress =
        total > 0 ? static_cast<float>(static_cast<double>(got) * 100 / static_cast<double>(total)) : 0;
    bytes = std::to_string(got / 1000000);
    if (downloadedShow) downloadedShow->text = bytes + kMegabytes;
    if (progressBar) progressBar->setValue(progress);
    if (!request_.isDone()) return;
    downloading = false;
    finished = true;
    if (!request_.succeeded()) {
        lastError = !request_.error().empty()
                        ? request_.error()
                        : "HTTP " + std::to_string(request_.status()) + " from " + downloadUrl;
        Log::Error(lastError);
        Log::Info("Canceled");
        RemoveTemp();
        request_ = HttpRequest();
        if (owner_) owner_->CancelDownloadMap();
        return;
    }
    Log::Info("Completed");
    request_ = HttpRequest();
    if (owner_) owner_->FinishedDownloadMap();
}

// --- AssetbundleDownloader ---

void AssetbundleDownloader::Start() {
    if (!downloader) downloader = object().get<FastDownloader>();
    if (downloader) downloader->owner_ = this;
    if (!Maps.empty()) {
        Maps[0].downloadPath = Device::persistentDataPath() + "/Maps/";
        Maps[0].downloadLink = Config::Get("service_url") + "/kavrel/maps/" + Maps[0].mapName;
    }
    CheckMaps();
}

void AssetbundleDownloader::CheckMaps() {
    for (MapsClass& m : Maps) {
        if (fs::exists(Device::persistentDataPath() + "/Maps/" + m.mapName)) continue;
        if (m.mapButton) m.mapButton->interactable = false;
        Show(m.downloadButton, true);
        Show(m.downloadSizeText, true);
        Show(m.mapDownloadProgress, true);
        m.downloadPath = Device::persistentDataPath() + "/Maps/";
        if (Maps.empty()) continue;
        MapsClass& first = Maps[0];
        if (!Device::internetReachable()) {
            Log::Info("NoInternet");
            Show(first.downloadButton, false);
            if (first.downloadSizeText) first.downloadSizeText->text = kNoInternet;
            return;
        }
        if (downloader && downloader->downloading) return;
        first.downloadLink = Config::Get("service_url") + "/kavrel/maps/" + first.mapName;
        if (first.mapDownloadProgress) first.mapDownloadProgress->setValue(0);
        if (first.downloadSizeText) first.downloadSizeText->text.clear();
        Show(first.downloadButton, true);
    }
}

void AssetbundleDownloader::SetCaption(const char* caption) {
    if (Maps.empty() || !Maps[0].downloadButton) return;
    if (GameObject* label = Maps[0].downloadButton->object().find("Label"))
        if (auto* text = label->get<Text>()) text->text = caption;
}

void AssetbundleDownloader::DownloadMap_Btn() {
    if (!downloader || Maps.empty()) return;
    if (downloader->downloading) {
        downloader->CancelDownload();
        SetCaption(kDownload);
        CheckMaps();
        return;
    }
    MapsClass& m = Maps[0];
    downloader->progressBar = m.mapDownloadProgress;
    downloader->savePath = m.downloadPath;
    downloader->downloadUrl = m.downloadLink;
    downloader->newFileName = m.mapName;
    downloader->downloadedShow = m.downloadSizeText;
    SetCaption(kStop);
    downloader->DownloadFile();
}

void AssetbundleDownloader::CancelDownloadMap() {
    SetCaption(kDownload);
    if (!Maps.empty() && Maps[0].downloadSizeText) Maps[0].downloadSizeText->text.clear();
    CheckMaps();
    // A failure, not the player's stop: say so where the size stood.
    if (downloader && !downloader->lastError.empty() && !Maps.empty() && Maps[0].downloadSizeText &&
        Maps[0].downloadSizeText->text.empty())
        Maps[0].downloadSizeText->text = kFailed;
}

void AssetbundleDownloader::FinishedDownloadMap() {
    if (Maps.empty()) return;
    MapsClass& m = Maps[0];
    if (m.mapButton) m.mapButton->interactable = true;
    Show(m.downloadButton, false);
    Show(m.downloadSizeText, false);
    Show(m.mapDownloadProgress, false);
}

void AssetbundleDownloader::StartLoadMap(const std::string& mapname) {
    PlayerStore::SetBool(Keys::TimerPlaying, false);
    PlayerStore::SetString(Keys::SingleMap, mapname);
    if (shownCarIndex) PlayerStore::SetInt(Keys::SelectedCar, shownCarIndex());
    if (shownCarId) PlayerStore::SetInt(Keys::SelectedCarMulti, shownCarId());
    for (MapsClass& m : Maps)
        if (m.mapButton) m.mapButton->interactable = false;
    SceneManager::LoadScene("LoadSingle");
}

}  // namespace kavrel
