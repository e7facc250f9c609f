#include "platform/render/UiCheck.hpp"

#include <algorithm>
#include <unordered_map>

#include "platform/render/UiLayout.hpp"
#include "platform/text/Text.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

// Below this a tint is not seen; from this a panel hides what lies under it.
constexpr float kSeen = 0.05f;
constexpr float kHides = 0.5f;
// Glyph boxes carry a little air; touching by less than this is not an overlap.
constexpr float kSlack = 2;

Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

bool Overlaps(Rect a, Rect b) {
    Rect i = Intersect(a, b);
    return i.width > kSlack && i.height > kSlack;
}

bool Inside(Rect inner, Rect outer) {
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.width <= outer.x + outer.width + kSlack &&
           inner.y + inner.height <= outer.y + outer.height + kSlack;
}

bool Contains(Rect outer, Rect inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool IsBelow(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// The drawn extent of a label's glyphs in screen pixels; empty when it has none.
Rect Ink(const UiElement& e) {
    const auto* label = static_cast<const Text*>(e.graphic);
    const TextLayout& lay =
        TextSystem::Get().Layout(e.graphic, *e.text, StyleOf(*label, {e.rect.width, e.rect.height}, e.scale));
    if (lay.quads.empty()) return {};
    float top = e.rect.y + e.rect.height;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const GlyphQuad& q : lay.quads) {
        x0 = std::min(x0, e.rect.x + q.box.x);
        x1 = std::max(x1, e.rect.x + q.box.x + q.box.width);
        y0 = std::min(y0, top - q.box.y - q.box.height);
        y1 = std::max(y1, top - q.box.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

struct Shown {
    size_t index;
    Rect rect;
    const GameObject* owner;
};

}  // namespace

std::string Describe(const UiLayoutFault& f) {
    switch (f.kind) {
        case UiLayoutFault::Kind::TextOverText:
            return f.label + " over " + f.other;
        case UiLayoutFault::Kind::TextOverButton:
            return f.label + " over button " + f.other;
        case UiLayoutFault::Kind::PanelOverButton:
            return f.label + " over part of button " + f.other;
        case UiLayoutFault::Kind::TextOutsideBox:
            return f.label + " outside " + (f.other.empty() ? std::string("the screen") : f.other);
    }
    return f.label;
}

std::vector<UiLayoutFault> CheckLayout(const UiLayout& layout) {
    const std::vector<UiElement>& all = layout.elements();
    std::vector<Shown> labels, buttons;
    // The shown panel drawn for each object, for the box a label sits on.
    std::unordered_map<const GameObject*, size_t> boxes;
    const Rect screen{0, 0, layout.screen().x, layout.screen().y};
    for (size_t i = 0; i < all.size(); ++i) {
        const UiElement& e = all[i];
        if (!e.owner || e.color.a < kSeen) continue;
        if (e.text && dynamic_cast<const Text*>(e.graphic)) {
            if (e.text->empty()) continue;
            // A scroll view's clip cuts its rows on purpose: what shows of them is what counts.
            // Off the screen nothing is cut: a label running off it is a fault.
            Rect ink = Ink(e), shown = Intersect(ink, e.clip);
            bool scrolled = e.clip.width < screen.width - 0.5f || e.clip.height < screen.height - 0.5f;
            if (!scrolled) shown = ink;
            if (shown.width > 0 && shown.height > 0) labels.push_back({i, shown, e.owner});
            continue;
        }
        if (!dynamic_cast<const Image*>(e.graphic)) continue;
        boxes.emplace(e.owner, i);
        // A button shows only as far as its clip (a scroll view's row half out of sight).
        if (Rect shown = Intersect(e.rect, e.clip);
            e.owner->get<Button>() && shown.width > 0 && shown.height > 0)
            buttons.push_back({i, shown, e.owner});
    }

    // Whether a panel drawn after `lower` and before `upper` (not part of `upperOwner`) covers
    // `where` the two meet, so no one sees them clash.
    auto hidden = [&](size_t lower, size_t upper, const GameObject* upperOwner, Rect where) {
        for (size_t k = lower + 1; k < upper; ++k) {
            const UiElement& e = all[k];
            if (e.text || e.color.a < kHides || !dynamic_cast<const Image*>(e.graphic)) continue;
            if (IsBelow(e.owner, upperOwner)) continue;
            if (Contains(Intersect(e.rect, e.clip), where)) return true;
        }
        return false;
    };

    std::vector<UiLayoutFault> faults;
    for (size_t a = 0; a < labels.size(); ++a) {
        const Shown& l = labels[a];
        // Outside the box it sits on: the nearest shown panel above it, else the screen.
        const GameObject* boxOwner = nullptr;
        Rect box = screen;
        for (const GameObject* p = l.owner->parent(); p; p = p->parent())
            if (auto it = boxes.find(p); it != boxes.end()) {
                boxOwner = p;
                box = all[it->second].rect;
                break;
            }
        if (!Inside(l.rect, box))
            faults.push_back({UiLayoutFault::Kind::TextOutsideBox, l.owner->path(),
                              boxOwner ? boxOwner->path() : std::string()});

        for (size_t b = a + 1; b < labels.size(); ++b) {
            const Shown& m = labels[b];
            if (!Overlaps(l.rect, m.rect)) continue;
            if (hidden(l.index, m.index, m.owner, Intersect(l.rect, m.rect))) continue;
            faults.push_back({UiLayoutFault::Kind::TextOverText, l.owner->path(), m.owner->path()});
        }
        for (const Shown& btn : buttons) {
            if (IsBelow(l.owner, btn.owner) || !Overlaps(l.rect, btn.rect)) continue;
            Rect where = Intersect(l.rect, btn.rect);
            bool covered = btn.index < l.index ? hidden(btn.index, l.index, l.owner, where)
                                               : hidden(l.index, btn.index, btn.owner, where);
            if (!covered)
                faults.push_back({UiLayoutFault::Kind::TextOverButton, l.owner->path(), btn.owner->path()});
        }
    }
    // A panel over part of a button: a banner or a map in the way. A window that covers a button
    // whole (its backdrop, or a box over a smaller one) hides it, as intended.
    for (const Shown& btn : buttons)
        for (size_t k = btn.index + 1; k < all.size(); ++k) {
            const UiElement& e = all[k];
            if (e.text || e.color.a < kHides || !dynamic_cast<const Image*>(e.graphic)) continue;
            if (IsBelow(e.owner, btn.owner) || IsBelow(btn.owner, e.owner)) continue;
            Rect panel = Intersect(e.rect, e.clip);
            if (!Overlaps(panel, btn.rect) || Contains(panel, btn.rect)) continue;
            if (hidden(btn.index, k, e.owner, Intersect(panel, btn.rect))) continue;
            faults.push_back({UiLayoutFault::Kind::PanelOverButton, e.owner->path(), btn.owner->path()});
        }
    return faults;
}

}  // namespace kavrel
