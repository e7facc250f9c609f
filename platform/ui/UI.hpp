#pragma once
// Interface widgets: layout rectangles, canvases, texts (right-to-left ones included), images,
// buttons, sliders, toggles, input fields, the colour picker, scroll views and animators.
// Widgets hold state; the renderer draws them and the input layer (or the automation console)
// acts on them through the same calls a finger would: Press, Slide, Click, Type, Pick.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

// A list of listeners. Adding or removing listeners from inside a listener is safe: the
// running Invoke calls exactly the listeners that were present when it began and have not
// been removed since. A listener that throws is logged and the rest still run.
template <class... Args>
class Event {
  public:
    using Fn = std::function<void(Args...)>;

    int AddListener(Fn fn) {
        auto e = std::make_shared<Entry>(Entry{++lastId_, std::move(fn), false});
        entries_.push_back(e);
        return e->id;
    }
    void RemoveListener(int id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if ((*it)->id == id) {
                (*it)->removed = true;
                entries_.erase(it);
                return;
            }
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) e->removed = true;
        entries_.clear();
    }
    size_t listenerCount() const { return entries_.size(); }
    void Invoke(Args... args) {
        auto snapshot = entries_;  // keeps each function alive while it runs
        for (auto& e : snapshot) {
            if (e->removed || !e->fn) continue;
            try {
                e->fn(args...);
            } catch (const std::exception& ex) {
                Log::Exception(std::string("Listener failed: ") + ex.what());
            } catch (...) {
                Log::Exception("Listener failed");
            }
        }
    }

  private:
    struct Entry {
        int id;
        Fn fn;
        bool removed;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    int lastId_ = 0;
};

// Why a widget refused a player's action.
enum class UiRefusal {
    None,
    NotPressable,  // the widget's own interactable flag is off
    GroupLocked,   // a canvas group above it is not interactable
    NotShown,      // its object is not active in the hierarchy
    Disabled,      // the widget component itself is disabled
    Destroyed,
};
// "not pressable", "not shown", ... for the automation console; "" for None.
const char* UiRefusalText(UiRefusal r);

struct UiResult {
    UiRefusal refusal = UiRefusal::None;
    bool ok() const { return refusal == UiRefusal::None; }
    explicit operator bool() const { return ok(); }
    const char* reason() const { return UiRefusalText(refusal); }
};

// --- layout ----------------------------------------------------------------------------

class Graphic;

// A widget's rectangle within its parent's, in canvas units. With both anchors at one point
// sizeDelta is the size; with anchors apart it is what is added to the stretched size.
class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
    Vector2 anchoredPosition{0, 0};

    // This rectangle relative to its own pivot (x, y are the lower-left corner).
    Rect rect() const;
    // This rectangle in its canvas's coordinates (origin at the canvas's lower-left).
    Rect canvasRect() const;
    // The parent's layout rectangle in canvas coordinates.
    Rect parentCanvasRect() const;
    void SetSizeWithCurrentAnchors(bool horizontal, float size);
    // Stretch over the whole parent.
    void Stretch();
};

// The root of an interface tree. Overlay canvases cover the screen, scaled from the
// reference resolution; world canvases float in the scene (the car's hot spots).
class Canvas : public Component {
  public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher draws on top
    Ref<Camera> worldCamera;
    Vector2 referenceResolution{1920, 1080};  // landscape
    float matchWidthOrHeight = 0.5f;          // 0 width, 1 height

    // Scale from canvas units to a screen of that size.
    float ScaleFor(Vector2 screenSize) const;
    // The topmost shown graphic that catches touches at a canvas point, or null.
    Graphic* Raycast(Vector2 canvasPoint) const;
    // Every shown canvas, drawing order (lowest sortingOrder first).
    static std::vector<Canvas*> All();

  private:
    RegistryKind registryKind() const override { return RegistryKind::Canvas; }
};

// Fades and locks a whole subtree.
class CanvasGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;  // catches touches
    bool ignoreParentGroups = false;
};

