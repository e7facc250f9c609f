#include "garage/CameraManager.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "car/CarGarage.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Log.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

// A view whose start and top speeds are both zero would animate for ever; it jumps instead.
bool CannotMove(Vector3 speed) {
    // One positive value is enough to animate: {0, 0.1, 0.5} gives a first step of 0.05, while {0,
    // 0, 0.5} would stay at 0.
    return speed.x <= 0 && speed.y <= 0;
}

}  // namespace

// The first view of that name wins. The pointer leads into cameraViews, so it must not be kept
// across a change to that list.
CameraManager::CameraView* CameraManager::FindView(std::string_view name) {
    for (auto& v : cameraViews)
        if (v.viewName == name) return &v;
    return nullptr;
}

// --- the hub's shot ---------------------------------------------------------------------

namespace {

// The drawn extent of a garage car, without its hot spots; false when nothing is drawn yet.
// With `points`, also every point drawn: the mesh vertices, or a renderer's box corners.
bool CarBox(GameObject& car, Bounds& box, std::vector<Vector3>* points = nullptr) {
    auto* garageCar = car.get<CarGarage>();
    const GameObject* spots = garageCar ? garageCar->CustomizeCanvas.get() : nullptr;
    bool any = false;
    for (Renderer* r : car.getAllInChildren<Renderer>(false)) {
        if (!r->enabled()) continue;
        bool isSpot = false;
        // Walks up the parents, so a renderer anywhere below the hot spot canvas is left out. With
        // no canvas, spots is null and nothing matches.
        for (const GameObject* o = &r->object(); o && !isSpot; o = o->parent()) isSpot = o == spots;
        if (isSpot) continue;
        if (points) {
            auto* meshRenderer = dynamic_cast<MeshRenderer*>(r);
            if (meshRenderer && meshRenderer->mesh) {
                const Transform& t = r->object().transform();
                for (Vector3 v : meshRenderer->mesh->vertices) points->push_back(t.TransformPoint(v));
            } else {
                Bounds b = r->bounds();
                const Vector3 lo = b.min(), hi = b.max();
                // The three low bits of i pick low or high for x, y and z: i = 5 gives hi.x, lo.y,
                // hi.z.
                for (int i = 0; i < 8; ++i)
                    points->push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
            }
        }
        // The first renderer replaces the caller's box; encapsulating it instead would also take
        // in whatever that box held before.
        if (any)
            box.Encapsulate(r->bounds());
        else
            box = r->bounds();
        any = true;
    }
    return any;
}

bool Near(const Bounds& a, const Bounds& b, float tolerance) {
    Vector3 d0 = a.min() - b.min(), d1 = a.max() - b.max();
    for (float d : {d0.x, d0.y, d0.z, d1.x, d1.y, d1.z})
        if (std::fabs(d) > tolerance) return false;
    return true;
}

}  // namespace

