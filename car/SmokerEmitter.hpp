#pragma once
// Exhaust effects of the player's car: the smoker's smoke, while its control is held and its
// charge lasts, and the backfire's flame and pop when the throttle is let go at speed.
#include <memory>

#include "platform/core/Object.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class CarAdditions;
class CarController;
class ParticleSystem;

// On the smoker effect at an exhaust: plays its particles while the car's effective smoker input
// is at least 1.5, and stops them otherwise.
class SmokerEmitter : public Component {
  public:
    Ref<CarController> car;
    Ref<ParticleSystem> particles;

    void Start() override;
    void Update() override;

  private:
    Ref<CarAdditions> additions_;
};

// On the flame effect at an exhaust: with the backfire switched on, letting the throttle go above
// a third of the engine's top speed puts out a short flame and a pop.
class ExhaustFlame : public Component {
  public:
    Ref<CarController> car;
    Ref<ParticleSystem> flame;
    Ref<AudioSource> pop;
    float flameSeconds = 0.18f;

    void Start() override;
    void Update() override;
    bool burning() const { return left_ > 0; }

    // A short crackle, made once.
    static std::shared_ptr<AudioClip> PopClip();

  private:
    float lastThrottle_ = 0;
    float left_ = 0;
};

}  // namespace kavrel
