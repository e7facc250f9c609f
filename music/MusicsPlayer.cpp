#include "music/MusicsPlayer.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "car/CarAdditions.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace fs = std::filesystem;

std::vector<std::string> MusicsPlayer::DefaultLocations() {
    std::vector<std::string> out = {(fs::path(Device::musicPath()) / "Kavrel").string()};
    std::stringstream list(Config::Get("music_folders"));
    std::string folder;
    while (std::getline(list, folder, ';'))
        if (!folder.empty()) out.push_back(folder);
    return out;
}

void MusicsPlayer::Start() {
    for (const std::string& folder : locations) {
        std::error_code ec;
        if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
        if (ec) Log::Warning("Music folder " + folder + " could not be made: " + ec.message());
    }
    InvokeRepeating([this] { SetSource(); }, 3, 2);
}

void MusicsPlayer::SetSource() {
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return;
    if (auto* additions = car->object().get<CarAdditions>())
        if (additions->MusicSoundSource) source = additions->MusicSoundSource;
}

void MusicsPlayer::setPressable(bool play, bool stop, bool pause) {
    if (Play_Button) Play_Button->interactable = play;
    if (Stop_Button) Stop_Button->interactable = stop;
    if (Pause_Button) Pause_Button->interactable = pause;
}

void MusicsPlayer::Turn() {
    if (PowerOn) {
        PowerOn = false;
        if (TurnOn_Image) TurnOn_Image->color = Color(0.25f, 0.25f, 0.25f, 1);
        if (source) source->Stop();
        Playing = false;
    } else {
        PowerOn = true;
        if (TurnOn_Image) TurnOn_Image->color = Color(0.3f, 0.9f, 0.35f, 1);
        if (clips.empty()) readFolders();
    }
    setPressable(true, true, true);
}

void MusicsPlayer::readFolders() {
    for (const std::string& folder : locations) {
        clips.clear();
        soundFiles.clear();
        std::error_code ec;
        std::vector<fs::path> files;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path());
        // The listing's order is the file system's; by name it is the same on every machine.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string ext = f.extension().string();
            if (std::find(validExtensions.begin(), validExtensions.end(), ext) == validExtensions.end())
                continue;
            soundFiles.push_back(f.string());
            StartRoutine(loadFile(f.string()));
            if (MusicLoadingText) {
                MusicLoadingText->SetActive(true);
                Ref<GameObject> notice = MusicLoadingText;
                Invoke(
                    [notice] {
                        if (notice) notice->SetActive(false);
                    },
                    1);
            }
        }
    }
}

Routine MusicsPlayer::loadFile(std::string path) {
    lastLoad += 1;
    if (lastLoad > maxLoad) co_return;
    co_await EndOfFrame{};
    // Streamed from the file when played; nothing of it is read here.
    auto clip = std::make_shared<AudioClip>();
    clip->path = path;
    clip->name = fs::path(path).filename().string();
    while (!clip->loaded) co_await NextFrame{};
    clips.push_back(clip);
}

void MusicsPlayer::playCurrent() {
    if (clips.empty()) return;
    currentIndex = std::clamp(currentIndex, 0, static_cast<int>(clips.size()) - 1);
    const auto& clip = clips[static_cast<size_t>(currentIndex)];
    if (TrackNameText) TrackNameText->text = clip->name;
    if (source) {
        source->clip = clip;
        source->Play();
    }
    setPressable(false, true, true);
    Playing = true;
}

void MusicsPlayer::Play() {
    if (PowerOn) playCurrent();
}

void MusicsPlayer::Stop() {
    if (source) source->Stop();
    setPressable(true, false, true);
    Playing = false;
}

void MusicsPlayer::Pause() {
    if (source) source->Pause();
    setPressable(true, true, false);
    Playing = false;
}

void MusicsPlayer::Forward() {
    if (!PowerOn || clips.empty()) return;
    currentIndex = (currentIndex + 1) % static_cast<int>(clips.size());
    playCurrent();
}

void MusicsPlayer::Backward() {
    if (!PowerOn || clips.empty()) return;
    currentIndex -= 1;
    if (currentIndex < 0) currentIndex = static_cast<int>(clips.size()) - 1;
    playCurrent();
}

void MusicsPlayer::VolumeChanger(float volume) {
    if (source) source->setVolume(volume);
}

void MusicsPlayer::EnablingMusicPlayer(bool on) {
    if (MusicPlayerWindow) MusicPlayerWindow->SetActive(on);
}

}  // namespace kavrel
