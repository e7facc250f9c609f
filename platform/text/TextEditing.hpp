#pragma once
// Carets and editing for input fields. Text stays in logical order; the caret is a byte
// offset that always sits between graphemes (a letter with its marks is one). The caret moves
// logically by grapheme, the arrow keys move it visually on the laid-out line, and Backspace
// removes the logically previous grapheme. A zero-width non-joiner is a grapheme of its own,
// so a Persian typist can take back just the half-space.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Text.hpp"

namespace kavrel {

class InputField;

// Every caret position in `utf8`: 0, each grapheme start, and the end.
std::vector<int> GraphemeBoundaries(std::string_view utf8);
// The boundary at or before `offset` (an offset inside a grapheme snaps back).
int SnapCaret(std::string_view utf8, int offset);
int NextCaretPosition(std::string_view utf8, int offset);
int PreviousCaretPosition(std::string_view utf8, int offset);

// The caret's x in a layout of `utf8` (pixels in the label's box) and its line.
float CaretVisualX(const TextLayout& layout, std::string_view utf8, int offset, int* line = nullptr);
// The caret one step to the right or to the left as the line is drawn; it stays put at the
// line's visual edge.
int MoveCaretVisual(const TextLayout& layout, std::string_view utf8, int offset, bool toRight);

// The caret position nearest to a point in the label's box (pixels, origin top-left, y down),
// for a tap or click into a field: the line under the point, then the nearest boundary on it.
int CaretFromPoint(const TextLayout& layout, std::string_view utf8, Vector2 point);

// Removes the grapheme before `offset`; returns the new caret. Nothing at the start.
int DeletePreviousGrapheme(std::string& utf8, int offset);
int DeleteNextGrapheme(std::string& utf8, int offset);

// One frame of editing for the focused input field: this frame's typed text goes in at the
// caret (through the field's filter and character limit), then "backspace", "delete", "left",
// "right", "home" and "end". Called by the engine once a frame; does nothing without a focused,
// usable field.
void EditFocusedInputField();
// The same for one field, whether focused or not (tests, the console).
void EditInputField(InputField& field, std::string_view typed);

}  // namespace kavrel
