#include "platform/text/TextEditing.hpp"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Time.hpp"
#include "platform/text/detail/Utf8.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

bool IsExtend(char32_t c) {
    if (c == 0x200D) return true;                                                       // joiner
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;    // variation selectors
    if ((c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F)) return true;  // skin tones, tags
    auto cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool IsPictographic(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF);
}

bool IsRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Whether a grapheme boundary lies between code points i-1 and i.
bool BreaksBefore(const std::vector<char32_t>& cps, size_t i, int regionalRun) {
    char32_t prev = cps[i - 1], c = cps[i];
    if (prev == '\r' && c == '\n') return false;
    if (prev == '\r' || prev == '\n' || c == '\r' || c == '\n') return true;
    // The half-space stands alone: the typist put it there and takes it back on its own.
    if (c == 0x200C || prev == 0x200C) return true;
    if (IsExtend(c)) return false;
    if (prev == 0x200D && IsPictographic(c)) return false;
    if (IsRegionalIndicator(prev) && IsRegionalIndicator(c)) return regionalRun % 2 == 0;
    return true;
}

int Clamp(std::string_view s, int offset) {
    return std::clamp(offset, 0, static_cast<int>(s.size()));
}

}  // namespace

std::vector<int> GraphemeBoundaries(std::string_view utf8) {
    text::CodePoints cp = text::DecodeUtf8(utf8);
    std::vector<int> out;
    out.reserve(cp.cps.size() + 1);
    out.push_back(0);
    int regional = 0;  // regional indicators in a row before i, flags pair them up
    for (size_t i = 1; i < cp.cps.size(); ++i) {
        regional = IsRegionalIndicator(cp.cps[i - 1]) ? regional + 1 : 0;
        if (BreaksBefore(cp.cps, i, regional)) out.push_back(cp.offsets[i]);
    }
    if (!utf8.empty()) out.push_back(static_cast<int>(utf8.size()));
    return out;
}

int SnapCaret(std::string_view utf8, int offset) {
    offset = Clamp(utf8, offset);
    auto b = GraphemeBoundaries(utf8);
    auto it = std::upper_bound(b.begin(), b.end(), offset);
    return *(it - 1);
}

int NextCaretPosition(std::string_view utf8, int offset) {
    auto b = GraphemeBoundaries(utf8);
    auto it = std::upper_bound(b.begin(), b.end(), Clamp(utf8, offset));
    return it == b.end() ? static_cast<int>(utf8.size()) : *it;
}

int PreviousCaretPosition(std::string_view utf8, int offset) {
    auto b = GraphemeBoundaries(utf8);
    auto it = std::lower_bound(b.begin(), b.end(), Clamp(utf8, offset));
    return it == b.begin() ? 0 : *(it - 1);
}

float CaretVisualX(const TextLayout& layout, std::string_view utf8, int offset, int* line) {
    offset = Clamp(utf8, offset);
    // Before the character that follows the caret: its leading edge.
    for (const TextCluster& c : layout.clusters) {
        if (offset < c.begin || offset >= c.end) continue;
        if (line) *line = c.line;
        // Inside a ligature: a share of its width by bytes.
        float f = static_cast<float>(offset - c.begin) / static_cast<float>(std::max(c.end - c.begin, 1));
        return c.rtl ? c.x1 - f * (c.x1 - c.x0) : c.x0 + f * (c.x1 - c.x0);
    }
    // At the end of a line or of the text: the trailing edge of the character before.
    for (const TextCluster& c : layout.clusters) {
        if (offset <= c.begin || offset > c.end) continue;
        if (line) *line = c.line;
        return c.rtl ? c.x0 : c.x1;
    }
    // An empty line: where its first letter would go.
    int li = 0;
    for (size_t i = 0; i < layout.lineInfo.size(); ++i)
        if (layout.lineInfo[i].begin <= offset) li = static_cast<int>(i);
    if (line) *line = li;
    if (layout.lineInfo.empty()) return 0;
    const TextLine& l = layout.lineInfo[li];
    return l.rtl ? l.x1 : l.x0;
}

int MoveCaretVisual(const TextLayout& layout, std::string_view utf8, int offset, bool toRight) {
    offset = SnapCaret(utf8, offset);
    if (layout.clusters.empty()) {
        // Nothing laid out (no fonts): move logically, the way the text runs.
        bool forward = toRight != layout.rightToLeft;
        return forward ? NextCaretPosition(utf8, offset) : PreviousCaretPosition(utf8, offset);
    }
    int line = 0;
    float x = CaretVisualX(layout, utf8, offset, &line);
    // Positions drawn at one x (around a half-space, at a change of direction) are taken one
    // by one, in the logical order the key moves in on this line.
    bool lineRtl = line < static_cast<int>(layout.lineInfo.size()) && layout.lineInfo[line].rtl;
    bool forward = toRight != lineRtl;
    int best = offset;
    float bestDist = 0;
    bool found = false;
    for (int b : GraphemeBoundaries(utf8)) {
        if (b == offset) continue;
        int bl = 0;
        float bx = CaretVisualX(layout, utf8, b, &bl);
        if (bl != line) continue;
        float dist = toRight ? bx - x : x - bx;
        bool same = std::fabs(dist) <= 0.01f;
        if (same) dist = 0;
        if (!(dist > 0 || (same && (forward ? b > offset : b < offset)))) continue;
        bool nearer = !found || dist < bestDist - 0.01f ||
                      (std::fabs(dist - bestDist) <= 0.01f && std::abs(b - offset) < std::abs(best - offset));
        if (nearer) {
            best = b;
            bestDist = dist;
            found = true;
        }
    }
    return best;
}

