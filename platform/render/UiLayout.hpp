#pragma once
// The interface as it is shown: every graphic of the screen canvases laid out in screen pixels
// (origin at the lower-left), in drawing order, with its tint, opacity and clip. A panel whose
// animator is closed is away, with everything on it. The renderer
// draws exactly this list and touches are tested against exactly this list, so what a player
// sees is what a finger (or the console's `click` and `press`) reaches.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Registries.hpp"

namespace kavrel {

class Camera;
class Canvas;
class ColorPicker;
class Graphic;
class Selectable;
class Image;
class ScrollRect;

struct UiElement {
    Graphic* graphic = nullptr;  // null for the plain look of a control that has no pictures
    const GameObject* owner = nullptr;
    Rect rect;        // screen pixels
    Rect clip;        // screen pixels; the whole screen when nothing clips
    Color color;      // tint with the selectable's state and the groups' opacity applied
    float scale = 1;  // screen pixels per canvas unit (text sizes)
    bool catchesTouches = false;
    const std::string* text = nullptr;    // a label's text (an input field's own text for its label)
    bool caret = false;                   // a focused input field's label: it shows the caret
    int caretOffset = 0;                  // byte offset of the caret in the text
    float fill = 1;                       // images: the shown share; 1 for everything else
    const ColorPicker* picker = nullptr;  // a colour picker's own field, drawn from its colour
};

// How a colour picker's rectangle is shared: the saturation (across) by value (up) field, and
// the hue strip beside it (hue 0 at the bottom).
void ColorPickerParts(Rect r, Rect& field, Rect& hueStrip);

// A world-space canvas as laid out: its widgets in canvas units inside its own rectangle, and
// where that rectangle floats in the scene.
struct WorldCanvasLayout {
    const Canvas* canvas = nullptr;
    Matrix3x4 world;  // canvas units (origin at its rectangle's lower-left) to world space
    int layer = 0;
    size_t first = 0, count = 0;  // its elements in UiLayout::worldElements()
    // The camera whose eye a touch is cast from, or null when there is none.
    const Camera* camera = nullptr;
    Matrix3x4 cameraWorld;
};

class UiLayout {
  public:
    // Lays out every shown screen-space canvas for a screen of that size, canvases in their
    // sorting order, each one's widgets in tree order (later on top).
    void Build(const Registries& registries, Vector2 screen);
    // Layouts built so far in this process, by anyone.
    static uint64_t builds();
    const std::vector<UiElement>& elements() const { return elements_; }
    // World-space canvases; their elements' rects and clips are in canvas units.
    const std::vector<WorldCanvasLayout>& worldCanvases() const { return worldCanvases_; }
    const std::vector<UiElement>& worldElements() const { return worldElements_; }
    Vector2 screen() const { return screen_; }

    // The topmost element that catches a touch at a screen point, or null. Screen canvases come
    // first; behind them a touch goes on into the scene and lands on the nearest world canvas.
    const UiElement* HitTest(Vector2 point) const;
    // The control a touch there operates: the nearest selectable at or above the element hit.
    Selectable* SelectableAt(Vector2 point) const;
    // Where an object's rectangle is drawn in screen pixels (on a world canvas: the box around
    // its projection); false when it is on no shown canvas.
    bool DrawnRect(const GameObject& obj, Rect& out) const;
    // What stops a finger at the drawn centre of `obj`: the element that catches the touch
    // first when it belongs to something else, or null when the finger would reach `obj`.
    const UiElement* Covering(const GameObject& obj) const;

  private:
    struct Walk;
    void BuildWorld(const Registries& registries, const Canvas& c);
    const UiElement* HitWorld(Vector2 point) const;
    std::vector<UiElement> elements_;
    // Screen canvases sorted below 0 (the garage's drag surface) lie behind the world canvases
    // for touches, as a backdrop does; the elements before this index are theirs.
    size_t firstFrontElement_ = 0;
    std::vector<UiElement> worldElements_;
    std::vector<WorldCanvasLayout> worldCanvases_;
    std::unordered_map<const GameObject*, Rect> rects_;
    Vector2 screen_{};
};

// A finger or the mouse on the interface: down picks the control under it (it is drawn
// pressed), up over the same control operates it, a slider follows the finger. Its answer
// says what happened, for the console.
class UiPointer {
  public:
    std::string Down(const UiLayout& layout, Vector2 point);
    std::string Move(const UiLayout& layout, Vector2 point);
    std::string Up(const UiLayout& layout, Vector2 point);
    // A whole tap: down and up at one point.
    std::string Click(const UiLayout& layout, Vector2 point);
    // The control held down now (drawn in its pressed look), or null.
    Selectable* pressed() const { return pressed_.get(); }

    static UiPointer& Main();  // the one the window, the console and the renderer share

  private:
    Ref<Selectable> pressed_;
    bool onHue_ = false;  // a colour picker's drag began on its hue strip
    // A finger that went down in a scroll view: past a few pixels it scrolls instead of tapping.
    Ref<ScrollRect> scroll_;
    Vector2 downAt_{}, scrollFrom_{};
    bool scrolling_ = false;
};

}  // namespace kavrel
