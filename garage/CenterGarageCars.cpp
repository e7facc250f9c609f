#include "garage/CenterGarageCars.hpp"

#include "garage/SharedData.hpp"
#include "kits/vehicle/Vehicle.hpp"

namespace kavrel {

namespace {

// Child `path[0]` of `from`, then its child `path[1]`, ...; null where the model lacks one.
GameObject* ChildAt(GameObject* from, std::initializer_list<size_t> path) {
    for (size_t i : path) from = from ? from->childAt(i) : nullptr;
    return from;
}

}  // namespace

bool CenterGarageCars::CarCenter(GameObject& car, Vector3& center) {
    auto* controller = car.get<CarController>();
    GameObject* chassis = controller ? controller->chassis.get() : nullptr;
    if (!chassis) return false;
    // The main body mesh and the second body mesh of the model under the chassis.
    GameObject* parts[] = {ChildAt(chassis, {0, 0, 1, 0}), ChildAt(chassis, {0, 0, 0})};
    bool any = false;
    Bounds box;
    for (GameObject* part : parts) {
        Renderer* r = part ? part->get<Renderer>() : nullptr;
        if (!r) continue;
        if (any)
            box.Encapsulate(r->bounds());
        else
            box = r->bounds();
        any = true;
    }
    if (any) center = box.center;
    return any;
}

void CenterGarageCars::Update() {
    SharedData* data = shared ? shared.get() : SharedData::instance.get();
    if (!data || !data->CurrentCar) return;
    Vector3 center;
    if (CarCenter(*data->CurrentCar, center)) transform().setPosition(center);
}

}  // namespace kavrel