CameraManager::HubShot CameraManager::FitHubShot(const std::vector<Vector3>& points, float aspect) const {
    HubShot shot;
    if (points.empty()) return shot;
    Bounds box{points[0], {}};
    for (Vector3 p : points) box.Encapsulate(p);
    const Quaternion rotation = Quaternion::Euler(hubPitch, hubYaw, 0);
    const Vector3 forward = rotation * Vector3::forward(), right = rotation * Vector3::right(),
                  up = rotation * Vector3::up();
    const float tanV = std::tan(hubFieldOfView * 0.5f * kDeg2Rad), tanH = tanV * std::max(aspect, 0.1f);
    // The free band in normalised screen units (-1..1), and its middle, where the box's
    // centre goes.
    const float clearTop = framingShop_ ? shopClearTop : hubClearTop;
    const float clearBottom = framingShop_ ? shopClearBottom : hubClearBottom;
    const float clearSide = framingShop_ ? shopClearSide : hubClearSide;
    const float top = 1 - 2 * clearTop, bottom = -1 + 2 * clearBottom, side = 1 - 2 * clearSide;
    const float middle = (top + bottom) * 0.5f;

    auto fits = [&](float d) {
        shot.lookAt = box.center - up * (middle * d * tanV);
        shot.distance = d;
        // Seen from above, the near end of the car reaches further down the screen than the
        // far end reaches up: centre what is drawn in the band, not the box's middle.
        for (int pass = 0; pass < 3; ++pass) {
            const Vector3 eye = shot.lookAt - forward * d;
            float high = -1e9f, low = 1e9f;
            for (Vector3 p : points) {
                Vector3 v = p - eye;
                float depth = Vector3::Dot(v, forward);
                if (depth < 0.1f) return false;
                float y = Vector3::Dot(v, up) / (depth * tanV);
                high = std::max(high, y);
                low = std::min(low, y);
            }
            shot.lookAt = shot.lookAt + up * (((high + low) * 0.5f - middle) * d * tanV);
        }
        const Vector3 eye = shot.lookAt - forward * d;
        for (Vector3 p : points) {
            Vector3 v = p - eye;
            float depth = Vector3::Dot(v, forward);
            if (depth < 0.1f) return false;
            float x = Vector3::Dot(v, right) / (depth * tanH), y = Vector3::Dot(v, up) / (depth * tanV);
            if (std::fabs(x) > side || y > top || y < bottom) return false;
        }
        return true;
    };
    // Out from arm's length in small steps: the first that fits is the closest shot.
    float d = 1;
    while (d < 60 && !fits(d)) d *= 1.01f;
    return shot;
}

bool CameraManager::holdsHubShot() const {
    return cameraRotate && currentView == "MainMenu" && hubHeld_;
}

void CameraManager::ShowHub() {
    if (CameraView* hub = FindView("MainMenu")) {
        hub->fieldOfView = hubFieldOfView;
        hub->cameraPosition = {hubYaw, hubPitch, hubShot.distance};
        hub->lookAtPosition = hubShot.lookAt;
    }
    SetCameraPosition("MainMenu", hubShot.lookAt, false);
    if (!cameraRotate) return;
    cameraRotate->minDistance = cameraRotate->averageDistance = cameraRotate->maxDistance = hubShot.distance;
    cameraRotate->distance = hubShot.distance;
    cameraRotate->x = hubYaw;
    cameraRotate->y = hubPitch;
    hubHeld_ = true;
    StartRoutine(ReleaseHub());
}

Routine CameraManager::ReleaseHub() {
    // The hub view stays locked so the screens' fixed shots through it hold; the hub itself
    // hands the camera to the player once the move has landed.
    while (IsRunning(move_)) co_await NextFrame{};
    if (!holdsHubShot()) co_return;
    cameraRotate->cameraState = CameraRotates::Free;
    cameraRotate->minDistance = hubShot.distance * hubZoomIn;
    cameraRotate->maxDistance = hubShot.distance * hubZoomOut;
}

void CameraManager::LateUpdate() {
    SharedData* shared = SharedData::instance.get();
    GameObject* car = shared ? shared->CurrentCar.get() : nullptr;
    Bounds box;
    if (!car || !CarBox(*car, box)) return;
    const Vector2 screen = Input::screenSize();
    const float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
    // Wheels settling and paint do not move the shot; a new car, a part or a new screen does.
    const bool inShop = shopPanel && shopPanel->activeInHierarchy();
    if (framedAspect_ == aspect && Near(box, framedBox_, 0.02f) && inShop == framingShop_) {
        // Still holding it: keep the pivot on it while the orbit centre glides under it.
        if (holdsHubShot() && !isMoving() && lookAtObject &&
            Vector3::Distance(lookAtObject->transform().position(), hubShot.lookAt) > 0.01f)
            lookAtObject->transform().setPosition(hubShot.lookAt);
        return;
    }
    const bool holding = holdsHubShot();
    framedBox_ = box;
    framedAspect_ = aspect;
    framingShop_ = inShop;
    std::vector<Vector3> points;
    CarBox(*car, box, &points);
    hubShot = FitHubShot(points, aspect);
    if (holding) ShowHub();
}

