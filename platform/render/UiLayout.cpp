#include "platform/render/UiLayout.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/core/Time.hpp"
#include "platform/render/DrawListBuilder.hpp"
#include "platform/render/Render.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/TextEditing.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// The same placement RectTransform::canvasRect uses, from a parent rectangle given here, so the
// root can span the screen instead of the reference resolution.
Rect Place(const RectTransform& rt, Rect p, Vector2 anchorMin, Vector2 anchorMax) {
    float ax0 = p.x + p.width * anchorMin.x, ay0 = p.y + p.height * anchorMin.y;
    float ax1 = p.x + p.width * anchorMax.x, ay1 = p.y + p.height * anchorMax.y;
    // sizeDelta adds to the span between the anchors, so with equal anchors it is the size itself.
    // With a parent 800 wide, anchors 0 and 1, sizeDelta.x -40, a centred pivot and no offset, the
    // width is 760 and the left edge lies at 400 - 380 = 20.
    float w = (ax1 - ax0) + rt.sizeDelta.x, h = (ay1 - ay0) + rt.sizeDelta.y;
    float px = ax0 + (ax1 - ax0) * rt.pivot.x + rt.anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * rt.pivot.y + rt.anchoredPosition.y;
    return {px - w * rt.pivot.x, py - h * rt.pivot.y, w, h};
}

