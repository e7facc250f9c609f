#pragma once
// The engine-sound package: a car's engine note, pitched by the engine's RPM up to the RPM
// limit, and a supercharger whine that plays while its object is shown (the dressers show it
// with the turbo). Both are looping sound sources on the car, made when the component wakes
// if the model did not bring its own; the clips are synthesised, one pair for every car.
#include <memory>

#include "platform/core/Object.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class CarController;

class EngineSound : public Component {
  public:
    float rpmLimit = 7000;  // the pitch stops rising here
    float idleRPM = 800;
    float minPitch = 0.55f;   // at idle
    float maxPitch = 2.1f;    // at the limit
    float maxVolume = 1;      // the car's engine-sound volume, 0..1
    float idleVolume = 0.4f;  // share of maxVolume at idle

    Ref<GameObject> superchargerSound;  // shown: the whine plays
    Ref<AudioSource> engineSource, superchargerSource;

    // The pitch for an engine speed: rises linearly from idle to the limit, flat beyond it.
    // A limit at or below idle gives the idle pitch (nothing to divide by).
    float PitchFor(float rpm) const;
    float pitch() const { return pitch_; }

    void Awake() override;
    void Update() override;

    static std::shared_ptr<AudioClip> EngineClip();
    static std::shared_ptr<AudioClip> SuperchargerClip();

  private:
    float Load(float rpm) const;  // 0 at idle .. 1 at the limit
    CarController* car_ = nullptr;
    float pitch_ = 1;
};

}  // namespace kavrel
