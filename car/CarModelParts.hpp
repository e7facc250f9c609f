#pragma once
// Markers and small helpers that live on the car models. The markers let the dressers find a
// part group wherever the model keeps it; their children are the group's variants, child 0
// the stock one.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Material;
class Prefab;
class Renderer;
using MaterialPtr = std::shared_ptr<Material>;

// Steering-wheel cover holder under "DashboardHigh"; its children are the covers.
class SteeringCover : public Component {};

// Body-kit groups, found anywhere in the car. All five or none.
class FBumper : public Component {};
class RBumper : public Component {};
class Skirt : public Component {};
class Hood : public Component {};
class Wing : public Component {};

// A body-coloured part: keeps its own material a copy of the body paint ("Body_0" of the car
// whose root it is under), at once and every 0.05 s, so paint and wrap reach it too.
class RCMaterials : public Component {
  public:
    void Start() override;
    void CopyNow();
    MaterialPtr ownMaterial, bodyMaterial;
};

// Picks its renderer's paint shader by id: 0..3 the opaque/transparent car paints.
class MaterialFixShader : public Component {
  public:
    int shaderId = 0;
    void Awake() override;
    static const char* ShaderName(int shaderId);  // null for an unknown id
};

// Puts the fire shader on every particle renderer at or under it.
class EffectsShaderFix : public Component {
  public:
    void Awake() override;
};

// Scrolls its material's main texture sideways (moving lights, screens).
class ScrollMaterials : public Component {
  public:
    float scrollSpeed = 0.5f;
    void Start() override;
    void Update() override;

  private:
    Ref<Renderer> renderer_;
};

// A visual spring stretched to its target point.
class SuspentionCars : public Component {
  public:
    Ref<GameObject> targetPoint;
    void Update() override;
};

// Scene utility: places a copy of `replaceWith` on each of `allModels`; the originals stay.
class CarReplacer : public Component {
  public:
    std::vector<Ref<GameObject>> allModels;
    std::shared_ptr<Prefab> replaceWith;
    void Start() override;
};

}  // namespace kavrel
