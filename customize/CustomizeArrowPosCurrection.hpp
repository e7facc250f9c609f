#pragma once
// One screen arrow of the customisation overview: it follows a point of the shown car (the
// child named like its type under the car's object tagged "CustomizeArrowPos"), shrinks near
// the bottom of the screen, and hides while the point faces away from the camera.
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Camera;
class Canvas;

class CustomizeArrowPosCurrection : public Component {
  public:
    enum ArrowType { Rim, Spoiler, Decal, Color, Plate, Suspention, Window, Intrior, Lining };

    ArrowType arrowType = Rim;
    Vector2 defaultSize{0, 0};
    Ref<GameObject> target;  // the followed point; looked up again while missing
    bool facing = true;      // the last trigger fired: true "show", false "hide"

    void Start() override;
    void Update() override;

    static const char* TypeName(ArrowType t);
    // Screen pixels of a world point for the main camera; false when it lies behind the camera.
    static bool ToScreen(const Camera& cam, Vector3 world, Vector2& screen);

  private:
    bool triggered_ = false;
    // Looked up once, not every frame: the camera and canvas outlive the arrow.
    Ref<Camera> camera_;
    Ref<Canvas> canvas_;
};

}  // namespace kavrel
