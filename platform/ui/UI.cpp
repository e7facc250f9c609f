#include "platform/ui/UI.hpp"

#include <algorithm>
#include <cmath>

#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

namespace {

// Walks the canvas groups that govern `start`: those on it and above it, stopping after the
// first object whose group ignores its parents.
template <class Fn>
void ForEachGroup(const GameObject* start, Fn fn) {
    for (const GameObject* o = start; o; o = o->parent()) {
        bool stop = false;
        for (auto& c : o->components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || g->destroyed() || !g->enabled()) continue;
            fn(*g);
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

// UTF-8 decoding that drops malformed bytes, so a bad paste cannot break the text.
std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cb & 0x3F);
        }
        static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const char* UiRefusalText(UiRefusal r) {
    switch (r) {
        case UiRefusal::None:
            return "";
        case UiRefusal::NotPressable:
            return "not pressable";
        case UiRefusal::GroupLocked:
            return "not pressable (its panel is locked)";
        case UiRefusal::NotShown:
            return "not shown";
        case UiRefusal::Disabled:
            return "disabled";
        case UiRefusal::Destroyed:
            return "destroyed";
    }
    return "";
}

// ---------------------------------------------------------------- RectTransform

Rect RectTransform::parentCanvasRect() const {
    for (const GameObject* p = object().parent(); p; p = p->parent())
        if (auto* rt = p->get<RectTransform>()) return rt->canvasRect();
    // No layout parent: a canvas root spans its reference resolution.
    if (const Canvas* c = object().getInParent<Canvas>())
        return {0, 0, c->referenceResolution.x, c->referenceResolution.y};
    return {};
}

Rect RectTransform::canvasRect() const {
    if (const Canvas* c = getComponent<Canvas>()) {
        bool isRoot = true;
        for (const GameObject* p = object().parent(); p && isRoot; p = p->parent())
            if (p->get<RectTransform>()) isRoot = false;
        if (isRoot) {
            if (c->renderMode == Canvas::RenderMode::WorldSpace) return {0, 0, sizeDelta.x, sizeDelta.y};
            return {0, 0, c->referenceResolution.x, c->referenceResolution.y};
        }
    }
    Rect p = parentCanvasRect();
    float ax0 = p.x + p.width * anchorMin.x, ay0 = p.y + p.height * anchorMin.y;
    float ax1 = p.x + p.width * anchorMax.x, ay1 = p.y + p.height * anchorMax.y;
    float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
    float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

Rect RectTransform::rect() const {
    Rect r = canvasRect();
    return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
    Rect p = parentCanvasRect();
    if (horizontal)
        sizeDelta.x = size - p.width * (anchorMax.x - anchorMin.x);
    else
        sizeDelta.y = size - p.height * (anchorMax.y - anchorMin.y);
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

// ---------------------------------------------------------------- Canvas

float Canvas::ScaleFor(Vector2 screenSize) const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0)
        return 1;
    // Blend in log space, so a screen twice as wide and half as tall scales by 1 at 0.5.
    float lw = std::log2(screenSize.x / referenceResolution.x);
    float lh = std::log2(screenSize.y / referenceResolution.y);
    return std::exp2(LerpUnclamped(lw, lh, Clamp01(matchWidthOrHeight)));
}

Graphic* Canvas::Raycast(Vector2 point) const {
    Graphic* hit = nullptr;
    // Depth first in drawing order: a later hit is drawn on top of an earlier one.
    std::function<void(const GameObject&)> visit = [&](const GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            if (!g || g->destroyed() || !g->enabled() || !g->raycastTarget) continue;
            auto* rt = g->rectTransform();
            if (!rt || !rt->canvasRect().Contains(point)) continue;
            bool blocked = false;
            ForEachGroup(&o, [&](const CanvasGroup& grp) { blocked = blocked || !grp.blocksRaycasts; });
            if (!blocked) hit = g;
        }
        for (size_t i = 0; i < o.childCount(); ++i) visit(*o.childAt(i));
    };
    visit(object());
    return hit;
}

