#pragma once
// The game's own additions to the package's car controller, on the same object: the smoker (a
// second boost-like consumable behind the smoke effect), the remap flag, the car's light
// colours, its music source, the keyboard's light chain and fog key (on the controller's own
// light switches) and the two collision penalties of the city missions.
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class AudioSource;
class CarController;

// A parking level as the penalties see it; the parking-challenge controller is one.
class ParkingLevelState : public Component {
  public:
    ParkingLevelState();
    ~ParkingLevelState() override;
    bool inLevel = false;
    int DamageCount = 0;
    virtual void FailLevel() { inLevel = false; }
    // The first one in a loaded scene, switched off or not. Kept as they come and go: every new
    // traffic car asks, and a search of the whole city each time made spawning hitch.
    static ParkingLevelState* InLoadedScene();
};

// A delivery as the penalties see it; the car-delivery controller is one.
class DeliveryState : public Component {
  public:
    DeliveryState();
    ~DeliveryState() override;
    bool inLevel = false;
    int rewardCoins = 600;
    static DeliveryState* InLoadedScene();  // as ParkingLevelState's
};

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
    Ref<ParkingLevelState> challanges;
    Ref<DeliveryState> carMoverManager;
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
    // The missions' price of a collision.
    void CollisionPenalties();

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
