#pragma once
// The garage camera's named views and the animated moves between them: target angles and
// distance for the orbit camera, the pivot's position and the field of view.
#include <string>
#include <string_view>
#include <vector>

#include "garage/CameraRotates.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class CameraManager : public Component {
  public:
    struct CameraView {
        std::string viewName;  // "MainMenu", "CustomizeDefault", "CustomizeIntrior", ...
        float fieldOfView = 60;
        Vector3 cameraPosition;  // target yaw, pitch (degrees) and distance
        Vector3 lookAtPosition;  // pivot position
        bool keepCameraLockAfterSetPostion = true;
        bool setDefaultSettingAfterSetPosition = true;
        // Each (start speed, top speed, speed gain); the camera position's are the orbit
        // camera's (zoomDampening, maxZoomDampening, lerpSpeed).
        Vector3 fieldOfViewAnimSpeed;
        Vector3 cameraPositionAnimSpeed;
        Vector3 lookAtPositionAnimSpeed;
    };

    Ref<CameraRotates> cameraRotate;
    Ref<Camera> camera;
    Ref<GameObject> lookAtObject;  // the pivot
    float defaultZoomDamping = 5;
    float defaultMinDistance = 4;
    std::string currentView;
    std::vector<CameraView> cameraViews;  // scene data

    // The hub's shot: fixed angles and field of view; the pivot and distance are fitted to the
    // shown car so it stands whole in the part of the screen the hub's bars leave free.
    float hubYaw = 0, hubPitch = 5, hubFieldOfView = 55;
    // Shares of the screen kept clear: of its height at the top and the bottom, of its width at
    // each side (scene data, from the bars).
    float hubClearTop = 0.1f, hubClearBottom = 0.1f, hubClearSide = 0.05f;
    // The same while the car shop's panel is shown, whose price, buy button and arrows cover
    // more of the screen than the hub's bars.
    Ref<GameObject> shopPanel;
    float shopClearTop = 0.1f, shopClearBottom = 0.4f, shopClearSide = 0.1f;
    struct HubShot {
        Vector3 lookAt{0, 0.6f, 0};
        float distance = 4;
    };
    HubShot hubShot;  // the last one fitted; the scene's until a car stands

    // The pivot and distance at which the hub's angles show every point, on a screen of that
    // aspect (width / height).
    HubShot FitHubShot(const std::vector<Vector3>& points, float aspect) const;
    // Back to the hub's shot, fitted to the car shown now: the way back from every screen.
    // Once there the camera is the player's: drags turn it and the wheel zooms it, between
    // hubZoomIn and hubZoomOut times the fitted distance, until another view is asked for.
    void ShowHub();
    float hubZoomIn = 0.7f, hubZoomOut = 1.8f;
    // Refits the hub's shot when the shown car or the screen changes, and follows it while
    // the camera holds it.
    void LateUpdate() override;

    // Animates to the view, with its own pivot or a given one. With setDefaultPos the current
    // camera is first stored as the view "MainMenu", the way back to the hub.
    void SetCameraPosition(const std::string& viewName, bool setDefaultPos);
    void SetCameraPosition(const std::string& viewName, Vector3 dynamicLookAtPosition, bool setDefaultPos);
    // Sets the targets and the pivot at once; the orbit camera's smoothing does the rest.
    void SetCameraPositionImmidiate(const std::string& viewName, Vector3 dynamicLookAtPosition,
                                    bool setDefaultPos);
    // Two stages: through the window into the car (view "CustomizeBeforeIntrior", if the scene
    // has it), then to the interior view.
    void SetIntriorCameraPosition(const std::string& viewName, Vector3 windowLookAtPosition,
                                  Vector3 lookAtPosition);
    void SetCamera(Camera* camera, CameraRotates* cameraRotate, GameObject* lookAtObject);
    // Stops every running camera animation and move.
    void StopAllFunctions();

    CameraView* FindView(std::string_view name);
    // A move, a pivot or a field-of-view animation is still running.
    bool isMoving() const;

  private:
    bool holdsHubShot() const;
    void StoreMainMenu();
    // Hands the view's camera-position speeds and angles to the orbit camera.
    void TakeSpeedsAndAngles(const CameraView& view);
    void StartFieldOfView(float target, Vector3 speed);
    void StartLookAt(Vector3 target, Vector3 speed);
    Routine AnimateFieldOfView(float target, Vector3 speed);
    Routine AnimateLookAt(Vector3 target, Vector3 speed);
    Routine FinishMove(std::string viewName, bool keepLock, bool setDefaults);
    Routine IntriorMove(std::string viewName, Vector3 windowLookAtPosition, Vector3 lookAtPosition);
    Routine ReleaseHub();
    Routine FreeWhenSettled(std::string viewName);

    RoutineHandle fieldOfViewAnimation_;
    RoutineHandle lookAtAnimation_;
    RoutineHandle move_;
    bool hubHeld_ = true;
    bool framingShop_ = false;  // the last fit kept the shop's margins clear  // the hub's shot is on screen,
                                // turned or not (the scene starts there)
    Bounds framedBox_;
    float framedAspect_ = 0;
};

}  // namespace kavrel
