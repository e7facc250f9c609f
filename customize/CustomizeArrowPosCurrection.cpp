#include "customize/CustomizeArrowPosCurrection.hpp"

#include <cmath>

#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

GameObject* FindTagged(GameObject& o, std::string_view tag) {
    if (o.CompareTag(tag)) return &o;
    for (size_t i = 0; i < o.childCount(); ++i)
        if (GameObject* hit = FindTagged(o.child(i), tag)) return hit;
    return nullptr;
}

GameObject* FindArrowPos() {
    Scene* scene = SceneManager::GetActiveScene();
    if (!scene) return nullptr;
    for (auto& root : scene->roots())
        if (GameObject* hit = FindTagged(*root, "CustomizeArrowPos")) return hit;
    return nullptr;
}

}  // namespace

const char* CustomizeArrowPosCurrection::TypeName(ArrowType t) {
    static const char* kNames[] = {"Rim",        "Spoiler", "Decal",   "Color", "Plate",
                                   "Suspention", "Window",  "Intrior", "Lining"};
    return kNames[static_cast<int>(t)];
}

bool CustomizeArrowPosCurrection::ToScreen(const Camera& cam, Vector3 world, Vector2& screen) {
    const Transform& t = cam.transform();
    // The inverse rotation turns the offset into camera space, where z is depth and x and y are
    // divided by it. A point straight ahead has x = y = 0 and lands at half the screen size on
    // both axes.
    Vector3 local = t.rotation().inverse() * (world - t.position());
    if (local.z <= 1e-4f) return false;
    const Vector2 size = Input::screenSize();
    const float tanHalf = std::tan(cam.fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float aspect = size.y > 0 ? size.x / size.y : 1;
    screen.x = (local.x / (local.z * tanHalf * aspect) * 0.5f + 0.5f) * size.x;
    screen.y = (local.y / (local.z * tanHalf) * 0.5f + 0.5f) * size.y;
    return true;
}

void CustomizeArrowPosCurrection::Start() {
    if (auto* rt = getComponent<RectTransform>()) defaultSize = rt->sizeDelta;
}

void CustomizeArrowPosCurrection::Update() {
    if (!target) {
        GameObject* pos = FindArrowPos();
        GameObject* point = pos ? pos->findChild(TypeName(arrowType)) : nullptr;
        // The lookup simply runs again next frame, so a car that appears late still gets its
        // arrow.
        if (!point) return;
        target = point;
    }
    if (!camera_) camera_ = Camera::main();
    if (!canvas_)
        for (GameObject* o = object().parent(); o && !canvas_; o = o->parent())
            if (auto* c = o->get<Canvas>()) canvas_ = c;
    auto* rt = getComponent<RectTransform>();
    Vector2 screen;
    if (!rt || !camera_ || !ToScreen(*camera_, target->transform().position(), screen)) return;

    // Screen pixels in the canvas's own units.
    float scale = canvas_ ? canvas_->ScaleFor(Input::screenSize()) : 1;
    if (scale > 0) screen = {screen.x / scale, screen.y / scale};

    // Follow the point; near the bottom edge the arrow is only as tall as the room left.
    rt->anchoredPosition = screen;
    const float h = screen.y;
    float height = rt->sizeDelta.y;
    if ((h > 0 && h < height) || (height < h && h <= defaultSize.y)) height = h;
    rt->sizeDelta = {defaultSize.x, height};
    // The floor is three quarters of the default: with a default height of 100, a point 90 units
    // up gives 90, while one 60 units up gives 75.
    if (rt->sizeDelta.y < 0.75f * defaultSize.y) rt->sizeDelta = {defaultSize.x, 0.75f * defaultSize.y};

    // Hidden while the point faces away from the camera.
    Vector3 a = target->transform().forward(), b = camera_->transform().forward() * -1.0f;
    float cosine = Vector3::Dot(a, b) / std::max(1e-6f, a.magnitude() * b.magnitude());
    bool show = cosine <= 0;  // 90 degrees or more apart
    // The first pass fires whatever the initial value of facing; later a trigger goes out only on
    // a change.
    if (!triggered_ || show != facing) {
        triggered_ = true;
        facing = show;
        if (auto* anim = getComponent<Animator>()) anim->SetTrigger(show ? "show" : "hide");
    }
}

}  // namespace kavrel
