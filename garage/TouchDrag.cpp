#include "garage/TouchDrag.hpp"

#include <algorithm>

#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

constexpr int kMouse = -2;

bool IsSelfOrBelow(const GameObject& candidate, const GameObject& self) {
    for (const GameObject* o = &candidate; o; o = o->parent())
        if (o == &self) return true;
    return false;
}

}  // namespace

CameraRotates* TouchDrag::target() {
    if (cameraRotates) return cameraRotates.get();
    GameObject& root = object().root();
    if (auto* r = root.get<CameraRotates>()) return r;
    return root.getInChildren<CameraRotates>(true);
}

bool TouchDrag::Catches(Vector2 screenPoint) const {
    // Without a widget of its own the surface is the whole screen.
    if (!getComponent<Graphic>() || !object().getInParent<Canvas>()) return true;
    const Vector2 screen = Input::screenSize();
    auto canvases = Canvas::All();
    // Goes from the last canvas to the first, and the first graphic hit decides: this object or a
    // child of it accepts the press, any other widget refuses it.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* c = *it;
        if (c->renderMode == Canvas::RenderMode::WorldSpace) continue;
        // Overlay canvases span their reference resolution over the whole screen.
        Vector2 p{screenPoint.x / screen.x * c->referenceResolution.x,
                  screenPoint.y / screen.y * c->referenceResolution.y};
        if (Graphic* g = c->Raycast(p)) return IsSelfOrBelow(g->object(), object());
    }
    return false;
}

void TouchDrag::Update() {
    // The wheel over the surface zooms, as a drag over it turns.
    if (const Vector2 wheel = Input::mouseScrollDelta(); wheel.y != 0 && Catches(Input::mousePosition()))
        if (CameraRotates* r = target()) r->Zoom(wheel.y);

    // Follow the drag in progress.
    if (dragging_) {
        PointerEventData e{pointerId_, {}, {}, pressPosition_};
        if (pointerId_ == kMouse) {
            e.position = Input::mousePosition();
            e.delta = Input::mouseDelta();
            if (e.delta.x != 0 || e.delta.y != 0) OnDrag(e);
            if (!Input::GetMouseButton(0)) OnEndDrag(e);
        } else {
            auto& touches = Input::touches();
            auto t = std::find_if(touches.begin(), touches.end(),
                                  [&](const Touch& each) { return each.fingerId == pointerId_; });
            if (t == touches.end()) {
                OnEndDrag(e);
            } else {
                e.position = t->position;
                e.delta = t->deltaPosition;
                if (t->phase == TouchPhase::Began) {
                    pressPosition_ = e.pressPosition =
                        t->position;  // the finger was lifted and put down again
                } else if (e.delta.x != 0 || e.delta.y != 0) {
                    OnDrag(e);
                }
                if (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) OnEndDrag(e);
            }
        }
        return;
    }

    // A new press on this surface starts a drag; one finger turns the camera.
    for (const Touch& t : Input::touches()) {
        if (t.phase != TouchPhase::Began || !Catches(t.position)) continue;
        OnBeginDrag({t.fingerId, t.position, {}, t.position});
        return;
    }
    if (Input::touchCount() == 0 && Input::GetMouseButtonDown(0) && Catches(Input::mousePosition())) {
        Vector2 p = Input::mousePosition();
        OnBeginDrag({kMouse, p, {}, p});
    }
}

void TouchDrag::OnDisable() {
    // Update no longer runs on a disabled component, so an open drag is closed here; otherwise
    // touchEnabled would stay on.
    if (dragging_) OnEndDrag({pointerId_, {}, {}, pressPosition_});
}

void TouchDrag::OnBeginDrag(const PointerEventData& pointer) {
    dragging_ = true;
    pointerId_ = pointer.pointerId;
    pressPosition_ = pointer.pressPosition;
    if (CameraRotates* r = target()) r->touchEnabled = true;
}

void TouchDrag::OnDrag(const PointerEventData& pointer) {
    CameraRotates* r = target();
    if (!r) return;
    r->touchEnabled = true;
    r->OnDrag(pointer);
}

void TouchDrag::OnEndDrag(const PointerEventData&) {
    dragging_ = false;
    pointerId_ = -1;
    if (CameraRotates* r = target()) r->touchEnabled = false;
}

}  // namespace kavrel