// An object counts as below itself, and a null object is below nothing.
bool IsBelow(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

Color Mul(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// How far a slider's value reaches along its fill rectangle.
void SliderAnchors(const Slider& s, Vector2& mn, Vector2& mx, bool handle) {
    // At a value of 0.3 a forward fill spans 0..0.3 and a reversed one 0.7..1. The handle sits at
    // 0.3 or 0.7.
    const float t = s.normalizedValue();
    const bool vertical =
        s.direction == Slider::Direction::BottomToTop || s.direction == Slider::Direction::TopToBottom;
    const bool reversed =
        s.direction == Slider::Direction::RightToLeft || s.direction == Slider::Direction::TopToBottom;
    // Only the anchors along the slider's axis are rewritten; those across it keep what the caller
    // passed in.
    float& lo = vertical ? mn.y : mn.x;
    float& hi = vertical ? mx.y : mx.x;
    // Both anchors coincide, so Place takes the handle's length along the axis from its sizeDelta
    // alone.
    if (handle)
        lo = hi = reversed ? 1 - t : t;
    else if (reversed) {
        lo = 1 - t;
        hi = 1;
    } else {
        lo = 0;
        hi = t;
    }
}

// Whether a camera can cast a touch: enabled, on an active object.
bool Usable(const Camera* cam) {
    return cam && cam->enabled() && !cam->destroyed() && cam->object().activeInHierarchy();
}

// The camera a world canvas is touched through: its own, else the main one, else the one drawn
// last (on top).
const Camera* EventCamera(const Registries& registries, const Canvas& c) {
    // A camera set on the canvas but disabled or inactive does not block touches; the search below
    // takes over.
    if (const Camera* own = c.worldCamera.get(); Usable(own)) return own;
    const Camera* best = nullptr;
    for (const Camera* cam : registries.cameras) {
        if (!Usable(cam)) continue;
        bool tagged = cam->object().CompareTag("MainCamera");
        bool bestTagged = best && best->object().CompareTag("MainCamera");
        // The tag outranks depth: a tagged camera at depth 0 beats an untagged one at depth 5. At
        // equal tag and depth the one registered first stays.
        if (!best || (tagged && !bestTagged) || (tagged == bestTagged && cam->depth > best->depth))
            best = cam;
    }
    // Null when no camera is usable; BuildWorld then projects no rectangles and HitWorld passes
    // the canvas by.
    return best;
}

// The camera's viewport is a share of the screen; this gives it in pixels.
Rect ViewportOf(const Camera& cam, Vector2 screen) {
    return {cam.viewport.x * screen.x, cam.viewport.y * screen.y, cam.viewport.width * screen.x,
            cam.viewport.height * screen.y};
}

// The ray from the camera through a screen point, as the view draws it; false outside its viewport.
bool CameraRay(const Camera& cam, const Matrix3x4& m, Vector2 screen, Vector2 p, Vector3& o, Vector3& d) {
    Rect vp = ViewportOf(cam, screen);
    if (vp.width <= 0 || vp.height <= 0 || !vp.Contains(p)) return false;
    // Maps the viewport to -1..1 with 0 at its centre: in a viewport 800 wide starting at 0, x =
    // 600 gives 0.5.
    float nx = (p.x - vp.x) / vp.width * 2 - 1, ny = (p.y - vp.y) / vp.height * 2 - 1;
    float aspect = vp.width / vp.height;
    // The axes are normalized so that a scale on the camera's object does not bend the ray.
    Vector3 x = m.c0.normalized(), y = m.c1.normalized(), z = m.c2.normalized();
    if (cam.orthographic) {
        float h = cam.orthographicSize;
        // Orthographic rays are parallel: the point moves the origin and the direction stays the
        // view axis.
        o = m.t + x * (nx * h * aspect) + y * (ny * h);
        d = z;
    } else {
        // fieldOfView is the full vertical angle in degrees, so pi / 360 halves it and turns it
        // into radians; 90 degrees gives tan 45 = 1.
        float t = std::tan(cam.fieldOfView * kPi / 360.0f);
        o = m.t;
        // Left unnormalized on purpose of the depth: its part along z is exactly 1, so a distance
        // s along the ray is a depth that HitWorld can compare with the clip planes.
        d = z + x * (nx * t * aspect) + y * (ny * t);
    }
    return true;
}

// Where the ray o + s*d meets the canvas plane, in canvas units; s is the depth along the view.
bool OnPlane(const Matrix3x4& w, Vector3 o, Vector3 d, Vector2& at, float& s) {
    // Solves at.x * c0 + at.y * c1 - s * d = o - t by Cramer's rule; the three quotients share the
    // determinant. A plane behind the camera gives a negative s, which the caller has to reject.
    Vector3 nd = d * -1.0f, r = o - w.t;
    Vector3 c1xnd = Vector3::Cross(w.c1, nd);
    float det = Vector3::Dot(w.c0, c1xnd);
    // The determinant shrinks with the canvas's scale: at 0.001 a unit, seen head-on, it is about
    // 1e-6, so the limit has to be far smaller than that.
    if (std::fabs(det) < 1e-12f) return false;  // seen edge-on
    at = {Vector3::Dot(r, c1xnd) / det, Vector3::Dot(w.c0, Vector3::Cross(r, nd)) / det};
    s = Vector3::Dot(w.c0, Vector3::Cross(w.c1, r)) / det;
    return true;
}

// Screen pixels of a world point; false when it is not in front of the camera.
bool ToScreen(const Camera& cam, const Matrix3x4& m, Vector2 screen, Vector3 w, Vector2& out) {
    Rect vp = ViewportOf(cam, screen);
    if (vp.width <= 0 || vp.height <= 0) return false;
    float n = std::max(cam.nearClipPlane, 1e-3f), f = std::max(cam.farClipPlane, n + 1e-3f);
    if (Vector3::Dot(w - m.t, m.c2.normalized()) < n) return false;
    float aspect = vp.width / vp.height;
    Matrix4 proj = cam.orthographic
                       ? Matrix4::Orthographic(-cam.orthographicSize * aspect, cam.orthographicSize * aspect,
                                               -cam.orthographicSize, cam.orthographicSize, n, f)
                       : Perspective(cam.fieldOfView, aspect, n, f);
    Vector3 ndc = ProjectPoint(proj * InverseRigid(m), w);
    out = {vp.x + (ndc.x * 0.5f + 0.5f) * vp.width, vp.y + (ndc.y * 0.5f + 0.5f) * vp.height};
    return true;
}

}  // namespace

// A panel with an animator slides away when closed: by its "Open" parameter, else by the
// state it plays ("...Close" closes), and one never opened stays away.
bool IsOpen(const Animator& a) {
    if (a.HasParameter("Open")) return a.GetBool("Open");
    const std::string& state = a.currentState();
    // Any state name without "Close" in it counts as open, whatever else it says; the match is
    // case-sensitive.
    if (!state.empty()) return state.find("Close") == std::string::npos;
    return false;
}

namespace {

// How long a panel takes to slide and fade in or out.
constexpr double kPanelSeconds = 0.25;
// As a share of its height, how far below its place a panel starts sliding in.
constexpr float kPanelSlide = 0.12f;

// The last state seen of one animator and when its motion began, which is all PanelShown needs to
// work out the progress anew at each call.
struct PanelMotion {
    Ref<Animator> who;  // tells a new animator at a reused address from the old one
    bool open = false;
    double changedAt = 0;
};

// Shared by every layout, so a motion carries on from one Build to the next.
std::unordered_map<const Animator*, PanelMotion>& Motions() {
    static std::unordered_map<const Animator*, PanelMotion> motions;
    return motions;
}

// How much of a panel is shown, 0 (away) to 1 (in place), on the frame clock, so every layout
// of one frame agrees and headless runs are repeatable. A panel first seen is where its
// animator says, without a motion.
float PanelShown(const Animator& a) {
    bool open = IsOpen(a);
    double now = Time::unscaledTime();
    auto& motions = Motions();
    auto it = motions.find(&a);
    // An entry whose reference no longer leads to this animator belonged to an earlier one at the
    // same address and is replaced like a missing one.
    if (it == motions.end() || it->second.who.get() != &a) {
        // Entries of animators that are gone are swept out only when the map has grown past 1024.
        // The sweep may invalidate the iterator, which this branch does not use again.
        if (motions.size() > 1024) std::erase_if(motions, [](const auto& m) { return !m.second.who.get(); });
        // Dating the change back by the full duration makes the motion count as finished.
        motions[&a] = {Ref<Animator>(const_cast<Animator*>(&a)), open, now - kPanelSeconds};
        return open ? 1.0f : 0.0f;
    }
    PanelMotion& m = it->second;
    if (m.open != open) {
        // Turned back halfway: it goes back from where it is.
        double done = std::clamp((now - m.changedAt) / kPanelSeconds, 0.0, 1.0);
        m.open = open;
        // Reversed 0.1 s into opening, done is 0.4 and the start is set 0.15 s back, so t becomes
        // 0.6. Closing then shows 1 - 0.648 = 0.352, just what opening showed at t = 0.4, so
        // nothing jumps.
        m.changedAt = now - (1 - done) * kPanelSeconds;
    }
    auto t = static_cast<float>(std::clamp((now - m.changedAt) / kPanelSeconds, 0.0, 1.0));
    // This curve is symmetric, eased(1 - t) = 1 - eased(t), which the turn-back above relies on.
    float eased = t * t * (3 - 2 * t);
    return open ? eased : 1 - eased;
}

}  // namespace

struct UiLayout::Walk {
    std::vector<UiElement>& elements;
    std::unordered_map<const GameObject*, Rect>& rects;
    // Pixels per canvas unit; 1 for world canvases, whose "pixels" are canvas units.
    float scale;
    Rect screenRect;
    std::vector<const Slider*> sliders;           // sliders above the object visited
    std::vector<const RectTransform*> viewports;  // viewports of scroll views above
    std::vector<std::pair<const Selectable*, size_t>> selectables;
    std::vector<std::pair<const InputField*, size_t>> fields;

    // What a parent hands down. It is passed by value, so a change reaches the object's
    // descendants but not its siblings.
    struct State {
        Rect rect;  // canvas units
        Rect clip;  // screen pixels
        float alpha = 1;
        bool blocks = true;
    };

    // Appends the object's own elements before its children's, so children are drawn over it and
    // are hit first.
    void Visit(const GameObject& o, State st) {
        // Skips the whole subtree and records no rectangle, so DrawnRect reports false for it.
        if (!o.activeInHierarchy() || o.destroyed()) return;
        float shown = 1;
        if (const Animator* a = o.get<Animator>(); a && a->enabled()) {
            // A closing panel no longer takes touches; an opening one does at once.
            bool open = IsOpen(*a);
            shown = PanelShown(*a);
            // An opening panel is at 0 in its first frame and must still be laid out, because it
            // already takes touches.
            if (shown <= 0 && !open) return;
            st.alpha *= shown;
            st.blocks = st.blocks && open;
        }
        const RectTransform* rt = nullptr;
        // The stacks are cut back to these lengths at the end, so siblings do not see this
        // object's sliders and viewports.
        size_t firstSlider = sliders.size(), firstViewport = viewports.size();
        // A pass of its own before any element is made: a group or slider then counts whatever its
        // place among the components.
        for (auto& c : o.components()) {
            Component* comp = c.get();
            if (comp->destroyed()) continue;
            if (auto* t = dynamic_cast<RectTransform*>(comp))
                rt = t;
            else if (auto* g = dynamic_cast<CanvasGroup*>(comp); g && g->enabled()) {
                // Starts afresh from full alpha, then multiplies in this group's own values below.
                if (g->ignoreParentGroups) {
                    st.alpha = 1;
                    st.blocks = true;
                }
                st.alpha *= Clamp01(g->alpha);
                st.blocks = st.blocks && g->blocksRaycasts;
            } else if (auto* s = dynamic_cast<Slider*>(comp); s && s->enabled())
                sliders.push_back(s);
            else if (auto* sr = dynamic_cast<ScrollRect*>(comp); sr && sr->enabled() && sr->viewport)
                viewports.push_back(sr->viewport.get());
        }
        if (rt) {
            Vector2 mn = rt->anchorMin, mx = rt->anchorMax;
            // The stack includes a slider on this very object, and a matching rectangle has its
            // anchors replaced by ones that follow the value.
            for (const Slider* s : sliders) {
                if (s->fillRect == rt) SliderAnchors(*s, mn, mx, false);
                if (s->handleRect == rt) SliderAnchors(*s, mn, mx, true);
            }
            st.rect = Place(*rt, st.rect, mn, mx);
            // A panel 500 units high that is a quarter shown sits 0.75 * 0.12 * 500 = 45 units
            // low. Its children are placed inside the shifted rectangle and so move along.
            st.rect.y -= (1 - shown) * kPanelSlide * st.rect.height;
        }
        // An object without a RectTransform keeps its parent's rectangle.
        Rect px{st.rect.x * scale, st.rect.y * scale, st.rect.width * scale, st.rect.height * scale};
        rects[&o] = px;
        // The clip narrows for the viewport object itself and for all below it; nested scroll
        // views intersect their clips.
        if (rt && std::find(viewports.begin(), viewports.end(), rt) != viewports.end())
            st.clip = Intersect(st.clip, px);

        for (auto& c : o.components()) {
            Component* comp = c.get();
            if (comp->destroyed() || !comp->enabled()) continue;
            if (auto* sel = dynamic_cast<Selectable*>(comp)) {
                selectables.emplace_back(sel, elements.size());
                if (auto* f = dynamic_cast<InputField*>(sel)) fields.emplace_back(f, elements.size());
            }
            auto* g = dynamic_cast<Graphic*>(comp);
            if (!g) continue;
            UiElement e;
            e.graphic = g;
            e.rect = px;
            e.clip = st.clip;
            e.color = g->color;
            e.color.a *= st.alpha;
            e.scale = scale;
            // A graphic needs both: its own raycastTarget and no ancestor or group that has
            // stopped touches.
            e.catchesTouches = g->raycastTarget && st.blocks;
            // Points at the component's own string without copying it; ApplyControls may point it
            // at an input field's text instead.
            if (auto* t = dynamic_cast<Text*>(g)) e.text = &t->text;
            if (auto* im = dynamic_cast<Image*>(g); im && im->type == Image::Type::Filled)
                e.fill = im->fillAmount();
            e.owner = &o;
            elements.push_back(e);
        }
        // After the object's graphics and before its children, so the children are drawn over the
        // track.
        PlainSlider(o, px, st);
        if (const ColorPicker* cp = o.get<ColorPicker>(); cp && cp->enabled()) {
            UiElement field;
            field.owner = &o;
            field.picker = cp;
            field.rect = px;
            field.clip = st.clip;
            // This element has no graphic for ApplyControls to tint, so a picker that cannot be
            // used is faded to half here.
            field.color = Color(1, 1, 1, st.alpha * (cp->IsInteractable() ? 1.0f : 0.5f));
            field.scale = scale;
            field.catchesTouches = st.blocks;
            elements.push_back(field);
        }
        for (size_t i = 0; i < o.childCount(); ++i)
            if (const GameObject* ch = o.childAt(i)) Visit(*ch, st);
        sliders.resize(firstSlider);
        viewports.resize(firstViewport);
    }

    // A slider given no pictures of its own (the loading bar) is drawn as a track and a fill.
    void PlainSlider(const GameObject& o, Rect px, const State& st) {
        const Slider* s = o.get<Slider>();
        if (!s || !s->enabled() || s->fillRect || s->handleRect || o.get<Graphic>()) return;
        UiElement track;
        track.owner = &o;
        track.rect = px;
        track.clip = st.clip;
        track.color = Color(1, 1, 1, 0.18f * st.alpha);
        track.scale = scale;
        track.catchesTouches = st.blocks;
        elements.push_back(track);
        UiElement fill = track;
        fill.catchesTouches = false;
        fill.color = Color(0.22f, 0.56f, 0.95f, st.alpha);
        Vector2 mn{0, 0}, mx{1, 1};
        SliderAnchors(*s, mn, mx, false);
        fill.rect = {px.x + px.width * mn.x, px.y + px.height * mn.y, px.width * (mx.x - mn.x),
                     px.height * (mx.y - mn.y)};
        elements.push_back(fill);
        // One the player drags has a knob at its value, a little thicker than its track; a bar
        // that only shows progress has none.
        if (!s->interactable) return;
        Vector2 hmn{0, 0}, hmx{1, 1};
        SliderAnchors(*s, hmn, hmx, true);
        const bool vertical =
            s->direction == Slider::Direction::BottomToTop || s->direction == Slider::Direction::TopToBottom;
        UiElement knob = fill;
        knob.color = Color(0.96f, 0.97f, 1, st.alpha);
        if (vertical) {
            float k = px.width * 1.4f, at = px.y + px.height * hmn.y;
            knob.rect = {px.x + (px.width - k) * 0.5f, at - k * 0.25f, k, k * 0.5f};
        } else {
            float k = px.height * 1.4f, at = px.x + px.width * hmn.x;
            knob.rect = {at - k * 0.25f, px.y + (px.height - k) * 0.5f, k * 0.5f, k};
        }
        elements.push_back(knob);
    }

    // States the tree alone does not say: a control's look, a toggle's mark, an input field's
    // text, placeholder and caret.
    void ApplyControls() {
        std::unordered_map<const Graphic*, size_t> byGraphic;
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].graphic) byGraphic[elements[i].graphic] = i;
        Selectable* held = UiPointer::Main().pressed();
        for (auto [sel, at] : selectables) {
            const bool usable = sel->IsInteractable();
            const bool chosen = sel->showsChosen && !sel->interactable;
            auto it = byGraphic.find(sel->targetGraphic.get());
            if (it != byGraphic.end()) {
                UiElement& e = elements[it->second];
                if (chosen) {
                    Color c = sel->chosenColor;
                    c.a *= e.color.a;
                    e.color = c;
                } else {
                    Color tint = usable ? sel->normalColor : sel->disabledColor;
                    if (sel == held) tint = Mul(tint, Color(0.78f, 0.78f, 0.78f, 1));
                    e.color = Mul(e.color, tint);
                }
            }
            // A disabled control's own labels fade with it; they come right after it in the tree.
            if (!usable && !chosen)
                for (size_t i = at; i < elements.size() && IsBelow(elements[i].owner, &sel->object()); ++i)
                    if (elements[i].text) elements[i].color.a *= 0.55f;
            if (auto* tg = dynamic_cast<const Toggle*>(sel); tg && !tg->isOn()) {
                auto mark = byGraphic.find(tg->graphic.get());
                if (mark != byGraphic.end()) elements[mark->second].color.a = 0;
            }
        }
        for (auto [f, at] : fields) {
            if (auto it = byGraphic.find(f->placeholder.get()); it != byGraphic.end() && !f->text().empty())
                elements[it->second].color.a = 0;
            if (auto it = byGraphic.find(f->textComponent.get()); it != byGraphic.end()) {
                elements[it->second].text = &f->text();
                elements[it->second].caret = f->isFocused();
                elements[it->second].caretOffset = f->caretPosition;
            }
        }
    }
};

