#include "kits/EngineSound.hpp"

#include <algorithm>
#include <cmath>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"

namespace kavrel {

namespace {

constexpr int kRate = 22050;
constexpr float kPi = 3.14159265f;

// A loop of whole periods of every partial, so it repeats without a click.
std::shared_ptr<AudioClip> Loop(const char* name, float seconds, const float* freqs, const float* amps,
                                int n) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->frequency = kRate;
    clip->channels = 1;
    int count = static_cast<int>(seconds * kRate);
    clip->samples.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / kRate, v = 0;
        for (int k = 0; k < n; ++k) v += amps[k] * std::sin(2 * kPi * freqs[k] * t);
        clip->samples[static_cast<size_t>(i)] = std::clamp(v, -1.0f, 1.0f);
    }
    clip->length = static_cast<float>(count) / kRate;
    return clip;
}

}  // namespace

std::shared_ptr<AudioClip> EngineSound::EngineClip() {
    // A four-cylinder idle: the firing note and its low harmonics, 0.5 s of whole periods.
    static const float freqs[] = {54, 108, 162, 27};
    static const float amps[] = {0.45f, 0.25f, 0.12f, 0.15f};
    static auto clip = Loop("EngineLoop", 0.5f, freqs, amps, 4);
    return clip;
}

std::shared_ptr<AudioClip> EngineSound::SuperchargerClip() {
    static const float freqs[] = {1200, 2400};
    static const float amps[] = {0.3f, 0.1f};
    static auto clip = Loop("SuperchargerLoop", 0.5f, freqs, amps, 2);
    return clip;
}

float EngineSound::Load(float rpm) const {
    float span = rpmLimit - idleRPM;
    if (!(span > 0) || !std::isfinite(rpm)) return 0;
    return std::clamp((rpm - idleRPM) / span, 0.0f, 1.0f);
}

float EngineSound::PitchFor(float rpm) const {
    return minPitch + (maxPitch - minPitch) * Load(rpm);
}

void EngineSound::Awake() {
    car_ = gameObject().getInParent<CarController>();
    auto make = [this](const char* name, std::shared_ptr<AudioClip> clip) -> AudioSource& {
        auto& src = gameObject().add(name).add<AudioSource>();
        src.clip = std::move(clip);
        src.loop = true;
        src.playOnAwake = false;
        src.spatialBlend = 1;
        src.minDistance = 3;
        src.maxDistance = 120;
        return src;
    };
    if (!engineSource) engineSource = make("Engine Sound AudioSource", EngineClip());
    if (!superchargerSource) {
        GameObject* holder = superchargerSound.get();
        AudioSource* src = holder ? holder->get<AudioSource>() : nullptr;
        if (holder && !src) {
            src = &holder->add<AudioSource>();
            src->clip = SuperchargerClip();
            src->loop = true;
            src->playOnAwake = false;
            src->spatialBlend = 1;
            src->maxDistance = 60;
        }
        superchargerSource = src;
    }
}

void EngineSound::Update() {
    bool running = car_ ? car_->engineRunning : false;
    float rpm = car_ ? car_->engineRPM : 0;
    pitch_ = PitchFor(rpm);
    float load = Load(rpm);
    float volume = std::clamp(maxVolume, 0.0f, 1.0f) * (idleVolume + (1 - idleVolume) * load);
    if (AudioSource* e = engineSource.get()) {
        e->pitch = pitch_;
        e->setVolume(volume);
        if (running && !e->isPlaying()) e->Play();
        if (!running && e->isPlaying()) e->Stop();
    }
    if (AudioSource* s = superchargerSource.get()) {
        bool on = running && superchargerSound && superchargerSound->activeInHierarchy();
        s->pitch = 0.8f + 0.8f * load;
        s->setVolume(std::clamp(maxVolume, 0.0f, 1.0f) * load * 0.6f);
        if (on && !s->isPlaying()) s->Play();
        if (!on && s->isPlaying()) s->Stop();
    }
}

}  // namespace kavrel
