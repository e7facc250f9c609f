#include "platform/audio/Audio.hpp"

#include <atomic>
#include <cmath>

#include "platform/core/Time.hpp"

namespace kavrel {

namespace {
std::atomic<bool> g_paused{false};
std::atomic<float> g_volume{1.0f};
std::atomic<uint64_t> g_oneShotSerial{0};
std::vector<AudioListener*> g_listeners;  // enabled ones, latest last; main thread only
}  // namespace

void AudioSource::setVolume(float v) {
    if (std::isnan(v)) return;
    volume_ = Clamp01(v);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    time_ = 0;
    ++playSerial_;
    history_.push_back(clip->name);
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!c) return;
    history_.push_back(c->name);
    float len = c->length > 0 ? c->length : 0;
    oneShots_.push_back({std::move(c), std::isnan(volumeScale) ? 1.0f : std::max(volumeScale, 0.0f), 0, len,
                         ++g_oneShotSerial});
}

void AudioSource::setTime(float t) {
    if (std::isnan(t)) return;
    float len = clip ? clip->length : 0;
    time_ = len > 0 ? Clamp(t, 0.0f, len) : std::max(t, 0.0f);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip && !playing_) Play();
}

void AudioSource::OnDisable() {
    Stop();
    oneShots_.clear();
}

void AudioSource::Update() {
    if (AudioListener::paused() && !ignoreListenerPause) return;
    // Sound runs on real time: a time scale of 0 pauses the game, not the music.
    float dt = Time::unscaledDeltaTime() * std::fabs(pitch);
    for (auto it = oneShots_.begin(); it != oneShots_.end();) {
        it->time += dt;
        if (it->time >= it->length)
            it = oneShots_.erase(it);
        else
            ++it;
    }
    if (!playing_ || paused_ || !clip) return;
    time_ += dt;
    // A clip of unknown length (still streaming) plays until stopped.
    if (clip->length > 0 && time_ >= clip->length) {
        if (loop) {
            time_ = std::fmod(time_, clip->length);
        } else {
            playing_ = false;
            time_ = 0;
        }
    }
}

void AudioListener::SetPause(bool on) {
    g_paused = on;
}
bool AudioListener::paused() {
    return g_paused;
}
void AudioListener::SetVolume(float v) {
    if (!std::isnan(v)) g_volume = Clamp01(v);
}
float AudioListener::volume() {
    return g_volume;
}

AudioListener* AudioListener::active() {
    return g_listeners.empty() ? nullptr : g_listeners.back();
}

AudioListener::~AudioListener() {
    std::erase(g_listeners, this);
}

void AudioListener::OnEnable() {
    std::erase(g_listeners, this);
    g_listeners.push_back(this);
}

void AudioListener::OnDisable() {
    std::erase(g_listeners, this);
}

}  // namespace kavrel
