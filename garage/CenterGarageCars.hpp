#pragma once
// Keeps its object ("CustomCenter") at the centre of the shown car's body, so the
// customisation camera circles the car whatever its size.
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class SharedData;

class CenterGarageCars : public Component {
  public:
    Ref<SharedData> shared;  // the shown car is its CurrentCar; found on the scene when empty

    void Update() override;

    // Centre of the box around the car's main and second body meshes; false when the model
    // lacks both.
    static bool CarCenter(GameObject& car, Vector3& center);
};

}  // namespace kavrel
