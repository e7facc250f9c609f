#include "platform/Vehicle.hpp"

namespace kavrel {

void CarController::WheelAlign(int wheel) {
    if (wheel < 0 || wheel > 3) return;
    WheelCollider* col = wheelColliders[wheel].get();
    GameObject* model = wheelModels[wheel].get();
    if (!col || !model) return;
    Vector3 pos;
    Quaternion rot;
    col->GetWorldPose(pos, rot);
    // Lean about the wheel's forward axis, the top going outwards for positive camber: on the
    // left side that is towards -x, on the right towards +x.
    bool left = wheel == FrontLeft || wheel == RearLeft;
    Quaternion lean = Quaternion::Euler(0, 0, left ? col->camber : -col->camber);
    Quaternion base = col->transform().rotation() * Quaternion::Euler(0, col->steerAngle, 0);
    rot = base * lean * Quaternion::Euler(col->rotationAngle, 0, 0);
    model->transform().setPosition(pos);
    model->transform().setRotation(rot);
}

void CarController::AlignWheels() {
    for (int w = 0; w < 4; ++w) WheelAlign(w);
}

}  // namespace kavrel