namespace {
std::atomic<uint64_t> g_layoutBuilds{0};
}  // namespace

uint64_t UiLayout::builds() {
    return g_layoutBuilds.load(std::memory_order_relaxed);
}

void UiLayout::Build(const Registries& registries, Vector2 screen) {
    g_layoutBuilds.fetch_add(1, std::memory_order_relaxed);
    elements_.clear();
    firstFrontElement_ = 0;
    worldElements_.clear();
    worldCanvases_.clear();
    rects_.clear();
    screen_ = screen;
    std::vector<Canvas*> roots;
    std::vector<std::pair<std::string, Canvas*>> worldRoots;
    for (Canvas* c : registries.canvases) {
        bool nested = false;
        for (const GameObject* p = c->object().parent(); p && !nested; p = p->parent())
            nested = p->get<Canvas>() != nullptr;
        if (nested) continue;
        if (c->renderMode == Canvas::RenderMode::WorldSpace)
            worldRoots.emplace_back(c->object().path(), c);
        else
            roots.push_back(c);
    }
    std::sort(worldRoots.begin(), worldRoots.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [path, c] : worldRoots) BuildWorld(registries, *c);
    // Registry order means nothing; ties in sorting order go by the tree, as the scenes list them.
    std::vector<std::pair<std::string, Canvas*>> keyed;
    for (Canvas* c : roots) keyed.emplace_back(c->object().path(), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second->sortingOrder != b.second->sortingOrder)
            return a.second->sortingOrder < b.second->sortingOrder;
        return a.first < b.first;
    });
    Rect whole{0, 0, screen.x, screen.y};
    bool front = false;
    for (auto& [path, c] : keyed) {
        if (!front && c->sortingOrder >= 0) {
            front = true;
            firstFrontElement_ = elements_.size();
        }
        float scale = c->ScaleFor(screen);
        Walk w{elements_, rects_, scale, whole, {}, {}, {}, {}};
        Walk::State st;
        st.rect = {0, 0, screen.x / scale, screen.y / scale};
        st.clip = whole;
        // The canvas's own rectangle spans the screen; its children are laid out inside it.
        const GameObject& root = c->object();
        rects_[&root] = whole;
        Walk::State inner = st;
        for (auto& comp : root.components())
            if (auto* g = dynamic_cast<CanvasGroup*>(comp.get()); g && g->enabled() && !g->destroyed()) {
                inner.alpha *= Clamp01(g->alpha);
                inner.blocks = inner.blocks && g->blocksRaycasts;
            }
        if (!root.activeInHierarchy()) continue;
        // Graphics on the canvas object itself are drawn over the whole screen.
        for (auto& comp : root.components()) {
            auto* g = dynamic_cast<Graphic*>(comp.get());
            if (!g || g->destroyed() || !g->enabled()) continue;
            UiElement e;
            e.graphic = g;
            e.rect = whole;
            e.clip = whole;
            e.color = g->color;
            e.color.a *= inner.alpha;
            e.scale = scale;
            e.catchesTouches = g->raycastTarget && inner.blocks;
            e.owner = &root;
            elements_.push_back(e);
        }
        for (size_t i = 0; i < root.childCount(); ++i)
            if (const GameObject* ch = root.childAt(i)) w.Visit(*ch, inner);
        w.ApplyControls();
    }
    if (!front) firstFrontElement_ = elements_.size();
}