// --- graphics --------------------------------------------------------------------------

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Something drawn in a rectangle: a colour tint and whether it catches touches.
class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
    MaterialPtr material;  // null: the default UI material

    RectTransform* rectTransform() const { return getComponent<RectTransform>(); }
    // Product of the alphas of the canvas groups above, times color.a.
    float effectiveAlpha() const;
};

class Text : public Graphic {
  public:
    std::string text;  // UTF-8, logical order
    std::string font = "Default";
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool italic = false;
    float lineSpacing = 1;
    bool wrap = true;      // false: overflow horizontally
    bool bestFit = false;  // shrink down to minFontSize to fit
    int minFontSize = 10;
    bool rightToLeft = false;
};

// A text shaped right to left (Persian). `text` stays in logical order; the renderer runs
// bidi and shaping. Digits are drawn as Persian digits unless `keepLatinDigits`.
class RtlText : public Text {
  public:
    RtlText() {
        rightToLeft = true;
        alignment = TextAnchor::UpperRight;
    }
    bool keepLatinDigits = false;
};

class Image : public Graphic {
  public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // 0 left/bottom; 1 right/top
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);  // clamped to 0..1; NaN is ignored

  private:
    float fillAmount_ = 1;
};

// --- controls --------------------------------------------------------------------------

// A control the player can operate. It is pressable when its flag is on and every canvas
// group above it (up to one that ignores its parents) is interactable.
class Selectable : public Component {
  public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    // Tints the renderer applies by state: normal and disabled multiply the graphic's colour,
    // and a disabled control's labels are dimmed with it.
    Color normalColor = Color::white();
    Color disabledColor{0.45f, 0.47f, 0.5f, 0.55f};
    // An option of a choice row, where the current choice is the one made not pressable: drawn
    // in chosenColor (replacing its own) with its labels at full strength, so the choice looks
    // chosen and not disabled.
    bool showsChosen = false;
    Color chosenColor{0.2f, 0.72f, 0.45f, 1};

    bool IsInteractable() const;
    // Whether the player could operate it now, and if not, why.
    UiResult CanUse() const;
};

class Button : public Selectable {
  public:
    Event<> onClick;
    // Backs out of what it sits on (a window's close, a panel's back). Escape presses the
    // topmost shown one, so every screen marks its own way out and Escape needs no map of them.
    bool cancel = false;

    // A tap: fires onClick when usable; otherwise nothing happens and the reason is returned.
    UiResult Press();

    // The shown cancel button drawn on top of all others: highest canvas sorting order, then
    // last in drawing order. Null when nothing shown can be backed out of.
    static Button* TopmostCancel();
    // Escape: presses TopmostCancel() as a tap would. One that is shown but refuses (locked by
    // a window over it) refuses: Escape never reaches past it to what lies beneath. NotShown
    // when there is none.
    static UiResult PressCancel();
};

class Slider : public Selectable {
  public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    Direction direction = Direction::LeftToRight;
    Ref<RectTransform> fillRect, handleRect;
    Event<float> onValueChanged;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    // Changing the range or rounding re-clamps the value, notifying when it moves.
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);

    float value() const { return value_; }
    // Clamps (and rounds for whole numbers); notifies only when the value changed. NaN is ignored.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float t);
    // A player's drag to a value: refused when the slider is not usable.
    UiResult Slide(float v);

  private:
    float clampValue(float v) const;
    void set(float v, bool notify);
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

class Toggle : public Selectable {
  public:
    Ref<Graphic> graphic;  // the check mark, shown while on
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);  // notifies when it changes
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    UiResult Click();  // a player's tap: flips it

  private:
    bool isOn_ = true;
};

