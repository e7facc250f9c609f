#pragma once
// A check of the interface as laid out, the way a player's eye would catch a broken screen: a
// shown label's text drawn over another label's text or over a button it is not part of, or
// lying outside the box it sits on (its window, its button) or off the screen; and a panel
// drawn over part of a button. It reads the
// laid-out tree (UiLayout) and the shaped text, not pixels, so a changed look does not move it.
#include <string>
#include <vector>

namespace kavrel {

class UiLayout;

struct UiLayoutFault {
    enum class Kind { TextOverText, TextOverButton, TextOutsideBox, PanelOverButton };
    Kind kind;
    std::string label;  // the label's (or the panel's) path
    std::string other;  // the other label, the button or the box (empty: the screen)
};

// "Canvas/Box/Text over Canvas/Box/Other", "... over button ...", "... outside ...".
std::string Describe(const UiLayoutFault& f);

// Every fault of the screen canvases as laid out, in drawing order of the labels. A label
// hidden under a panel drawn between it and what it touches is not a fault: a window over a
// screen hides what it covers.
std::vector<UiLayoutFault> CheckLayout(const UiLayout& layout);

}  // namespace kavrel