std::vector<Canvas*> Canvas::All() {
    auto all = FindObjectsOfType<Canvas>();
    all.erase(std::remove_if(all.begin(), all.end(), [](Canvas* c) { return !c->enabled(); }), all.end());
    std::stable_sort(all.begin(), all.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return all;
}

// ---------------------------------------------------------------- graphics

float Graphic::effectiveAlpha() const {
    float a = color.a;
    ForEachGroup(&object(), [&](const CanvasGroup& g) { a *= Clamp01(g.alpha); });
    return a;
}

void Image::setFillAmount(float f) {
    if (std::isnan(f)) return;
    fillAmount_ = Clamp01(f);
}

// ---------------------------------------------------------------- Selectable

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    bool ok = true;
    ForEachGroup(&object(), [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

UiResult Selectable::CanUse() const {
    if (destroyed() || object().destroyed()) return {UiRefusal::Destroyed};
    if (!object().activeInHierarchy()) return {UiRefusal::NotShown};
    if (!enabled()) return {UiRefusal::Disabled};
    if (!interactable) return {UiRefusal::NotPressable};
    if (!IsInteractable()) return {UiRefusal::GroupLocked};
    return {};
}

UiResult Button::Press() {
    UiResult r = CanUse();
    if (r) onClick.Invoke();
    return r;
}

Button* Button::TopmostCancel() {
    Button* top = nullptr;
    std::function<void(const GameObject&, const Canvas&)> visit = [&](const GameObject& o, const Canvas& c) {
        if (!o.activeInHierarchy()) return;
        // A canvas inside this one is visited in its own turn, by its own sorting order.
        if (auto* own = o.get<Canvas>(); own && own != &c) return;
        if (auto* b = o.get<Button>(); b && b->cancel && b->enabled() && !b->destroyed()) top = b;
        for (size_t i = 0; i < o.childCount(); ++i) visit(*o.childAt(i), c);
    };
    for (Canvas* c : Canvas::All()) visit(c->object(), *c);
    return top;
}

UiResult Button::PressCancel() {
    Button* b = TopmostCancel();
    return b ? b->Press() : UiResult{UiRefusal::NotShown};
}

namespace {
// The console's Escape: "pressed <name>", the refusal, or "nothing to close".
const bool kEscapeCommand = [] {
    Automation::AddCommand("escape", [](Engine&, std::string_view) -> std::string {
        Button* b = Button::TopmostCancel();
        if (!b) return "nothing to close";
        UiResult r = b->Press();
        return r ? "pressed " + b->object().name() : std::string(r.reason());
    });
    return true;
}();
}  // namespace

// ---------------------------------------------------------------- Slider

float Slider::clampValue(float v) const {
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = Clamp(v, lo, hi);
    if (whole_) {
        // Round to the nearest whole number that still lies in the range, so a fractional
        // maximum (litres of room in a tank) is never exceeded.
        float r = std::round(v);
        if (r > hi) r = std::floor(hi);
        if (r < lo) r = std::ceil(lo);
        if (r >= lo && r <= hi) v = r;
    }
    return v;
}

void Slider::set(float v, bool notify) {
    if (std::isnan(v)) return;
    float nv = clampValue(v);
    if (nv == value_) return;
    value_ = nv;
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::setMinValue(float v) {
    if (std::isnan(v) || v == min_) return;
    min_ = v;
    set(value_, true);
}

void Slider::setMaxValue(float v) {
    if (std::isnan(v) || v == max_) return;
    max_ = v;
    set(value_, true);
}

void Slider::setWholeNumbers(bool on) {
    if (on == whole_) return;
    whole_ = on;
    set(value_, true);
}

void Slider::setValue(float v) {
    set(v, true);
}
void Slider::setValueWithoutNotify(float v) {
    set(v, false);
}

float Slider::normalizedValue() const {
    if (std::fabs(max_ - min_) < 1e-9f) return 0;
    return Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::setNormalizedValue(float t) {
    if (std::isnan(t)) return;
    setValue(LerpUnclamped(min_, max_, Clamp01(t)));
}

UiResult Slider::Slide(float v) {
    UiResult r = CanUse();
    if (r) setValue(v);
    return r;
}

// ---------------------------------------------------------------- Toggle

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}

UiResult Toggle::Click() {
    UiResult r = CanUse();
    if (r) setIsOn(!isOn_);
    return r;
}

// ---------------------------------------------------------------- InputField

namespace {
Ref<InputField>& FocusedField() {
    static Ref<InputField> field;
    return field;
}
}  // namespace

InputField* InputField::focusedField() {
    InputField* f = FocusedField().get();
    return f && f->focused_ ? f : nullptr;
}

std::string InputField::Validate(std::string_view t) const {
    std::string out;
    int count = 0;
    bool sawPoint = false;
    for (char32_t c : Decode(t)) {
        if (characterLimit > 0 && count >= characterLimit) break;
        bool first = count == 0;
        bool keep = true;
        switch (contentType) {
            case ContentType::Standard:
            case ContentType::Name:
            case ContentType::Email:
                keep = multiLine || (c != '\n' && c != '\r');
                break;
            case ContentType::IntegerNumber:
                keep = IsDigit(c) || (c == '-' && first);
                break;
            case ContentType::DecimalNumber:
                keep = IsDigit(c) || (c == '-' && first) || (c == '.' && !sawPoint);
                if (c == '.' && keep) sawPoint = true;
                break;
            case ContentType::Alphanumeric:
                keep = IsDigit(c) || IsAsciiLetter(c);
                break;
            case ContentType::Pin:
                keep = IsDigit(c);
                break;
        }
        if (!keep) continue;
        Encode(c, out);
        ++count;
    }
    return out;
}

void InputField::apply(std::string t, bool notify) {
    if (t == text_) return;
    text_ = std::move(t);
    if (caretPosition > static_cast<int>(text_.size())) caretPosition = static_cast<int>(text_.size());
    if (textComponent) textComponent->text = text_;
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::setText(std::string_view t) {
    apply(Validate(t), true);
}
void InputField::setTextWithoutNotify(std::string_view t) {
    apply(Validate(t), false);
}

UiResult InputField::Select() {
    UiResult r = CanUse();
    if (r) focus();
    return r;
}

UiResult InputField::Type(std::string_view chars) {
    UiResult r = CanUse();
    if (r && readOnly) r = {UiRefusal::NotPressable};
    if (!r) return r;
    focus();
    apply(Validate(text_ + std::string(chars)), true);
    caretPosition = static_cast<int>(text_.size());
    return r;
}

UiResult InputField::Backspace() {
    UiResult r = CanUse();
    if (r && readOnly) r = {UiRefusal::NotPressable};
    if (!r) return r;
    focus();
    auto cps = Decode(text_);
    if (cps.empty()) return r;
    cps.pop_back();
    std::string t;
    for (char32_t c : cps) Encode(c, t);
    apply(std::move(t), true);
    caretPosition = static_cast<int>(text_.size());
    return r;
}

void InputField::focus() {
    // One field has the keyboard at a time.
    InputField* before = FocusedField().get();
    if (before && before != this) before->focused_ = false;
    focused_ = true;
    FocusedField() = this;
}

UiResult InputField::Submit() {
    UiResult r = CanUse();
    if (!r) return r;
    focused_ = false;
    onEndEdit.Invoke(text_);
    return r;
}

// ---------------------------------------------------------------- ColorPicker

Color ColorPicker::color() const {
    Color c = Color::HSVToRGB(h_, s_, v_);
    c.a = a_;
    return c;
}

void ColorPicker::assign(Color c) {
    float h = 0, s = 0, v = 0;
    Color::RGBToHSV({Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), 1}, h, s, v);
    // Black carries no hue or saturation, grey no hue: keep the picker's own.
    if (v > 1e-6f) {
        if (s > 1e-6f) h_ = h;
        s_ = s;
    }
    v_ = v;
    a_ = Clamp01(c.a);
}

void ColorPicker::notifyIfChanged(Color before) {
    Color now = color();
    if (!(now == before)) onColorChanged.Invoke(now);
}

void ColorPicker::setColor(Color c) {
    if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) return;
    Color before = color();
    assign(c);
    notifyIfChanged(before);
}

void ColorPicker::setColorWithoutNotify(Color c) {
    if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) return;
    assign(c);
}

void ColorPicker::setHSV(float h, float s, float v) {
    if (std::isnan(h) || std::isnan(s) || std::isnan(v)) return;
    Color before = color();
    h_ = Clamp01(h);
    s_ = Clamp01(s);
    v_ = Clamp01(v);
    notifyIfChanged(before);
}

void ColorPicker::setAlpha(float a) {
    if (std::isnan(a)) return;
    Color before = color();
    a_ = Clamp01(a);
    notifyIfChanged(before);
}

UiResult ColorPicker::Pick(Color c) {
    UiResult r = CanUse();
    if (r) setColor(c);
    return r;
}

UiResult ColorPicker::PickHSV(float h, float s, float v) {
    UiResult r = CanUse();
    if (r) setHSV(h, s, v);
    return r;
}

// ---------------------------------------------------------------- ScrollRect

void VerticalLayoutGroup::Arrange() {
    int row = 0;
    for (size_t i = 0; i < object().childCount(); ++i) {
        GameObject* child = object().childAt(i);
        if (!child || !child->activeSelf()) continue;
        auto* rt = child->get<RectTransform>();
        if (!rt) continue;
        float top = 1 - row * (childHeight + spacing);
        rt->anchorMin = {0, top - childHeight};
        rt->anchorMax = {1, top};
        rt->anchoredPosition = {0, 0};
        rt->sizeDelta = {0, 0};
        ++row;
    }
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    Vector2 n{Clamp01(p.x), Clamp01(p.y)};
    if (n == pos_) return;
    pos_ = n;
    onValueChanged.Invoke(pos_);
}

void ScrollRect::Apply() {
    if (!content || !viewport) return;
    Rect c = content->canvasRect(), v = viewport->canvasRect();
    if (horizontal && c.width > v.width)
        content->anchoredPosition.x += v.x - (c.width - v.width) * pos_.x - c.x;
    if (vertical && c.height > v.height)
        content->anchoredPosition.y += v.y - (c.height - v.height) * pos_.y - c.y;
}

// ---------------------------------------------------------------- Animator

namespace {
constexpr size_t kHistoryLimit = 512;
void Remember(std::vector<std::string>& h, std::string line) {
    if (h.size() >= kHistoryLimit) h.erase(h.begin(), h.begin() + kHistoryLimit / 4);
    h.push_back(std::move(line));
}
}  // namespace

void Animator::SetBool(std::string_view name, bool v) {
    params_.insert_or_assign(std::string(name), Value{v});
    Remember(history_, "Bool:" + std::string(name) + (v ? "=1" : "=0"));
}

bool Animator::GetBool(std::string_view name) const {
    auto it = params_.find(name);
    if (it == params_.end()) return false;
    if (auto* b = std::get_if<bool>(&it->second)) return *b;
    return false;
}

// Numbers change every frame on some models (the driver's hands); they stay out of the history.
void Animator::SetInteger(std::string_view name, int v) {
    params_.insert_or_assign(std::string(name), Value{v});
}

int Animator::GetInteger(std::string_view name) const {
    auto it = params_.find(name);
    if (it == params_.end()) return 0;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return 0;
}

void Animator::SetFloat(std::string_view name, float v) {
    params_.insert_or_assign(std::string(name), Value{v});
}

float Animator::GetFloat(std::string_view name) const {
    auto it = params_.find(name);
    if (it == params_.end()) return 0;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return 0;
}

void Animator::SetTrigger(std::string_view name) {
    triggers_.insert_or_assign(std::string(name), true);
    Remember(history_, "Trigger:" + std::string(name));
}

void Animator::ResetTrigger(std::string_view name) {
    if (auto it = triggers_.find(name); it != triggers_.end()) it->second = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    auto it = triggers_.find(name);
    return it != triggers_.end() && it->second;
}

bool Animator::HasParameter(std::string_view name) const {
    return params_.find(name) != params_.end() || triggers_.find(name) != triggers_.end();
}

void Animator::Play(std::string_view stateName, float normalizedTime) {
    state_ = std::string(stateName);
    stateTime_ = std::isnan(normalizedTime) ? 0 : std::max(0.0f, normalizedTime);
    Remember(history_, "Play:" + state_);
}

std::vector<std::string> Animator::playedStates() const {
    std::vector<std::string> out;
    for (auto& h : history_)
        if (h.rfind("Play:", 0) == 0) out.push_back(h.substr(5));
    return out;
}

void Animator::Update() {
    if (!state_.empty()) stateTime_ += Time::deltaTime() * speed;
}

}  // namespace kavrel
