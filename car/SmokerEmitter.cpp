#include "car/SmokerEmitter.hpp"

#include <cmath>
#include <random>

#include "car/CarAdditions.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

void SmokerEmitter::Start() {
    if (!car) car = object().getInParent<CarController>();
    if (!particles) particles = object().get<ParticleSystem>();
    if (car) additions_ = car->object().get<CarAdditions>();
    // Blown backwards out of the pipe, whatever way the pipe is tilted.
    float tilt = 0;
    if (Transform* parent = transform().parent()) tilt = parent->localEulerAngles().x;
    transform().setLocalEulerAngles({tilt, 180, 0});
    if (particles) particles->Stop();
}

void SmokerEmitter::Update() {
    if (!car || !particles || !additions_) return;
    bool smoking = additions_->EffectiveSmokerInput() >= 1.5f;
    if (smoking && !particles->isEmitting())
        particles->Play();
    else if (!smoking && particles->isEmitting())
        particles->Stop();
}

std::shared_ptr<AudioClip> ExhaustFlame::PopClip() {
    static const std::shared_ptr<AudioClip> clip = [] {
        auto c = std::make_shared<AudioClip>();
        c->name = "BackfirePop";
        c->channels = 1;
        c->frequency = 22050;
        const int n = c->frequency / 8;
        std::minstd_rand noise(7);
        std::uniform_real_distribution<float> u(-1, 1);
        c->samples.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(n);
            // A sharp crack that dies away, with a low thump under it.
            c->samples[static_cast<size_t>(i)] =
                std::exp(-t * 18) * (0.7f * u(noise) + 0.3f * std::sin(2 * 3.14159f * 90 * t / 8));
        }
        c->length = static_cast<float>(n) / static_cast<float>(c->frequency);
        return c;
    }();
    return clip;
}

void ExhaustFlame::Start() {
    if (!car) car = object().getInParent<CarController>();
    if (!flame) flame = object().get<ParticleSystem>();
    if (flame) flame->Stop();
}

void ExhaustFlame::Update() {
    if (!car || !flame) return;
    float throttle = car->controls().throttle;
    bool lift = lastThrottle_ > 0.6f && throttle < 0.1f;
    lastThrottle_ = throttle;
    if (left_ > 0) {
        left_ -= Time::deltaTime();
        if (left_ <= 0) flame->Stop();
    }
    if (!lift || !car->useExhaustFlame || car->engineRPM < car->maxEngineRPM / 3) return;
    left_ = flameSeconds;
    flame->Play();
    if (pop) pop->PlayOneShot(PopClip());
}

}  // namespace kavrel
