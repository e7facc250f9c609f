// The garage's camera rig, laid out like a scene file: the orbit centre, the car centre, the
// camera with its drag surface, then the camera manager and its views on the garage object.
#include "content/GarageCameraRig.hpp"

#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/CenterGarageCars.hpp"
#include "garage/TouchDrag.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

using View = CameraManager::CameraView;

// The car stands at the origin, nose towards the camera; the hub looks at a point at about
// its mid height, a little above the floor.
constexpr Vector3 kGarageCenter{0, 0.6f, 0};

// The hub's shot: yaw, pitch (degrees) and the distance it starts at; once a car stands, the
// pivot and distance are fitted to it. A three-quarter view from the front: the nose and one
// flank, which a nose-on shot hides.
constexpr Vector3 kHubShot{35, 12, 4};
constexpr float kHubFieldOfView = 55;

// The named views. Speeds are (start, top, gain) per frame; for the camera position they are
// the orbit camera's (zoomDampening, maxZoomDampening, lerpSpeed).
const View kViews[] = {
    // The hub. Every move that stores the current camera writes it here, so this is the way
    // back; it stays locked so the screens' fixed shots (rims, spoiler, plate) hold.
    {.viewName = "MainMenu",
     .fieldOfView = kHubFieldOfView,
     .cameraPosition = kHubShot,
     .lookAtPosition = kGarageCenter,
     .keepCameraLockAfterSetPostion = true,
     .setDefaultSettingAfterSetPosition = true,
     .fieldOfViewAnimSpeed = {0.02f, 0.15f, 0.05f},
     .cameraPositionAnimSpeed = {0.5f, 5, 2.5f},
     .lookAtPositionAnimSpeed = {0.02f, 0.2f, 0.05f}},
    // The customisation overview and the photo mode: once there the player turns it freely.
    {.viewName = "CustomizeDefault",
     .fieldOfView = 60,
     .cameraPosition = {35, 12, 5},
     .lookAtPosition = kGarageCenter,
     .keepCameraLockAfterSetPostion = false,
     .setDefaultSettingAfterSetPosition = true,
     .fieldOfViewAnimSpeed = {0.02f, 0.15f, 0.05f},
     .cameraPositionAnimSpeed = {0.5f, 5, 2.5f},
     .lookAtPositionAnimSpeed = {0.02f, 0.2f, 0.05f}},
    // Lined up with the driver's window before closing in through it.
    {.viewName = "CustomizeBeforeIntrior",
     .fieldOfView = 60,
     .cameraPosition = {-100, 10, 1.5f},
     .lookAtPosition = {-0.9f, 1.1f, 0},
     .keepCameraLockAfterSetPostion = true,
     .setDefaultSettingAfterSetPosition = false,
     .fieldOfViewAnimSpeed = {0.05f, 0.2f, 0.1f},
     .cameraPositionAnimSpeed = {0.5f, 2, 2.5f},
     .lookAtPositionAnimSpeed = {0.05f, 0.3f, 0.1f}},
    // In the driver's seat, looking across the dashboard.
    {.viewName = "CustomizeIntrior",
     .fieldOfView = 70,
     .cameraPosition = {-100, 30, 0},
     .lookAtPosition = {-0.35f, 1.05f, -0.1f},
     .keepCameraLockAfterSetPostion = true,
     .setDefaultSettingAfterSetPosition = false,
     .fieldOfViewAnimSpeed = {0.05f, 0.2f, 0.1f},
     .cameraPositionAnimSpeed = {0.5f, 2, 2.5f},
     .lookAtPositionAnimSpeed = {0.05f, 0.3f, 0.1f}},
};

}  // namespace

void BuildGarageCameraRig(Scene& scene, GameObject& garageController) {
    // The orbit centre glides between the garage centre and the car; the camera circles the
    // pivot under it, which the views may also move on their own.
    GameObject& center = scene.add("Center");
    center.transform().setLocalPosition(kGarageCenter);
    center.add<CenterGarage>();
    GameObject& pivot = center.add("CameraTarget");

    // Follows the shown car's body; the customisation screens send the centre here.
    GameObject& customCenter = scene.add("CustomCenter");
    customCenter.transform().setLocalPosition(kGarageCenter);
    customCenter.add<CenterGarageCars>();

    GameObject& cameraObject = scene.add("Main Camera");
    cameraObject.setTag("MainCamera");
    auto& camera = cameraObject.add<Camera>();
    camera.fieldOfView = kHubFieldOfView;
    camera.nearClipPlane = 0.05f;  // the interior view sits a hand's width from the dashboard
    camera.farClipPlane = 500;
    cameraObject.add<AudioListener>();
    auto& rotate = cameraObject.add<CameraRotates>();
    rotate.targetObject = pivot;
    rotate.averageDistance = rotate.minDistance = rotate.maxDistance = kHubShot.z;
    rotate.x = rotate.xDeg = kHubShot.x;
    rotate.y = rotate.yDeg = kHubShot.y;
    rotate.distance = kHubShot.z;
    // Drag deltas are screen pixels: 0.2 degrees a pixel turns the car once across a wide screen.
    rotate.xSpeed = rotate.ySpeed = 10;
    // Start on the hub's shot rather than swinging into it on the first frames.
    const Quaternion hubRotation = Quaternion::Euler(kHubShot.y, kHubShot.x, 0);
    cameraObject.transform().setLocalRotation(hubRotation);
    cameraObject.transform().setLocalPosition(kGarageCenter - hubRotation * Vector3::forward() * kHubShot.z);

    // The drag surface lies under every other canvas, so widgets keep their presses.
    GameObject& touchCanvas = cameraObject.add("TouchCanvas");
    touchCanvas.add<RectTransform>();
    auto& canvas = touchCanvas.add<Canvas>();
    canvas.sortingOrder = -100;
    GameObject& touchSurface = touchCanvas.add("TouchDrag");
    touchSurface.add<RectTransform>().Stretch();
    touchSurface.add<Image>().color = Color::clear();
    touchSurface.add<TouchDrag>().cameraRotates = rotate;

    auto& manager = garageController.add<CameraManager>();
    manager.SetCamera(&camera, &rotate, &pivot);
    manager.cameraViews.assign(std::begin(kViews), std::end(kViews));
    manager.currentView = "MainMenu";
    manager.hubYaw = kHubShot.x;
    manager.hubPitch = kHubShot.y;
    manager.hubFieldOfView = kHubFieldOfView;
    manager.hubShot = {kGarageCenter, kHubShot.z};
}

}  // namespace kavrel
