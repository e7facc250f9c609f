#include "garage/CarGarageCanvas.hpp"

#include "garage/CameraRotates.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

void CarGarageCanvas::OnEnable() {
    Update();
}

void CarGarageCanvas::Update() {
    GameObject* cam = cameraObject.get();
    if (!cam && CameraRotates::instance) cam = &CameraRotates::instance->gameObject();
    if (!cam)
        if (Camera* main = Camera::main()) cam = &main->gameObject();
    if (!cam) return;
    // The camera's ground position at our own height: turn about the vertical only.
    Vector3 c = cam->transform().position();
    Vector3 point{c.x, transform().position().y, c.z};
    if ((point - transform().position()).sqrMagnitude() < 1e-8f) return;  // camera straight above
    transform().LookAt(point);
}

}  // namespace kavrel
