#pragma once
// The downloadable maps in the garage: the map list (`AssetbundleDownloader`, one `MapsClass`
// a map) and its one-file downloader (`FastDownloader`). A map's bundle comes from the studio's
// service into "<data folder>/Maps/"; it is streamed to "<name>temp", checked there against
// the studio's signing key, and only then given its final name, so a file under that name is
// always a whole, signed bundle. Its play button opens "LoadSingle" on it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/http/Http.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

// The public key (base64 Ed25519) that map bundles must be signed with: the setting
// "bundle_public_key", else the studio's key shipped in the data folder ("keys/bundle-signing.pub").
std::string BundlePublicKey();

struct MapsClass {
    std::string mapName = "map1v8";
    std::string downloadPath;
    std::string downloadLink;
    Ref<Slider> mapDownloadProgress;
    Ref<Button> mapButton;
    Ref<Button> downloadButton;
    Ref<RtlText> downloadSizeText;
};

class AssetbundleDownloader;

class FastDownloader : public Component {
  public:
    std::string savePath;
    std::string downloadUrl;
    std::string newFileName = "kavrel data";
    Ref<Text> downloadedShow;
    Ref<Slider> progressBar;
    float progress = 0;
    std::string bytes;
    bool downloading = false, finished = false, cancelled = false;
    // Bytes beyond which a download is cut off: the setting "map_max_bytes" (default 64 MiB).
    std::uint64_t maxBytes = 0;
    // Why the last download failed (empty after a success or a cancel by the player).
    std::string lastError;

    void DownloadFile();
    void CancelDownload();

    void Update() override;
    void OnDisable() override;

  private:
    friend class AssetbundleDownloader;
    std::string tempPath() const { return savePath + "/" + newFileName + "temp"; }
    void RemoveTemp() const;
    AssetbundleDownloader* owner_ = nullptr;
    HttpRequest request_;
    bool clearFinished_ = false;
};

class AssetbundleDownloader : public Component {
  public:
    std::vector<MapsClass> Maps;
    Ref<FastDownloader> downloader;
    // The garage's shown car (catalogue index and car id), bound by the scene.
    std::function<int()> shownCarIndex, shownCarId;

    void DownloadMap_Btn();
    void StartLoadMap(const std::string& mapname);
    void CancelDownloadMap();
    void FinishedDownloadMap();
    // Looks for every map's file again and sets the list to match.
    void CheckMaps();

    void Start() override;

  private:
    void SetCaption(const char* caption);
};

}  // namespace kavrel
