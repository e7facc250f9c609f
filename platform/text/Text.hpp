#pragma once
// Text layout for the interface: Persian (right to left, joined) and Latin in one label.
//
// A label's UTF-8 text stays in logical order. Layout splits it into paragraphs, finds each
// paragraph's bidi levels, shapes every run of one level, script and font, breaks lines on the
// shaped widths and only then puts each line's runs in visual order, so no glyph is ever
// reversed twice. Each character takes the font that serves its script (the Persian font for
// Arabic script, the Latin font for the rest) and falls back to the other when a glyph is
// missing. Glyphs are rasterised once into a coverage atlas the renderer uploads.
//
// Layouts are cached per owner (normally the label): asking again with the same text and style
// returns the cached layout without shaping anything. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

enum class TextDirection {
    Auto,  // each paragraph from its first strong character; none: the label's first one
    LeftToRight,
    RightToLeft,
};

struct TextStyle {
    float fontSize = 14;  // pixels
    float boxWidth = 0;   // 0: no box, lines never wrap
    float boxHeight = 0;  // 0: the text's own height (vertical alignment has no room)
    // Left and right are read against the label's direction: the side a label of that
    // direction starts on is the start, and each paragraph aligns to its own start or end. A
    // right-aligned Persian label keeps an English paragraph on the left.
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    float lineSpacing = 1;
    TextDirection direction = TextDirection::Auto;
    bool bold = false;
    // 0-9 drawn as Persian digits (the text itself and its offsets stay as they are).
    bool persianDigits = false;
    bool operator==(const TextStyle&) const = default;
};

// One glyph to draw: where in the label's box (pixels, origin top-left, y down) and which part
// of the atlas (0..1). `cluster` is the byte offset in the text of the characters it draws.
struct GlyphQuad {
    Rect box;
    Rect uv;
    int cluster = 0;
};

// Where a stretch of the text landed, for carets and hit tests: bytes [begin, end) drawn
// between x0 and x1 (x0 <= x1) on `line`, right to left when `rtl`.
struct TextCluster {
    int begin = 0, end = 0;
    float x0 = 0, x1 = 0;
    int line = 0;
    bool rtl = false;
};

struct TextLine {
    int begin = 0, end = 0;  // bytes of the text on this line, logical order
    float top = 0, baseline = 0, height = 0;
    float x0 = 0, x1 = 0;  // the drawn extent
    bool rtl = false;      // the paragraph's direction
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<TextCluster> clusters;  // visual order within each line
    std::vector<TextLine> lineInfo;
    Vector2 size;  // the text's own extent in pixels: widest line, all lines' height
    int lines = 0;
    int missingGlyphs = 0;     // characters no font could draw
    bool rightToLeft = false;  // the label's direction
};

// The glyphs rasterised so far, 8-bit coverage, one byte a pixel, rows top to bottom. `version`
// grows whenever a glyph is added or the atlas grows; upload again when it changed.
struct GlyphAtlas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint64_t version = 0;
};

// The style a text widget asks for in a box of `boxPixels` at `scale` pixels per canvas unit:
// a right-to-left widget lays out right to left and, unless it keeps Latin digits, shows
// Persian ones.
TextStyle StyleOf(const Text& text, Vector2 boxPixels, float scale = 1);

class TextSystem {
  public:
    static TextSystem& Get();

    // The cached layout for `owner` when text and style are as last time; otherwise a new one.
    // The reference stays valid until the next Layout or Forget for the same owner.
    const TextLayout& Layout(const void* owner, std::string_view utf8, const TextStyle& style);
    // A layout of its own, not cached (tools, tests).
    TextLayout LayoutUncached(std::string_view utf8, const TextStyle& style);
    void Forget(const void* owner);
    void ForgetAll();

    const GlyphAtlas& atlas();
    // Layouts actually built (cache misses and uncached calls) since the start.
    uint64_t layoutsBuilt() const { return built_; }

    // Whether the fonts loaded; when not, layouts are empty and the reason was logged once.
    bool ready();
    // Font files: settings "text_font_persian" and "text_font_latin" (bold: ..._bold), else
    // the Noto Sans Arabic and DejaVu Sans of the system's font folders. Changing them drops
    // every cached layout and glyph.
    void SetFonts(std::string persianPath, std::string latinPath);

    struct Impl;

  private:
    TextSystem();
    ~TextSystem();
    Impl* impl_;
    uint64_t built_ = 0;
};

}  // namespace kavrel
