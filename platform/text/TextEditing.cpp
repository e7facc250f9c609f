#include "platform/text/TextEditing.hpp"

#include "platform/UI.hpp"

namespace kavrel {

namespace {
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

std::vector<int> GraphemeBoundaries(std::string_view utf8) {
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(utf8.size()); ++i)
        if (!IsContinuation(static_cast<unsigned char>(utf8[i]))) out.push_back(i);
    out.push_back(static_cast<int>(utf8.size()));
    return out;
}
int SnapCaret(std::string_view utf8, int offset) {
    int best = 0;
    for (int b : GraphemeBoundaries(utf8))
        if (b <= offset) best = b;
    return best;
}
int NextCaretPosition(std::string_view utf8, int offset) {
    for (int b : GraphemeBoundaries(utf8))
        if (b > offset) return b;
    return static_cast<int>(utf8.size());
}
int PreviousCaretPosition(std::string_view utf8, int offset) {
    int best = 0;
    for (int b : GraphemeBoundaries(utf8))
        if (b < offset) best = b;
    return best;
}
float CaretVisualX(const TextLayout&, std::string_view, int, int* line) {
    if (line) *line = 0;
    return 0;
}
int MoveCaretVisual(const TextLayout&, std::string_view utf8, int offset, bool toRight) {
    return toRight ? NextCaretPosition(utf8, offset) : PreviousCaretPosition(utf8, offset);
}
int DeletePreviousGrapheme(std::string& utf8, int offset) {
    int from = PreviousCaretPosition(utf8, offset);
    utf8.erase(from, offset - from);
    return from;
}
int DeleteNextGrapheme(std::string& utf8, int offset) {
    int to = NextCaretPosition(utf8, offset);
    utf8.erase(offset, to - offset);
    return offset;
}
void EditFocusedInputField() {}
void EditInputField(InputField&, std::string_view) {}

}  // namespace kavrel