int CaretFromPoint(const TextLayout& layout, std::string_view utf8, Vector2 point) {
    int line = 0;
    for (size_t i = 0; i < layout.lineInfo.size(); ++i)
        if (point.y >= layout.lineInfo[i].top) line = static_cast<int>(i);
    int best = 0;
    float bestDist = 0;
    bool found = false;
    for (int b : GraphemeBoundaries(utf8)) {
        int bl = 0;
        float d = std::fabs(CaretVisualX(layout, utf8, b, &bl) - point.x);
        if (bl != line || (found && d >= bestDist)) continue;
        best = b;
        bestDist = d;
        found = true;
    }
    return found ? best : SnapCaret(utf8, static_cast<int>(utf8.size()));
}

int DeletePreviousGrapheme(std::string& utf8, int offset) {
    offset = SnapCaret(utf8, offset);
    int from = PreviousCaretPosition(utf8, offset);
    utf8.erase(static_cast<size_t>(from), static_cast<size_t>(offset - from));
    return from;
}

int DeleteNextGrapheme(std::string& utf8, int offset) {
    offset = SnapCaret(utf8, offset);
    int to = NextCaretPosition(utf8, offset);
    utf8.erase(static_cast<size_t>(offset), static_cast<size_t>(to - offset));
    return offset;
}

namespace {

// A held editing key repeats, as on any keyboard: after a pause, then steadily, once a frame
// at most.
constexpr double kRepeatDelay = 0.5, kRepeatInterval = 0.05;
struct Repeat {
    std::string key;
    double nextAt = 0;
};
Repeat& HeldKey() {
    static Repeat r;
    return r;
}

bool Pressed(const char* key) {
    Repeat& r = HeldKey();
    double now = Time::unscaledTime();
    if (Input::GetKeyDown(key)) {
        r.key = key;
        r.nextAt = now + kRepeatDelay;
        return true;
    }
    if (r.key == key && Input::GetKey(key) && now + 1e-9 >= r.nextAt) {
        r.nextAt = std::max(r.nextAt + kRepeatInterval, now);
        return true;
    }
    return false;
}

constexpr const char* kRepeatingKeys[] = {"backspace", "delete", "left", "right"};

// The field's text laid out as its text widget shows it, for the arrow keys.
const TextLayout& FieldLayout(const InputField& field) {
    TextStyle style;
    if (Text* t = field.textComponent.get()) {
        Vector2 box;
        if (RectTransform* rt = t->rectTransform()) box = {rt->rect().width, rt->rect().height};
        style = StyleOf(*t, box);
    }
    return TextSystem::Get().Layout(&field, field.text(), style);
}

}  // namespace

void EditInputField(InputField& field, std::string_view typed) {
    std::string text = field.text();
    int caret = SnapCaret(text, field.caretPosition);
    bool editable = !field.readOnly;

    // Typing goes in at the caret, a character at a time, so the filter and the limit judge
    // each one where it lands.
    if (editable && !typed.empty()) {
        text::CodePoints cp = text::DecodeUtf8(typed);
        for (size_t i = 0; i < cp.cps.size(); ++i) {
            std::string_view one = typed.substr(cp.offsets[i], cp.offsets[i + 1] - cp.offsets[i]);
            if (cp.cps[i] < 0x20 && cp.cps[i] != '\n') continue;
            std::string candidate = text.substr(0, caret);
            candidate.append(one).append(text, caret);
            if (field.Validate(candidate) != candidate) continue;
            text = std::move(candidate);
            caret += static_cast<int>(one.size());
        }
    }
    if (Pressed("backspace") && editable) caret = DeletePreviousGrapheme(text, caret);
    if (Pressed("delete") && editable) caret = DeleteNextGrapheme(text, caret);
    if (text != field.text()) field.setText(text);

    bool left = Pressed("left"), right = Pressed("right");
    bool home = Input::GetKeyDown("home"), end = Input::GetKeyDown("end");
    if (left || right || home || end) {
        const TextLayout& layout = FieldLayout(field);
        const std::string& now = field.text();
        caret = std::min(caret, static_cast<int>(now.size()));
        if (left != right) caret = MoveCaretVisual(layout, now, caret, right);
        if (home || end) {
            // The caret's line, from its logical start or to its logical end.
            int line = 0;
            CaretVisualX(layout, now, caret, &line);
            int b = 0, e = static_cast<int>(now.size());
            if (line < static_cast<int>(layout.lineInfo.size())) {
                b = layout.lineInfo[line].begin;
                e = layout.lineInfo[line].end;
            }
            caret = home ? b : e;
        }
    }
    field.caretPosition = SnapCaret(field.text(), caret);
}

void EditFocusedInputField() {
    InputField* field = InputField::focusedField();
    if (!field || !field->CanUse()) return;
    const std::string& typed = Input::inputString();
    if (typed.empty() && !Input::anyKeyDown() &&
        std::none_of(std::begin(kRepeatingKeys), std::end(kRepeatingKeys),
                     [](const char* k) { return Input::GetKey(k); }))
        return;
    EditInputField(*field, typed);
}

}  // namespace kavrel
