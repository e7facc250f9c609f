#pragma once
// The game's own additions to the package's car controller, on the same object: the smoker (a
// second boost-like consumable behind the smoke effect), the remap flag, the car's light
// colours, its music source and the keyboard's light chain and fog key (on the controller's own
// light switches). Its collisions are told to the city's missions as "car collided"
// (car/CarEvents.hpp).
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class AudioSource;
class CarController;

class CarAdditions : public Component {
  public:
    Color LightColor = Color::white();
    Color FlusherColor = Color::white();
    bool playerMusic = false;
    Ref<AudioSource> kafSound;
    Ref<AudioSource> SmokerSound;
    Ref<AudioSource> MusicSoundSource;
    float smokerInput = 1;  // 2 while the smoker control is held
    bool policeLightOn = true;
    bool useSmoker = false;
    bool Remaped = false;
    float Smoke = 100;
    float SmokerConsumption = 1;  // charge per second while smoking
    float SmokerRegenerateTime = 0;
    bool indicatorKeyUsed = false;
    Ref<CarController> car;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& c) override;

    // What the smoke effect reads.
    float EffectiveSmokerInput() const { return useSmoker && Smoke > 5 ? smokerInput : 1; }
    // One physics step of the smoker, `dt` seconds.
    void SmokerStep(float dt);

    // The keyboard's light chain and fog key.
    void LightKey(int which);  // 0 neon, 1 low beam, 2 high beam
    void FogKey();

    // The additions of the car on `obj`, made when missing.
    static CarAdditions& Of(GameObject& obj) { return obj.getOrAdd<CarAdditions>(); }

  private:
    void createSmokerSound();
    void createMusicSource();
};

}  // namespace kavrel
