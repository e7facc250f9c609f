#pragma once
// Sound: clips, sources on objects, and the listener's global pause and volume. Sources keep
// their play state and position; the audio backend mixes what they say.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"

namespace kavrel {

class AudioClip : public Asset {
  public:
    float length = 0;  // seconds
    int frequency = 44100;
    int channels = 2;
    std::vector<float> samples;  // interleaved, optional (streamed clips leave it empty)
    std::string path;            // the file it streams from, if any
    bool loaded = true;          // false while a streamed load is in progress
};

class AudioSource : public Component {
  public:
    enum class Rolloff { Logarithmic, Linear };

    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;  // starts when the source becomes enabled
    float pitch = 1;
    float spatialBlend = 0;  // 0 flat, 1 fully positional
    float minDistance = 1, maxDistance = 500;
    Rolloff rolloffMode = Rolloff::Logarithmic;
    bool ignoreListenerPause = false;

    float volume() const { return volume_; }
    void setVolume(float v);  // clamped to 0..1

    void Play();  // from the start; nothing without a clip
    void Pause();
    void UnPause();
    void Stop();
    // A clip played over whatever plays now, without changing `clip`.
    void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);

    // Playing and not paused by Pause(); a global listener pause holds time but not this flag.
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    float time() const { return time_; }
    void setTime(float t);

    // Clips started by PlayOneShot that have not finished, for the mixer.
    struct OneShot {
        std::shared_ptr<AudioClip> clip;
        float volumeScale = 1;
        float time = 0, length = 0;
        uint64_t serial = 0;  // unique for the run, so a mixer tells a new one-shot from one it plays
    };
    const std::vector<OneShot>& oneShots() const { return oneShots_; }

    // Clip names in the order they were started (Play and PlayOneShot), for tests and the console.
    const std::vector<std::string>& history() const { return history_; }
    // Counts Play() calls: a mixer restarts its voice when it changes, even on the same clip.
    uint64_t playSerial() const { return playSerial_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    RegistryKind registryKind() const override { return RegistryKind::AudioSource; }
    float volume_ = 1;
    bool playing_ = false, paused_ = false;
    float time_ = 0;
    uint64_t playSerial_ = 0;
    std::vector<std::string> history_;
    std::vector<OneShot> oneShots_;
};

// The ears of the scene, and the global sound switches.
class AudioListener : public Component {
  public:
    static void SetPause(bool on);  // holds every source that does not ignore it
    static bool paused();
    static void SetVolume(float v);  // master volume, 0..1
    static float volume();

    // The listener the mixer hears through: the one enabled last that is still enabled, or null
    // (then every source sounds as if heard from where it stands).
    static AudioListener* active();

    ~AudioListener() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kavrel
