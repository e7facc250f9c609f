#pragma once
// The car's lamps, driven from the car controller's light state: daytime, brake, park and
// reverse lights, low and high beam with projected light on the road, neon, front and rear fog
// lights (the flushers) and the indicators with their tick. Lamps are found once, by the
// prefixes of their object names; every frame works on the prepared lists only.
#include <memory>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class CarController;
class CarInfo_Offline;

// Sizes a lens flare by the camera's distance and angle.
class LensFlareFixedDistance : public Component {
  public:
    float size = 0;
    Color color = Color::white();
    Ref<LensFlare> flare;
    float angle = 0;

    void OnEnable() override { flare = getComponent<LensFlare>(); }
    void Update() override;
    // The flare's brightness seen from `distance` metres at `angleDeg` off its axis.
    static float Brightness(float size, float distance, float angleDeg);
    // The main camera, from the engine's camera list: every flare asks each frame, and a city
    // is too big to search for it.
    static Camera* MainCamera();
};

class NewLightSystem : public Component {
  public:
    bool spoilerLight = false;
    bool findLights = true;
    Ref<CarController> car;
    Color headLightColor = Color::white(), flusherLightColor = Color::white();

    std::vector<Ref<Renderer>> brakeObj, parkObj, reverseObj, indicatorObj, headlightObj, neonObj,
        fFlasherObj, rFlasherObj, dayObj;
    std::vector<MaterialPtr> brakeMat, parkMat, reverseMat, indicatorLeftMat, indicatorRightMat, headlightMat,
        neonMat, fFlasherMat, rFlasherMat, dayMat;
    std::vector<Ref<LensFlareFixedDistance>> brakeFlare, parkFlare, reverseFlare, rIndicatorFLare,
        lIndicatorFlare, headFlare, neonFlare, flusherFlare, rFlusherFlare;
    std::vector<Ref<Projector>> projectors, fFlusherProjectors;
    std::shared_ptr<Prefab> projectorTemplate;  // holds a Projector; a plain one without it
    Ref<AudioSource> indicatorSound;
    std::shared_ptr<AudioClip> indicatorClip;

    float dayLerp = 0, brakeLerp = 0, parkLerp = 0, reverseLerp = 0, headlightLerp = 0, neonLightLerp = 0,
          flaherLerp = 0, flaherLerp2 = 0;

    void Start() override;
    void LateUpdate() override;

    void Flushers();
    void Indicator();
    void Projectors();

  private:
    // What a pass reads from the car. A pass that changed no level with the same reading, at a
    // step no longer than this one, would change nothing again: parked lamps and the daytime
    // traffic's dark ones are then passed over.
    struct Reading {
        bool engine = false, neon = false, low = false, high = false, brakeLit = false, parkLit = false;
        float parkBrake = 0;  // the brake input, where the park flares' size still follows it
        float indicatorTimer = 0;
        int direction = 0, flusher = 0, indicators = 0;
        Color head, flusher_;
        bool operator==(const Reading&) const = default;
    };
    Reading read() const;
    bool resting_ = false;
    float restStep_ = 0;
    Reading restReading_;

    void discover(GameObject& obj);
    void collectGroups();
    void makeProjectors();
    void findTickSound(bool make);
    // Headlight and flusher colours from the car's dresser, or white.
    void readColours();
    // The dresser readColours found on the car's root last time: components are only ever
    // appended, so while it lives it is still the first of its kind there, and the walk over
    // the root's components (every lamp pass) is not needed.
    Ref<CarInfo_Offline> colourSource_;
    float step() const;
};

}  // namespace kavrel