bool CameraManager::isMoving() const {
    // Counts this component's routines only; cameraRotate may still be closing in on its distance
    // when this turns false.
    return IsRunning(move_) || IsRunning(lookAtAnimation_) || IsRunning(fieldOfViewAnimation_);
}

// Running animations read these members anew every frame, so they carry on with the new objects.
void CameraManager::SetCamera(Camera* cam, CameraRotates* rotate, GameObject* lookAt) {
    camera = cam;
    cameraRotate = rotate;
    lookAtObject = lookAt;
}

void CameraManager::StopAllFunctions() {
    // Every routine of this component is a camera move or animation.
    StopAllRoutines();
    // Empty handles leave no stopped routine for isMoving or FinishMove to wait on.
    fieldOfViewAnimation_ = lookAtAnimation_ = move_ = {};
}

// The way back to the hub: whatever the camera shows now becomes the view "MainMenu".
void CameraManager::StoreMainMenu() {
    CameraView* menu = FindView("MainMenu");
    if (!menu) {
        Log::Error("CameraManager: the scene has no view \"MainMenu\" to keep the current camera in");
        return;
    }
    if (camera) menu->fieldOfView = camera->fieldOfView;
    if (lookAtObject) menu->lookAtPosition = lookAtObject->transform().position();
    // Takes currentDistance, not the requested distance, so storing in mid-zoom keeps the point
    // reached so far.
    if (cameraRotate)
        menu->cameraPosition = {cameraRotate->xDeg, cameraRotate->yDeg, cameraRotate->currentDistance};
}

// cameraPosition holds two angles and a distance, not a point in space. The distance is left to
// the caller, as IntriorMove applies it later than the angles. cameraRotate must be set.
void CameraManager::TakeSpeedsAndAngles(const CameraView& view) {
    cameraRotate->zoomDampening = view.cameraPositionAnimSpeed.x;
    cameraRotate->maxZoomDampening = view.cameraPositionAnimSpeed.y;
    cameraRotate->lerpSpeed = view.cameraPositionAnimSpeed.z;
    cameraRotate->x = view.cameraPosition.x;
    cameraRotate->y = view.cameraPosition.y;
}

void CameraManager::SetCameraPosition(const std::string& viewName, bool setDefaultPos) {
    if (setDefaultPos) StoreMainMenu();
    CameraView* view = FindView(viewName);
    // The zero pivot for an unknown view is never used, since the call below returns when it finds
    // no view.
    Vector3 lookAt = view ? view->lookAtPosition : Vector3{};
    // Already stored above; the view's own pivot is read after that on purpose.
    SetCameraPosition(viewName, lookAt, false);
}

void CameraManager::SetCameraPosition(const std::string& viewName, Vector3 dynamicLookAtPosition,
                                      bool setDefaultPos) {
    if (setDefaultPos) StoreMainMenu();
    hubHeld_ = false;
    currentView = viewName;
    StopAllFunctions();
    CameraView* view = FindView(viewName);
    if (!view) return;
    if (!cameraRotate) {
        Log::Error("CameraManager: no orbit camera to move to \"" + viewName + "\"");
        return;
    }

    TakeSpeedsAndAngles(*view);
    cameraRotate->distance = view->cameraPosition.z;
    cameraRotate->cameraState = CameraRotates::Locked;
    StartFieldOfView(view->fieldOfView, view->fieldOfViewAnimSpeed);
    StartLookAt(dynamicLookAtPosition, view->lookAtPositionAnimSpeed);

    move_ = StartRoutine(
        FinishMove(viewName, view->keepCameraLockAfterSetPostion, view->setDefaultSettingAfterSetPosition));
}