class InputField : public Selectable {
  public:
    // Standard accepts anything; the others drop characters they do not allow.
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Pin, Name, Email };

    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // in characters (code points); 0: no limit
    bool readOnly = false;
    bool multiLine = false;
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;  // shown by the renderer while the text is empty
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Filtered and cut to the limit; notifies when the result differs from before.
    void setText(std::string_view t);
    void setTextWithoutNotify(std::string_view t);
    bool isFocused() const { return focused_; }
    // The field that has the keyboard (the last one selected or typed into), or null.
    static InputField* focusedField();
    // Byte offset of the caret in text(), between graphemes; typing goes in here.
    int caretPosition = 0;

    // A player's editing: focus, type (appends), delete the last character, finish.
    UiResult Select();
    UiResult Type(std::string_view chars);
    UiResult Backspace();
    UiResult Submit();  // fires onEndEdit and drops the focus

    // The filter and limit, as applied by setText.
    std::string Validate(std::string_view t) const;

  private:
    void apply(std::string t, bool notify);
    void focus();
    std::string text_;
    bool focused_ = false;
};

// A hue/saturation/value picker with alpha. Hue is kept while the colour is grey or black,
// so dragging the value to 0 and back does not lose the picked hue.
class ColorPicker : public Selectable {
  public:
    Event<Color> onColorChanged;

    float H() const { return h_; }
    float S() const { return s_; }
    float V() const { return v_; }
    float A() const { return a_; }
    Color color() const;
    void setColor(Color c);  // notifies when it changes
    void setColorWithoutNotify(Color c);
    void setHSV(float h, float s, float v);  // each 0..1, notifies when it changes
    void setAlpha(float a);
    // A player's pick: refused when the picker is not usable.
    UiResult Pick(Color c);
    UiResult PickHSV(float h, float s, float v);

  private:
    void assign(Color c);
    void notifyIfChanged(Color before);
    float h_ = 0, s_ = 0, v_ = 1, a_ = 1;
};

// Stacks the shown children of its object from the top, each a band of the parent's height, so
// rows made at run time (room slots, found rooms) line up instead of piling on one spot.
class VerticalLayoutGroup : public Component {
  public:
    float childHeight = 0.1f;  // of the parent's height
    float spacing = 0.01f;     // of the parent's height, between rows
    void LateUpdate() override { Arrange(); }
    void Arrange();
};

// A viewport onto a larger content rectangle. (0,0) is the lower-left end, (1,1) the upper-right.
class ScrollRect : public Component {
  public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    Event<Vector2> onValueChanged;

    Vector2 normalizedPosition() const { return pos_; }
    void setNormalizedPosition(Vector2 p);  // clamped; notifies when it changes
    float horizontalNormalizedPosition() const { return pos_.x; }
    float verticalNormalizedPosition() const { return pos_.y; }
    void setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, pos_.y}); }
    void setVerticalNormalizedPosition(float y) { setNormalizedPosition({pos_.x, y}); }
    // Moves the content so the position shows: at 0 its lower-left end meets the viewport's,
    // at 1 its upper-right end. Content no larger than the viewport stays where it is.
    void LateUpdate() override { Apply(); }
    void Apply();

  private:
    Vector2 pos_{0, 1};
};

// --- animation -------------------------------------------------------------------------

// Named parameters and a current state. There is no state graph: screens set parameters and
// play states by name, and the renderer (or a test) reads them. Parameters come into being
// when first set; reading an unknown one gives false / 0.
class Animator : public Component {
  public:
    float speed = 1;

    void SetBool(std::string_view name, bool v);
    bool GetBool(std::string_view name) const;
    void SetInteger(std::string_view name, int v);
    int GetInteger(std::string_view name) const;
    void SetFloat(std::string_view name, float v);
    float GetFloat(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    void Play(std::string_view stateName, float normalizedTime = 0);
    const std::string& currentState() const { return state_; }
    float stateTime() const { return stateTime_; }  // seconds in the current state, times speed

    // What happened, in order, for tests and the console: "Play:Open", "Trigger:hide", "Bool:Open=1".
    const std::vector<std::string>& history() const { return history_; }
    std::vector<std::string> playedStates() const;
    void ClearHistory() { history_.clear(); }

    void Update() override;

  private:
    using Value = std::variant<bool, int, float>;
    std::map<std::string, Value, std::less<>> params_;
    std::map<std::string, bool, std::less<>> triggers_;
    std::string state_;
    float stateTime_ = 0;
    std::vector<std::string> history_;
};

}  // namespace kavrel
