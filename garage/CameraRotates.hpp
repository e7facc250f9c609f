#pragma once
// The garage's orbit camera: circles its pivot at a distance, turned by drags and steered by
// the camera manager through target angles and distance.
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

class CameraRotates : public Component {
  public:
    enum CameraState {
        Free = 0,      // drags turn the camera and it stays where they leave it
        Locked = 1,    // angles and distance chase x, y, distance
        Animated = 2,  // nothing chases
        Intrior = 3,   // inside the car: chases until isIntriorSetted, with its own gain
    };

    // The one orbit camera of the garage; empty while there is none.
    static Ref<CameraRotates> instance;

    CameraState cameraState = Locked;
    Ref<GameObject> targetObject;  // the pivot; "Cam Target" is made when none is set
    Vector3 targetOffset{0, 0, 0};

    float averageDistance = 5;
    float maxDistance = 20;
    float minDistance = 0.6f;
    float tempMinDistance = 0;  // minDistance kept aside while the interior needs 0

    float xSpeed = 200;
    float ySpeed = 200;
    float yMinLimit = -80;
    float yMaxLimit = 80;

    float zoomDampening = 5;
    float maxZoomDampening = 5;
    float lerpSpeed = 2.5f;

    // Targets (degrees, metres) the Locked and Intrior states chase.
    float x = 0;
    float y = 0;
    float distance = 5;
    // Where the camera is now.
    float xDeg = 0;
    float yDeg = 0;
    float currentDistance = 5;
    float desiredDistance = 5;
    Vector3 position;

    bool isIntriorSetted = false;
    int direction = 1;  // interior sweep: +1 or -1, flipped at the pitch limits
    bool touchEnabled = false;
    bool mainMenuScript = false;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Makes the pivot if missing, resets the distances and takes the camera's rotation.
    void Init();
    // A drag from the drag surface: turns by the drag delta times the gains.
    void OnDrag(const PointerEventData& pointer);
    // Mouse-wheel notches (up is in): closer or further while Free, within the distance limits.
    void Zoom(float notches);
    // Places the camera on the orbit with that rotation and reads the angles back from it.
    void SetCameraPosition(Quaternion rotation);
    // Angles and distance have reached their targets.
    bool isCameraRotateSetted() const;
    // Marks whether the hub's main menu is the screen driving this camera.
    void SetMainMenuScript(bool on);

    // Wraps once past +-360, clamps to min..max; inside the car it also turns the sweep
    // direction at the limits.
    float ClampAngle(float angle, float min, float max);

  private:
    Vector3 orbitPosition(Quaternion rotation) const;
};

}  // namespace kavrel