Routine CameraManager::FinishMove(std::string viewName, bool keepLock, bool setDefaults) {
    if (IsRunning(lookAtAnimation_) || IsRunning(fieldOfViewAnimation_))
        co_await WaitUntil{
            [this] { return !IsRunning(lookAtAnimation_) && !IsRunning(fieldOfViewAnimation_); }};
    if (!cameraRotate) co_return;
    if (setDefaults) {
        cameraRotate->maxZoomDampening = defaultZoomDamping;
        cameraRotate->minDistance = defaultMinDistance;
    }
    // A later request owns the camera; leave its state alone.
    if (currentView == viewName && !keepLock) StartRoutine(FreeWhenSettled(viewName));
}

Routine CameraManager::FreeWhenSettled(std::string viewName) {
    // Freed before the angles and distance caught up (a pivot already in place ends its move at
    // once), the camera would stay wherever the last screen had turned and zoomed it.
    for (int frame = 0; frame < 300 && cameraRotate && currentView == viewName &&
                        (!cameraRotate->isCameraRotateSetted() ||
                         std::fabs(cameraRotate->currentDistance - cameraRotate->desiredDistance) > 0.01f);
         ++frame)
        co_await NextFrame{};
    if (cameraRotate && currentView == viewName) cameraRotate->cameraState = CameraRotates::Free;
}

void CameraManager::SetCameraPositionImmidiate(const std::string& viewName, Vector3 dynamicLookAtPosition,
                                               bool setDefaultPos) {
    if (setDefaultPos) StoreMainMenu();
    hubHeld_ = false;
    currentView = viewName;
    StopAllFunctions();
    CameraView* view = FindView(viewName);
    if (!view) return;
    if (!cameraRotate) {
        Log::Error("CameraManager: no orbit camera to move to \"" + viewName + "\"");
        return;
    }
    cameraRotate->x = view->cameraPosition.x;
    cameraRotate->y = view->cameraPosition.y;
    cameraRotate->distance = view->cameraPosition.z;
    if (lookAtObject) lookAtObject->transform().setPosition(dynamicLookAtPosition);
    cameraRotate->cameraState = CameraRotates::Locked;
}

void CameraManager::SetIntriorCameraPosition(const std::string& viewName, Vector3 windowLookAtPosition,
                                             Vector3 lookAtPosition) {
    StoreMainMenu();
    hubHeld_ = false;
    currentView = viewName;
    StopAllFunctions();
    if (!cameraRotate) {
        Log::Error("CameraManager: no orbit camera to move into the car");
        return;
    }
    move_ = StartRoutine(IntriorMove(viewName, windowLookAtPosition, lookAtPosition));
}

Routine CameraManager::IntriorMove(std::string viewName, Vector3 windowLookAtPosition,
                                   Vector3 lookAtPosition) {
    // Through the window: turn to it, then close in until the camera is at the glass.
    if (const CameraView* before = FindView("CustomizeBeforeIntrior")) {
        // Copied so that nothing after the wait has to read through the pointer into cameraViews.
        const Vector3 speeds = before->cameraPositionAnimSpeed;
        cameraRotate->isIntriorSetted = false;
        TakeSpeedsAndAngles(*before);
        cameraRotate->cameraState = CameraRotates::Intrior;
        StartLookAt(windowLookAtPosition, before->lookAtPositionAnimSpeed);
        co_await WaitSeconds{0.15f};
        if (!cameraRotate) co_return;
        // A minimum of 0 lets the camera pass the 0.1 that the loop below waits for. This routine
        // does not put the old minimum back; it stays in tempMinDistance.
        cameraRotate->tempMinDistance = cameraRotate->minDistance;
        cameraRotate->minDistance = 0;
        cameraRotate->maxZoomDampening = speeds.y;
        cameraRotate->distance = -1;  // below any limit: the camera closes to the minimum
        while (cameraRotate && cameraRotate->currentDistance > 0.1f) co_await NextFrame{};
        if (!cameraRotate) co_return;
    }

    // Inside: the interior view's angles and distance, the pivot to the seat.
    const CameraView* view = FindView(viewName);
    if (!view) co_return;
    TakeSpeedsAndAngles(*view);
    cameraRotate->distance = view->cameraPosition.z;
    StartLookAt(lookAtPosition, view->lookAtPositionAnimSpeed);
    StartFieldOfView(view->fieldOfView, view->fieldOfViewAnimSpeed);

    // The 0.1 here is looser than the 0.02 at which AnimateLookAt stops, so isIntriorSetted can
    // turn true shortly before the pivot settles.
    while (lookAtObject && Vector3::Distance(lookAtObject->transform().position(), lookAtPosition) >= 0.1f)
        co_await NextFrame{};
    if (!cameraRotate) co_return;
    cameraRotate->isIntriorSetted = true;

    while (cameraRotate && !cameraRotate->isCameraRotateSetted()) co_await NextFrame{};
    if (cameraRotate) cameraRotate->maxZoomDampening = defaultZoomDamping;
}