// Lays one canvas out at scale 1 in its own units, then projects the rectangles into rects_ so
// that lookups by object work in pixels, as for screen canvases.
void UiLayout::BuildWorld(const Registries& registries, const Canvas& c) {
    const GameObject& root = c.object();
    if (!root.activeInHierarchy() || root.destroyed() || !c.enabled()) return;
    const RectTransform* rt = root.get<RectTransform>();
    Vector2 size = rt ? rt->sizeDelta : Vector2{100, 100}, pivot = rt ? rt->pivot : Vector2{0.5f, 0.5f};
    WorldCanvasLayout w;
    w.canvas = &c;
    // The transform places the canvas's pivot; canvas units run along its local x and y.
    w.world = root.transform().localToWorldMatrix();
    // Moves the origin from the pivot to the lower-left corner, where layout coordinates start:
    // 200 units wide with a centred pivot, it goes back 100 units along local x.
    w.world.t = w.world.t - w.world.c0 * (pivot.x * size.x) - w.world.c1 * (pivot.y * size.y);
    w.layer = root.layer;
    // The canvas owns the run [first, first + count) of worldElements_; count is set once the walk
    // is done.
    w.first = worldElements_.size();
    w.camera = EventCamera(registries, c);
    if (w.camera) w.cameraWorld = w.camera->transform().localToWorldMatrix();

    // Nothing on a world canvas is clipped to its rectangle; scroll views still clip.
    Rect unbounded{-1e9f, -1e9f, 2e9f, 2e9f};
    // Kept apart from rects_, which holds pixels while these are canvas units.
    std::unordered_map<const GameObject*, Rect> local;
    Walk walk{worldElements_, local, 1.0f, unbounded, {}, {}, {}, {}};
    Walk::State st;
    st.rect = {0, 0, size.x, size.y};
    st.clip = unbounded;
    local[&root] = st.rect;
    for (auto& comp : root.components())
        if (auto* g = dynamic_cast<CanvasGroup*>(comp.get()); g && g->enabled() && !g->destroyed()) {
            st.alpha *= Clamp01(g->alpha);
            st.blocks = st.blocks && g->blocksRaycasts;
        }
    for (auto& comp : root.components()) {
        auto* g = dynamic_cast<Graphic*>(comp.get());
        if (!g || g->destroyed() || !g->enabled()) continue;
        UiElement e;
        e.graphic = g;
        e.owner = &root;
        e.rect = st.rect;
        e.clip = unbounded;
        e.color = g->color;
        e.color.a *= st.alpha;
        e.catchesTouches = g->raycastTarget && st.blocks;
        worldElements_.push_back(e);
    }
    for (size_t i = 0; i < root.childCount(); ++i)
        if (const GameObject* ch = root.childAt(i)) walk.Visit(*ch, st);
    walk.ApplyControls();
    w.count = worldElements_.size() - w.first;

    // Where each rectangle shows on screen, so `press` and sliders find it as they do on the screen.
    if (w.camera)
        for (auto& [obj, r] : local) {
            // The bounding box of the four projected corners, so on a tilted canvas it is larger
            // than the shape seen.
            Vector2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
            bool seen = true;
            for (Vector2 corner : {Vector2{r.x, r.y}, Vector2{r.x + r.width, r.y},
                                   Vector2{r.x, r.y + r.height}, Vector2{r.x + r.width, r.y + r.height}}) {
                Vector2 p;
                if (!ToScreen(*w.camera, w.cameraWorld, screen_,
                              w.world.MultiplyPoint({corner.x, corner.y, 0}), p)) {
                    // One corner nearer than the near plane leaves the object without a screen
                    // rectangle.
                    seen = false;
                    break;
                }
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            if (seen) rects_[obj] = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        }
    worldCanvases_.push_back(w);
}

// Casts the point through each canvas's camera and keeps the nearest canvas that has a
// touch-catching element there. A canvas hit only where it is empty lets the touch through to
// those behind.
const UiElement* UiLayout::HitWorld(Vector2 p) const {
    const UiElement* best = nullptr;
    float bestDepth = 0;
    for (const WorldCanvasLayout& w : worldCanvases_) {
        const Camera* cam = w.camera;
        // The layer picks one bit of the mask: a canvas on layer 5 needs bit 5 set in its camera's
        // mask.
        if (!cam || ((cam->cullingMask >> (w.layer & 31)) & 1) == 0) continue;
        Vector3 o, d;
        Vector2 at;
        float depth = 0;
        if (!CameraRay(*cam, w.cameraWorld, screen_, p, o, d) || !OnPlane(w.world, o, d, at, depth)) continue;
        // Also drops planes behind the camera, whose depth is negative. At equal depth the canvas
        // found first stays.
        if (depth < cam->nearClipPlane || depth > cam->farClipPlane || (best && depth >= bestDepth)) continue;
        // Compares before it decrements, so an empty run is skipped and the unsigned index does
        // not wrap.
        for (size_t i = w.first + w.count; i-- > w.first;) {
            const UiElement& e = worldElements_[i];
            if (e.catchesTouches && e.rect.Contains(at) && e.clip.Contains(at)) {
                best = &e;
                bestDepth = depth;
                break;
            }
        }
    }
    return best;
}

// Goes from front to back: screen canvases of order 0 and up, then world canvases, then screen
// canvases of negative order.
const UiElement* UiLayout::HitTest(Vector2 p) const {
    auto hitScreen = [&](size_t from, size_t to) -> const UiElement* {
        for (size_t i = to; i-- > from;) {
            const UiElement& e = elements_[i];
            if (e.catchesTouches && e.rect.Contains(p) && e.clip.Contains(p)) return &e;
        }
        return nullptr;
    };
    size_t front = std::min(firstFrontElement_, elements_.size());
    if (const UiElement* e = hitScreen(front, elements_.size())) return e;
    if (const UiElement* e = HitWorld(p)) return e;
    return hitScreen(0, front);
}

// Climbs from the topmost element to the nearest enabled control, so a touch on a button's label
// finds the button. A control that cannot be used is still returned; Down asks CanUse.
Selectable* UiLayout::SelectableAt(Vector2 p) const {
    const UiElement* hit = HitTest(p);
    if (!hit) return nullptr;
    for (const GameObject* o = hit->owner; o; o = o->parent()) {
        if (auto* s = o->get<Selectable>(); s && s->enabled()) return s;
        // Checked after the canvas object's own control, so that one can still be found, but
        // nothing above the canvas is.
        if (o->get<Canvas>()) break;
    }
    return nullptr;
}

// Leaves out untouched when the object was not laid out or could not be projected.
bool UiLayout::DrawnRect(const GameObject& obj, Rect& out) const {
    auto it = rects_.find(&obj);
    if (it == rects_.end()) return false;
    out = it->second;
    return true;
}

// Tests the centre only. Null can also mean that the object has no rectangle, that its centre is
// off the screen or that nothing there takes touches, so it does not prove the object can be
// pressed.
const UiElement* UiLayout::Covering(const GameObject& obj) const {
    Rect r;
    if (!DrawnRect(obj, r)) return nullptr;
    Vector2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    if (!Rect{0, 0, screen_.x, screen_.y}.Contains(c)) return nullptr;
    const UiElement* hit = HitTest(c);
    if (!hit || IsBelow(hit->owner, &obj)) return nullptr;
    return hit;
}

void ColorPickerParts(Rect r, Rect& field, Rect& hueStrip) {
    // For a picker 200 wide the strip takes 24, the gap 7.2 and the field the remaining 168.8.
    float strip = std::max(r.width * 0.12f, 1.0f), gap = strip * 0.3f;
    field = {r.x, r.y, std::max(r.width - strip - gap, 0.0f), r.height};
    hueStrip = {r.x + r.width - strip, r.y, strip, r.height};
}

// ---------------------------------------------------------------- UiPointer

UiPointer& UiPointer::Main() {
    static UiPointer p;
    return p;
}

namespace {

// A slider under the finger takes the value at the finger's place along its rectangle.
std::string SlideTo(const UiLayout& layout, Slider& s, Vector2 p) {
    Rect r;
    // Without a rectangle there is nothing to divide by; the value stays as it is.
    if (!layout.DrawnRect(s.object(), r) || r.width <= 0 || r.height <= 0) return "ok";
    float tx = (p.x - r.x) / r.width, ty = (p.y - r.y) / r.height;
    float t = 0;
    switch (s.direction) {
        case Slider::Direction::LeftToRight:
            t = tx;
            break;
        case Slider::Direction::RightToLeft:
            t = 1 - tx;
            break;
        case Slider::Direction::BottomToTop:
            t = ty;
            break;
        case Slider::Direction::TopToBottom:
            t = 1 - ty;
            break;
    }
    // A drag may run past the slider's ends; it then holds the end value.
    t = Clamp01(t);
    // With a range of 10 to 50, t = 0.25 gives 20.
    UiResult res = s.Slide(s.minValue() + (s.maxValue() - s.minValue()) * t);
    return res.ok() ? "slid" : res.reason();
}

// A finger on a colour picker picks what is under it: saturation and value on the field, the
// hue on the strip; a drag that began on one part stays with it.
std::string PickAt(const UiLayout& layout, ColorPicker& cp, Vector2 p, bool& onHue, bool first) {
    Rect r, field, strip;
    if (!layout.DrawnRect(cp.object(), r) || r.width <= 0 || r.height <= 0) return "ok";
    ColorPickerParts(r, field, strip);
    // The border lies in the middle of the gap: on a picker 200 wide the field ends at 168.8, the
    // strip starts at 176, and from 172.4 on the touch belongs to the hue.
    if (first) onHue = p.x >= strip.x - (strip.x - field.x - field.width) * 0.5f;
    UiResult res;
    // Each part changes only its own values and passes the others back as they are; clamping lets
    // a drag outside pick the edge.
    if (onHue)
        res = cp.PickHSV(Clamp01((p.y - strip.y) / strip.height), cp.S(), cp.V());
    else
        res = cp.PickHSV(cp.H(), field.width > 0 ? Clamp01((p.x - field.x) / field.width) : 0,
                         Clamp01((p.y - field.y) / field.height));
    return res.ok() ? "picked" : res.reason();
}

// A tap into a field puts its caret at the nearest place in the text, as drawn.
void PlaceCaret(const UiLayout& layout, InputField& f, Vector2 p) {
    const Text* label = f.textComponent.get();
    if (!label) return;
    for (const UiElement& e : layout.elements()) {
        if (e.graphic != label) continue;
        // Built from the element's size and scale, so that the lines break where they do on
        // screen.
        TextStyle style = StyleOf(*label, {e.rect.width, e.rect.height}, e.scale);
        const TextLayout& lay = TextSystem::Get().Layout(label, f.text(), style);
        // The text is measured down from the top while pixels count up: with the rectangle at y
        // 100, 40 high, a touch at 130 is 10 below the top.
        f.caretPosition = CaretFromPoint(lay, f.text(), {p.x - e.rect.x, e.rect.y + e.rect.height - p.y});
        return;
    }
}

}  // namespace

std::string UiPointer::Down(const UiLayout& layout, Vector2 p) {
    pressed_.reset();
    scroll_.reset();
    scrolling_ = false;
    downAt_ = p;
    const UiElement* hit = layout.HitTest(p);
    for (const GameObject* o = hit ? hit->owner : nullptr; o; o = o->parent())
        if (auto* sr = o->get<ScrollRect>(); sr && sr->enabled() && sr->content && sr->viewport) {
            scroll_ = *sr;
            scrollFrom_ = sr->normalizedPosition();
            break;
        }
    Selectable* s = layout.SelectableAt(p);
    if (!s) return scroll_ ? "down" : hit ? "nothing to press" : "nothing there";
    if (UiResult r = s->CanUse(); !r.ok()) return r.reason();
    pressed_ = s;
    if (auto* sl = dynamic_cast<Slider*>(s)) return SlideTo(layout, *sl, p);
    if (auto* cp = dynamic_cast<ColorPicker*>(s)) return PickAt(layout, *cp, p, onHue_, true);
    return "down";
}

std::string UiPointer::Move(const UiLayout& layout, Vector2 p) {
    if (ScrollRect* sr = scroll_.get();
        sr && !dynamic_cast<Slider*>(pressed_.get()) && !dynamic_cast<ColorPicker*>(pressed_.get())) {
        Vector2 d = p - downAt_;
        // A finger that travels is scrolling, not tapping what it went down on.
        constexpr float kScrollSlop = 10;
        if (!scrolling_ && std::fabs(d.x) + std::fabs(d.y) < kScrollSlop) return "ok";
        scrolling_ = true;
        pressed_.reset();
        Rect c, v;
        if (!layout.DrawnRect(sr->content->object(), c) || !layout.DrawnRect(sr->viewport->object(), v))
            return "scrolled";
        Vector2 to = scrollFrom_;
        if (sr->horizontal && c.width > v.width) to.x = scrollFrom_.x - d.x / (c.width - v.width);
        if (sr->vertical && c.height > v.height) to.y = scrollFrom_.y - d.y / (c.height - v.height);
        sr->setNormalizedPosition(to);
        sr->Apply();
        return "scrolled";
    }
    if (auto* sl = dynamic_cast<Slider*>(pressed_.get())) return SlideTo(layout, *sl, p);
    if (auto* cp = dynamic_cast<ColorPicker*>(pressed_.get())) return PickAt(layout, *cp, p, onHue_, false);
    return "ok";
}

std::string UiPointer::Up(const UiLayout& layout, Vector2 p) {
    Selectable* held = pressed_.get();
    pressed_.reset();
    scroll_.reset();
    if (std::exchange(scrolling_, false)) return "scrolled";
    if (!held) return "nothing pressed";
    // Lifting the finger elsewhere cancels the tap, as on a phone.
    if (layout.SelectableAt(p) != held) return "cancelled";
    UiResult r;
    if (auto* b = dynamic_cast<Button*>(held))
        r = b->Press();
    else if (auto* t = dynamic_cast<Toggle*>(held))
        r = t->Click();
    else if (auto* f = dynamic_cast<InputField*>(held)) {
        r = f->Select();
        if (r.ok()) PlaceCaret(layout, *f, p);
    } else if (dynamic_cast<Slider*>(held))
        return "slid";
    else if (auto* cp = dynamic_cast<ColorPicker*>(held))
        return PickAt(layout, *cp, p, onHue_, false);
    return r.ok() ? "pressed " + held->object().name() : r.reason();
}

std::string UiPointer::Click(const UiLayout& layout, Vector2 p) {
    std::string down = Down(layout, p);
    // Nothing held means Down was refused or found no control, and its answer says which;
    // otherwise Up's result is the one returned.
    if (!pressed_) return down;
    return Up(layout, p);
}

}  // namespace kavrel
