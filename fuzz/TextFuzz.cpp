// A label's text as a scene file, the store or a peer may hand it over, in any style: it lays
// out without a fault, every glyph and line points into the text, and the caret helpers keep
// the caret on grapheme boundaries whatever the keys do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/TextEditing.hpp"

using namespace kavrel;

namespace {

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

bool IsBoundary(const std::vector<int>& b, int offset) {
    for (int x : b)
        if (x == offset) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Log::SetEcho(false), true);
    (void)quiet;
    // Layout: style byte, box byte, then the text; the last bytes also drive the caret.
    if (size < 2 || size > 4096) return 0;
    TextStyle style;
    style.direction = static_cast<TextDirection>(data[0] % 3);
    style.alignment = static_cast<TextAnchor>((data[0] >> 2) % 9);
    style.bold = data[0] & 0x40;
    style.persianDigits = data[0] & 0x80;
    style.fontSize = 6.0f + static_cast<float>(data[1] % 40);
    style.boxWidth = (data[1] & 0x80) ? 0.0f : static_cast<float>(data[1]) * 2;
    style.wrap = data[1] & 0x40;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const int n = static_cast<int>(text.size());

    TextLayout l = TextSystem::Get().LayoutUncached(text, style);
    if (TextSystem::Get().ready() && l.lines < 1) Finding("no line for a text");
    for (const GlyphQuad& q : l.quads)
        if (q.cluster < 0 || q.cluster >= n) Finding("glyph outside the text");
    for (const TextCluster& c : l.clusters)
        if (c.begin < 0 || c.end > n || c.begin >= c.end || c.x0 > c.x1 + 0.01f) Finding("bad cluster");
    int lastEnd = 0;
    for (const TextLine& line : l.lineInfo) {
        if (line.begin < lastEnd || line.end < line.begin || line.end > n) Finding("lines out of order");
        lastEnd = line.end;
    }

    std::vector<int> b = GraphemeBoundaries(text);
    if (b.empty() || b.front() != 0 || b.back() != n) Finding("boundaries do not span the text");
    for (size_t i = 1; i < b.size(); ++i)
        if (b[i] <= b[i - 1]) Finding("boundaries not increasing");
    int caret = n;
    for (size_t i = 0; i < std::min<size_t>(size, 16); ++i) {
        uint8_t key = data[size - 1 - i] % 4;
        caret = key < 2    ? MoveCaretVisual(l, text, caret, key == 0)
                : key == 2 ? NextCaretPosition(text, caret)
                           : PreviousCaretPosition(text, caret);
        if (!IsBoundary(b, caret)) Finding("caret off a boundary");
        (void)CaretVisualX(l, text, caret);
    }
    std::string edited = text;
    int after = DeletePreviousGrapheme(edited, caret);
    if (after > caret || static_cast<int>(edited.size()) != n - (caret - after))
        Finding("backspace lost text");
    return 0;
}