void CameraManager::StartFieldOfView(float target, Vector3 speed) {
    // Two routines writing the same field would pull against each other. Clearing the handle also
    // keeps FinishMove from waiting when there is no camera to animate.
    StopRoutine(fieldOfViewAnimation_);
    fieldOfViewAnimation_ = {};
    if (!camera) {
        Log::Warning("CameraManager: no camera for the field of view");
        return;
    }
    fieldOfViewAnimation_ = StartRoutine(AnimateFieldOfView(target, speed));
}

void CameraManager::StartLookAt(Vector3 target, Vector3 speed) {
    StopRoutine(lookAtAnimation_);
    lookAtAnimation_ = {};
    if (!lookAtObject) {
        Log::Warning("CameraManager: no pivot object to move");
        return;
    }
    lookAtAnimation_ = StartRoutine(AnimateLookAt(target, speed));
}

Routine CameraManager::AnimateFieldOfView(float target, Vector3 speed) {
    if (CannotMove(speed)) Log::Warning("CameraManager: a view's field of view has no speed; it jumps");
    // s is the share of the remaining way covered per frame; it starts at speed.x and nears
    // speed.y by the fraction speed.z. With {0, 0.1, 0.5} it is 0.05, then 0.075: from 60 towards
    // 40 that gives 59, then about 57.6.
    float s = speed.x;
    while (camera && !CannotMove(speed) && std::fabs(camera->fieldOfView - target) > 0.2f) {
        s = Lerp(s, speed.y, speed.z);
        camera->fieldOfView = Lerp(camera->fieldOfView, target, s);
        co_await NextFrame{};
    }
    // Land on the view itself, so a stored "MainMenu" does not creep by the stop margin.
    if (camera) camera->fieldOfView = target;
}

Routine CameraManager::AnimateLookAt(Vector3 target, Vector3 speed) {
    if (CannotMove(speed)) Log::Warning("CameraManager: a view's pivot has no speed; it jumps");
    float s = speed.x;
    // The pivot rides on the garage centre, which may still be gliding: aim where the target
    // will be once the centre has arrived, so the pivot does not overshoot by the glide left
    // when the move ends (which moved the overview after every panel).
    auto goal = [this, target] {
        Transform* parent = lookAtObject ? lookAtObject->transform().parent() : nullptr;
        const CenterGarage* glide = parent ? parent->gameObject().get<CenterGarage>() : nullptr;
        return glide ? target + (parent->position() - glide->CenterPos) : target;
    };
    while (lookAtObject && !CannotMove(speed) &&
           Vector3::Distance(lookAtObject->transform().position(), goal()) > 0.02f) {
        s = Lerp(s, speed.y, speed.z);
        Vector3 p = lookAtObject->transform().position();
        lookAtObject->transform().setPosition(p + (goal() - p) * Clamp01(s));
        co_await NextFrame{};
    }
    if (lookAtObject) lookAtObject->transform().setPosition(goal());
}

}  // namespace kavrel
