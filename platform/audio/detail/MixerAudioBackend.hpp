#pragma once
// The SDL2_mixer backend. SDL_mixer opens the device, decodes files and runs the device
// thread; our voices (detail/VoiceMixer) are added into its output after its own mixing, which
// is how every source gets pitch and stereo gains of its own.
//
// A long file (kStreamBytes or more) on a flat source streams through SDL_mixer's one music
// stream instead of being decoded whole: volume, loop and pause follow the source, pitch does
// not. While that stream is taken, other long files are decoded like short ones.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.hpp"
#include "platform/audio/detail/VoiceMixer.hpp"

namespace kavrel::detail {

class MixerAudioBackend final : public AudioBackend {
  public:
    static constexpr uintmax_t kStreamBytes = 1 << 20;

    // Null (and a log line) when the audio device does not open, or another mixer holds it.
    static std::unique_ptr<MixerAudioBackend> Open();
    ~MixerAudioBackend() override;

    void Mix(const Registries& world, float unscaledDeltaTime) override;
    void Unregistered(Component& c, RegistryKind kind) override;

    // What sounds now, for tests and the console.
    struct VoiceInfo {
        const AudioSource* source = nullptr;
        std::string clip;
        bool oneShot = false;
        float gainLeft = 0, gainRight = 0, pitch = 1;
        bool loop = false, paused = false, finished = false;
        bool streamed = false;
        double seconds = 0;
    };
    std::vector<VoiceInfo> Voices() const;

    // The device thread's side: adds every voice into `frames` stereo frames at outputRate().
    void Render(float* out, int frames);
    int outputRate() const { return rate_; }
    // What the device thread has played since opening: frames, and the loudest sample.
    int64_t framesPlayed() const { return framesPlayed_; }
    float peak() const { return peak_; }

  private:
    MixerAudioBackend() = default;
    static void PostMix(void* self, uint8_t* stream, int len);
    std::shared_ptr<const Pcm> PcmFor(const std::shared_ptr<AudioClip>& clip);
    // Plays `src` on the music stream; false when it cannot (taken, or the file will not open).
    bool Stream(AudioSource& src, float gain, bool paused);
    void StopStream();

    struct Entry {
        std::optional<Voice> main;
        std::string mainClip;
        const AudioClip* clip = nullptr;
        uint64_t playSerial = 0;
        std::map<uint64_t, Voice> oneShots;  // by the one-shot's serial
        std::map<uint64_t, std::string> oneShotClips;
    };
    struct CachedPcm {
        std::weak_ptr<AudioClip> clip;
        std::shared_ptr<const Pcm> pcm;  // null: the clip could not be decoded (said once)
    };

    mutable std::mutex mutex_;  // voices: the main thread sets them up, the device thread plays them
    std::map<const AudioSource*, Entry> entries_;
    std::map<const AudioClip*, CachedPcm> pcm_;  // main thread only
    std::vector<float> scratch_;                 // device thread only
    // The music stream (main thread only): whose it is, and what it plays.
    const AudioSource* streamOwner_ = nullptr;
    void* stream_ = nullptr;  // Mix_Music
    std::string streamClip_;
    uint64_t streamSerial_ = 0;
    const AudioClip* streamClipPtr_ = nullptr;
    float streamGain_ = 0;
    bool streamPaused_ = false;
    std::set<std::string> badStreams_;  // files that would not open, said once
    int rate_ = 44100;
    std::atomic<int64_t> framesPlayed_{0};
    std::atomic<float> peak_{0};
};

}  // namespace kavrel::detail
