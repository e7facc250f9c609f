#pragma once
// The city's time of day and weather, chosen in the garage: the sun or moon, the sky, clouds and
// rain or snow with their sound, and the paint reflection the player's car takes. The street
// lamps and the night lights follow them.
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;

struct LightData {
    Vector3 lightRotation;
    float lightIntensity = 1;
    Color lightColor = Color::white();
    MaterialPtr skyMat;
    std::string lightFlare;
    float carReflect = 1;
    Color carReflectColor = Color::white();
    // The scene's look at this time: ambient from the sky and from the ground, the haze, and
    // how dark it is (1: stars, the moon, lit windows and lamps).
    Color ambientSky{0.45f, 0.5f, 0.58f, 1};
    Color ambientGround{0.22f, 0.2f, 0.17f, 1};
    Color fogColor{0.75f, 0.8f, 0.86f, 1};
    float fogDensity = 0.0022f;
    float darkness = 0;
    float exposure = 1;
};

class WeatherManager : public Component {
  public:
    int gameTime = 0;     // 0 day, 1 night
    int gameWeather = 0;  // 0 sunny, 1 cloudy, 2 rainy, 3 snowy
    Ref<Light> gameLight;
    std::vector<LightData> lightData;
    Ref<GameObject> cloudObj;
    Ref<AudioSource> audioSource;
    std::shared_ptr<AudioClip> rainSound;
    float carReflect = 1;
    Color carReflectColor = Color::white();
    float maxVolume = 1;
    MaterialPtr skyMaterial;  // the sky the scene draws
    // Lit after dark: building windows, lamp heads, signs (their emission switched on).
    std::vector<std::pair<MaterialPtr, Color>> nightGlow;
    // The rain or snow that falls around the camera, and its look for snow.
    Ref<GameObject> rainObj;
    MaterialPtr snowMaterial;

    static inline Ref<WeatherManager> instance;

    void Awake() override;
    void RefreshSoundVolume();
    bool isSunnyDay() const { return gameTime == 0 && gameWeather == 0; }

  private:
    // The sky, ambient light, haze and wet roads the chosen time and weather give.
    void applyLook(const LightData* time);
};

// Rain (or snow) falling around the main camera: a block of streaks that follows the camera
// and slides down, wrapping every `period` metres so the fall never ends.
class RainFall : public Component {
  public:
    float speed = 14;   // metres a second
    float period = 6;   // the streaks repeat this far apart in height
    float wind = 0.2f;  // sideways drift, metres a metre fallen
    void Update() override;

  private:
    float fallen_ = 0;
};

// A street lamp: dark for the whole visit on a sunny day (or without weather), otherwise its
// flare follows the camera and its projector lights only when the flare is bright enough.
class LamppostLight : public Component {
  public:
    float size = 1;
    Color color = Color::white();
    Ref<LensFlare> flare;
    float angle = 0;

    void Start() override;
    void Update() override;
    bool switchedOff() const { return off_; }

  private:
    bool off_ = false;
};

// Switches the city's night lights; scene events call it.
class TimeDynamic : public Component {
  public:
    Ref<GameObject> CityLights;
    void EnterNight() {
        if (CityLights) CityLights->SetActive(true);
    }
    void EnterDay() {
        if (CityLights) CityLights->SetActive(false);
    }
};

}  // namespace kavrel
