#include "garage/CameraRotates.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

Ref<CameraRotates> CameraRotates::instance;

namespace {

// Unsigned angle in degrees between two directions.
float AngleBetween(Vector3 a, Vector3 b) {
    float m = a.magnitude() * b.magnitude();
    if (m < 1e-6f) return 0;
    return std::acos(Clamp(Vector3::Dot(a, b) / m, -1.0f, 1.0f)) * kRad2Deg;
}

std::string Format(Vector3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace

void CameraRotates::Awake() {
    instance = *this;
}

void CameraRotates::OnDestroy() {
    // A newer camera may have taken the slot in its own Awake, so only the present holder empties
    // it.
    if (instance == this) instance.reset();
}

void CameraRotates::Start() {
    Init();
}
void CameraRotates::OnEnable() {
    Init();
}

void CameraRotates::Init() {
    if (!targetObject) {
        // Without a pivot the camera circles a point straight ahead of it.
        if (Scene* scene = object().root().scene()) {
            GameObject& pivot = scene->add("Cam Target");
            // Placed so that Init's orbit starts where the camera already is: from the origin
            // facing +z with averageDistance 5, the pivot lands at (0, 0, 5).
            pivot.transform().setPosition(transform().position() + transform().forward() * averageDistance);
            targetObject = pivot;
        } else {
            Log::Warning("CameraRotates: no scene to make \"Cam Target\" in (" + object().path() + ")");
        }
    }
    currentDistance = desiredDistance = averageDistance;
    if (!targetObject) return;
    position = orbitPosition(transform().rotation());
    transform().setPosition(position);
}

// Callers must check targetObject first. The offset is not turned by the rotation and is
// subtracted, so a positive y lowers the camera.
Vector3 CameraRotates::orbitPosition(Quaternion rotation) const {
    return targetObject->transform().position() -
           (rotation * Vector3::forward() * currentDistance + targetOffset);
}

void CameraRotates::LateUpdate() {
    if (!targetObject) return;  // the pivot went with its scene object; nothing to circle

    if (cameraState != Intrior) direction = 1;
    const float dt = Time::deltaTime();
    if (cameraState == Intrior) {
        zoomDampening = Lerp(zoomDampening, maxZoomDampening, lerpSpeed * dt);
        if (!isIntriorSetted) {
            yDeg = Lerp(yDeg, y, zoomDampening);
            xDeg = Lerp(xDeg, x, zoomDampening);
            desiredDistance = Lerp(desiredDistance, distance, zoomDampening);
        }
    } else if (cameraState == Locked) {
        zoomDampening = Lerp(zoomDampening, maxZoomDampening, lerpSpeed * dt);
        const float chase = zoomDampening * 10;
        yDeg = Lerp(yDeg, y, chase);
        xDeg = Lerp(xDeg, x, chase);
        desiredDistance = Lerp(desiredDistance, distance, chase);
    }
    yDeg = ClampAngle(yDeg, yMinLimit, yMaxLimit);

    // The per-frame factors are deliberately not scaled by frame time: the garage camera keeps
    // easing while the game is paused.
    const Quaternion wanted = Quaternion::Euler(yDeg, xDeg, 0);
    // With zoomDampening at 5 the factor is 0.2, a fifth of the remaining turn each frame.
    const Quaternion rotation = Quaternion::Slerp(transform().rotation(), wanted, zoomDampening * 0.04f);
    transform().setRotation(rotation);

    // Limits apply after the chase, so a target distance well outside them is never reached and
    // isCameraRotateSetted stays false.
    desiredDistance = Clamp(desiredDistance, minDistance, maxDistance);
    currentDistance = Lerp(currentDistance, desiredDistance, zoomDampening * 0.02f);

    position = orbitPosition(rotation);
    transform().setPosition(position);
}

float CameraRotates::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    if (cameraState == Intrior) {
        if (angle >= max) direction = -1;
        if (angle <= min) direction = 1;
    }
    return Clamp(angle, min, max);
}

void CameraRotates::OnDrag(const PointerEventData& pointer) {
    // Yaw has no limit. In the Locked state the next LateUpdate pulls a drag back towards x and y.
    xDeg += pointer.delta.x * xSpeed * 0.02f;
    // A flick past a whole turn in one frame must still stop at the limit, not wrap around
    // into the allowed range.
    const float pitch = Clamp(yDeg - pointer.delta.y * ySpeed * 0.02f, -360.0f, 360.0f);
    // A raw pitch of -400 would wrap to -40, inside -80..80; held at -360 it does not wrap and
    // ends at -80.
    yDeg = ClampAngle(pitch, yMinLimit, yMaxLimit);
}

void CameraRotates::Zoom(float notches) {
    // A fixed shot keeps its distance, as it keeps its angles.
    if (cameraState != Free || notches == 0) return;
    desiredDistance = Clamp(desiredDistance * std::pow(0.9f, notches), minDistance, maxDistance);
}

void CameraRotates::SetCameraPosition(Quaternion rotation) {
    if (!targetObject) {
        Log::Warning("CameraRotates: no pivot to place the camera around");
        return;
    }
    position = orbitPosition(rotation);
    transform().setRotation(rotation);
    transform().setPosition(position);
    Log::Info("Position: " + Format(position));
    xDeg = AngleBetween(Vector3::right(), transform().right());
    yDeg = AngleBetween(Vector3::up(), transform().up());
}

// Compares the chased values, not the transform or currentDistance, so it can be true while the
// camera is still easing.
bool CameraRotates::isCameraRotateSetted() const {
    return std::fabs(yDeg - y) < 0.01f && std::fabs(xDeg - x) < 0.01f &&
           std::fabs(desiredDistance - distance) < 0.01f;
}

void CameraRotates::SetMainMenuScript(bool on) {
    mainMenuScript = on;
}

}  // namespace kavrel
