#pragma once
// A full-screen image behind the garage's widgets that turns finger (or mouse) drags into
// turns of the orbit camera of its root. Drags that start on a widget above it are not its.
#include "garage/CameraRotates.hpp"
#include "platform/core/Object.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

class TouchDrag : public Component {
  public:
    Ref<CameraRotates> cameraRotates;  // the orbit camera of this root when empty

    void Update() override;
    void OnDisable() override;

    // The drag events a pointer produces on this surface; Update calls them from Input,
    // tests and tools may call them directly.
    void OnBeginDrag(const PointerEventData& pointer);
    void OnDrag(const PointerEventData& pointer);
    void OnEndDrag(const PointerEventData& pointer);

    bool dragging() const { return dragging_; }

  private:
    CameraRotates* target();
    // The press at that screen point lands on this surface rather than a widget above it.
    bool Catches(Vector2 screenPoint) const;

    bool dragging_ = false;
    int pointerId_ = -1;  // finger id, or -2 for the mouse
    Vector2 pressPosition_;
    Vector2 lastMouse_;
};

}  // namespace kavrel
