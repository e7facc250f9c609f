#include "platform/text/Text.hpp"

#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/text/detail/Utf8.hpp"

namespace kavrel {

namespace {

using text::CodePoints;
using text::DecodeUtf8;

// --- fonts -----------------------------------------------------------------------------

enum FontSlot { kPersian, kLatin, kPersianBold, kLatinBold, kSlots };

// One font slot: the same file opened twice, in FreeType for drawing and in HarfBuzz for shaping.
// The pointers are plain, so copying a Font shares its handles and frees nothing; Unload releases
// them, going by `own`.
struct Font {
    std::string path;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    float upem = 1000;
    float ascender = 0, descender = 0;  // font units, descender positive downwards
    bool embolden = false;              // a bold slot served by the regular face
    bool own = true;                    // false when the face is shared with another slot

    // Glyph index 0 is the font's "missing" glyph, so a nonzero index means that the face really
    // covers the character.
    bool Has(char32_t c) const { return ft && FT_Get_Char_Index(ft, c) != 0; }
};

const char* const kPersianCandidates[] = {
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansArabic-Regular.ttf",
    "/usr/local/share/fonts/NotoSansArabic-Regular.ttf",
};
const char* const kLatinCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};

std::string FirstExisting(const char* const* list, size_t n) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // so the search simply moves on to the next candidate.
    for (size_t i = 0; i < n; ++i)
        if (std::filesystem::is_regular_file(list[i], ec)) return list[i];
    return {};
}

// "X-Regular.ttf" -> "X-Bold.ttf", "X.ttf" -> "X-Bold.ttf", when that file exists.
std::string BoldSibling(const std::string& path) {
    if (path.empty()) return {};
    std::filesystem::path p(path);
    std::string stem = p.stem().string();
    // "NotoSansArabic-Regular" has 22 characters; dropping the last 8 leaves "NotoSansArabic",
    // which gives "NotoSansArabic-Bold.ttf". The size test keeps a stem that is nothing but
    // "-Regular" from becoming empty.
    if (stem.size() > 8 && stem.ends_with("-Regular")) stem.resize(stem.size() - 8);
    auto bold = p.parent_path() / (stem + "-Bold" + p.extension().string());
    std::error_code ec;
    return std::filesystem::is_regular_file(bold, ec) ? bold.string() : std::string();
}

// --- script and bidi helpers -------------------------------------------------------------

hb_unicode_funcs_t* Unicode() {
    static hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    return funcs;
}

// Invisible characters: zero-width space and joiners, direction marks, soft hyphen, variation
// selectors. Build keeps them in the font of the character before them, and does not count them as
// missing when a face has no glyph for them.
bool IsDefaultIgnorable(char32_t c) {
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || c == 0x00AD ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

bool IsMark(char32_t c) {
    auto cat = hb_unicode_general_category(Unicode(), c);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Letters, digits and punctuation made for Arabic script (the Arabic comma, question mark and
// digits count as common script, but look right only in the Persian face).
bool IsArabicBlock(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Characters after which a line may break and which hang past its end. The figure space U+2007 is
// left out because it must not break, and U+00A0 is absent for the same reason. U+200B is
// included, so the control characters that Build turns into it are break points too.
bool IsBreakSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x200B || c == 0x3000 || (c >= 0x2000 && c <= 0x200A && c != 0x2007);
}

// A carriage return is not listed: Build has turned it into U+200B by the time this is asked, so
// "\r\n" ends one paragraph and not two.
bool IsParagraphEnd(char32_t c) {
    return c == '\n' || c == 0x2029;
}

// --- glyph atlas -------------------------------------------------------------------------

struct GlyphKey {
    // The slot, not the face: two slots sharing one face keep separate atlas entries.
    int font;
    unsigned gid;
    int px;
    bool embolden;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    // The fields overlap once shifted, so different keys may share a hash; the defaulted equality
    // above tells them apart.
    size_t operator()(const GlyphKey& k) const {
        return (static_cast<size_t>(k.font) * 1000003u) ^ (static_cast<size_t>(k.gid) << 20) ^
               (static_cast<size_t>(k.px) << 4) ^ static_cast<size_t>(k.embolden);
    }
};
struct AtlasGlyph {
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels; w == 0: nothing to draw
    int left = 0, top = 0;           // bitmap offset from the pen, y up
};

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasStartHeight = 256;
constexpr int kAtlasMaxHeight = 8192;
// Empty pixels kept to the right of and below each glyph, so that filtered sampling at its edge
// does not pick up a neighbour.
constexpr int kPad = 1;

// Where a quad's glyph lies in atlas pixels, kept so a taller atlas only rescales the uv.
struct QuadPixels {
    int x, y, w, h;
};

}  // namespace

struct TextSystem::Impl {
    struct Entry {
        std::string text;
        TextStyle style;
        TextLayout layout;
        std::vector<QuadPixels> pixels;
        // Zero until the entry has been laid out, which is how Layout tells a freshly created
        // entry from a usable one.
        int atlasHeight = 0;
        uint64_t atlasGeneration = 0;
    };

    // Keyed by the owner's address, which is compared but not dereferenced. References to elements
    // of an unordered_map survive rehashing, so a layout handed out by Layout stays in place while
    // other owners are added.
    std::unordered_map<const void*, Entry> cache;
    GlyphAtlas atlas;
    uint64_t generation = 0;  // grows when the atlas is cleared; cached layouts are then stale
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;
    // Shelf packing: glyphs go left to right from shelfX on a row starting at shelfY, and shelfH
    // is the tallest glyph on that row so far.
    int shelfX = 0, shelfY = 0, shelfH = 0;

    FT_Library library = nullptr;
    Font fonts[kSlots];
    // `tried` is set before loading begins, so a failed load is not repeated, nor logged again,
    // for each label. Unload resets it.
    bool loaded = false, tried = false, usable = false;
    std::string persianOverride, latinOverride;

    // Faces belong to the library, so they must be released before it is shut down.
    ~Impl() {
        Unload();
        if (library) FT_Done_FreeType(library);
    }

    // Shared slots hold copies of another slot's handles, and skipping them frees each handle
    // once. Glyphs are keyed by slot, and a slot may get a different face next time, so the atlas
    // and the cached layouts go as well. The FreeType library stays open for the next load.
    void Unload() {
        for (auto& f : fonts) {
            if (f.own) {
                if (f.hb) hb_font_destroy(f.hb);
                if (f.ft) FT_Done_Face(f.ft);
            }
            f = Font{};
        }
        loaded = tried = usable = false;
        ClearAtlas();
        cache.clear();
    }

    // Starts the atlas again at its smallest height. The version changes because the pixels did;
    // the generation changes because glyph positions recorded in earlier layouts no longer hold.
    void ClearAtlas() {
        glyphs.clear();
        atlas.width = kAtlasWidth;
        atlas.height = kAtlasStartHeight;
        atlas.pixels.assign(static_cast<size_t>(atlas.width) * atlas.height, 0);
        ++atlas.version;
        ++generation;
        shelfX = shelfY = shelfH = 0;
    }

    // Opens the file for both libraries, or leaves `ft` and `hb` null and returns false, so that
    // Share can overwrite the slot without losing a handle.
    bool Open(Font& f, const std::string& path) {
        f.path = path;
        if (FT_New_Face(library, path.c_str(), 0, &f.ft) != 0) {
            f.ft = nullptr;
            return false;
        }
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) {
            FT_Done_Face(f.ft);
            f.ft = nullptr;
            return false;
        }
        hb_face_t* face = hb_face_create(blob, 0);
        // HarfBuzz objects are reference counted: the face keeps the blob and the font keeps the
        // face, so these calls only drop the local references.
        hb_blob_destroy(blob);
        f.hb = hb_font_create(face);
        hb_face_destroy(face);
        f.upem = static_cast<float>(f.ft->units_per_EM ? f.ft->units_per_EM : 1000);
        // With the scale equal to the em size, shaping results come back in font units, and Build
        // turns them into pixels with size / upem.
        hb_font_set_scale(f.hb, static_cast<int>(f.upem), static_cast<int>(f.upem));
        f.ascender = static_cast<float>(f.ft->ascender);
        // FreeType gives the descender as negative below the baseline; the sign is flipped, so
        // -200 is stored as 200.
        f.descender = static_cast<float>(-f.ft->descender);
        return true;
    }

    // Loads all four slots once and remembers the outcome. After success each slot has a face, so
    // the rest of the code indexes `fonts` without checking for null.
    bool EnsureFonts() {
        if (tried) return usable;
        tried = true;
        if (!library && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            Log::Error("Text: FreeType could not start; labels are not drawn");
            return false;
        }
        std::string persian = !persianOverride.empty() ? persianOverride : Config::Get("text_font_persian");
        std::string latin = !latinOverride.empty() ? latinOverride : Config::Get("text_font_latin");
        // The built-in candidates are searched only when neither an override nor the configuration
        // names a file. A named file that fails to open is replaced by the other script's face,
        // not by a candidate.
        if (persian.empty()) persian = FirstExisting(kPersianCandidates, std::size(kPersianCandidates));
        if (latin.empty()) latin = FirstExisting(kLatinCandidates, std::size(kLatinCandidates));
        bool havePersian = !persian.empty() && Open(fonts[kPersian], persian);
        bool haveLatin = !latin.empty() && Open(fonts[kLatin], latin);
        if (!havePersian && !haveLatin) {
            Log::Error("Text: no font found (tried \"" + persian + "\" and \"" + latin +
                       "\"); set text_font_persian and text_font_latin. Labels are not drawn");
            return false;
        }
        if (!havePersian)
            Log::Warning("Text: Persian font \"" + persian + "\" not found; using the Latin one");
        if (!haveLatin) Log::Warning("Text: Latin font \"" + latin + "\" not found; using the Persian one");
        // A missing face is served by the other one, so every slot has a face.
        if (!havePersian) Share(kPersian, kLatin);
        // At most one of the two shares runs, since having neither face has already returned
        // above.
        if (!haveLatin) Share(kLatin, kPersian);
        // The bold slots come after the sharing because OpenBold may copy the regular slot, which
        // must hold a face by then. With an override set, no bold sibling is looked up beside the
        // regular file.
        OpenBold(kPersianBold, kPersian,
                 Config::Get("text_font_persian_bold", persianOverride.empty() ? BoldSibling(persian) : ""));
        OpenBold(kLatinBold, kLatin,
                 Config::Get("text_font_latin_bold", latinOverride.empty() ? BoldSibling(latin) : ""));
        ClearAtlas();
        usable = loaded = true;
        return true;
    }

    // The target slot must not own a face, because the assignment would drop its handles without
    // freeing them. The source slot remains the owner.
    void Share(int slot, int from) {
        Font copy = fonts[from];
        copy.own = false;
        fonts[slot] = copy;
    }
    void OpenBold(int slot, int regular, const std::string& path) {
        if (!path.empty() && Open(fonts[slot], path)) return;
        Share(slot, regular);
        // Makes Glyph thicken the outlines and Build widen the advances to match.
        fonts[slot].embolden = true;
    }

    // --- rasterising into the atlas ---

    // False when the atlas had to be cleared to make room: whatever was laid out before is stale.
    bool Place(int w, int h, int& x, int& y) {
        // Starts a new shelf below the tallest glyph of the current one. At shelfX 1000 a glyph 30
        // wide needs 1031 pixels, more than 1024; if the shelf is 20 high, the next begins 21 rows
        // lower.
        if (shelfX + w + kPad > atlas.width) {
            shelfY += shelfH + kPad;
            shelfX = 0;
            shelfH = 0;
        }
        // Only the height grows. With the width fixed, the resize keeps each old pixel at the same
        // x and y and fills the new rows with zero, so existing glyphs need no copying.
        while (shelfY + h + kPad > atlas.height) {
            if (atlas.height >= kAtlasMaxHeight) return false;
            atlas.height *= 2;
            atlas.pixels.resize(static_cast<size_t>(atlas.width) * atlas.height, 0);
        }
        x = shelfX;
        y = shelfY;
        shelfX += w + kPad;
        shelfH = std::max(shelfH, h);
        return true;
    }

    // Finds a glyph in the atlas or draws it there. `cleared` is set when everything else was
    // thrown out to make room, and the caller must then discard the quads it has collected. The
    // pointer holds until the atlas is next cleared; null means that the glyph did not fit even an
    // empty atlas.
    const AtlasGlyph* Glyph(int slot, unsigned gid, int px, bool& cleared) {
        const Font& f = fonts[slot];
        GlyphKey key{slot, gid, px, f.embolden};
        if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
        AtlasGlyph g;
        // The size is state of the face, which other sizes and slots share, so it has to be set
        // before each load.
        FT_Set_Pixel_Sizes(f.ft, 0, static_cast<FT_UInt>(px));
        // Unhinted, so drawn glyphs match the advances the shaper measured.
        if (FT_Load_Glyph(f.ft, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot s = f.ft->glyph;
            // The strength is in 1/64 pixel: 48 px gives 48 * 64 / 24 = 128, or two pixels, and
            // the floor of 32 is half a pixel. Build adds the same amount to the advance.
            if (f.embolden && s->format == FT_GLYPH_FORMAT_OUTLINE)
                FT_Outline_Embolden(&s->outline, std::max<FT_Pos>(px * 64 / 24, 32));
            if (FT_Render_Glyph(s, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& bm = s->bitmap;
                g.left = s->bitmap_left;
                g.top = s->bitmap_top;
                int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
                // An empty bitmap, such as a space, or one wider than the atlas keeps w == 0:
                // nothing is drawn, but its advance still moves the pen.
                if (w > 0 && h > 0 && w + kPad <= atlas.width) {
                    int x = 0, y = 0;
                    if (!Place(w, h, x, y)) {
                        ClearAtlas();
                        cleared = true;
                        if (!Place(w, h, x, y)) return nullptr;
                    }
                    // Copied row by row because the bitmap's pitch may differ from its width. This
                    // render mode gives one byte of coverage per pixel, the same layout as the
                    // atlas.
                    for (int r = 0; r < h; ++r) {
                        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
                        std::copy(src, src + w,
                                  atlas.pixels.begin() + static_cast<ptrdiff_t>(y + r) * atlas.width + x);
                    }
                    g.x = x;
                    g.y = y;
                    g.w = w;
                    g.h = h;
                    // This also covers any growth in Place, since a successful placement is
                    // followed by this copy.
                    ++atlas.version;
                }
            }
        }
        // Glyphs that failed to load or are blank are stored too, so they are not tried again at
        // each use.
        return &glyphs.emplace(key, g).first->second;
    }

    TextLayout Build(std::string_view utf8, const TextStyle& style, std::vector<QuadPixels>& pixels);
};

namespace {

struct ShapedGlyph {
    unsigned gid;
    // HarfBuzz reports clusters as indices into the array it was given, here the whole paragraph,
    // so no run offset has to be added.
    int cluster;  // code point index in the paragraph
    float advance, xOffset, yOffset;
};

// Characters of one level, script and font, shaped together; glyphs in visual order.
struct Run {
    int begin, end;  // code points in the paragraph
    int level;
    int font;
    hb_script_t script;
    std::vector<ShapedGlyph> glyphs;
};

// A run's part on one line.
struct Piece {
    const Run* run;
    int begin, end;
};

struct Paragraph {
    std::vector<char32_t> cps;
    // One entry longer than `cps`, so bytes[i + 1] is valid for each code point. For "a" followed
    // by a two-byte Arabic letter it holds 0, 1, 3.
    std::vector<int> bytes;  // byte offset in the whole text of each code point, then the end
    std::vector<FriBidiLevel> levels;
    bool rtl = false;
    std::vector<Run> runs;
    std::vector<float> width;  // advance per code point, a cluster's at its first one
};

// Folds the scripts that say nothing about a character into one "undecided" value, which the two
// passes in Build fill in.
hb_script_t ResolveScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN ? HB_SCRIPT_INVALID
                                                                                       : s;
}

}  // namespace

// Lays out the whole text. `pixels` gets one entry per quad, in the same order, and the quads' uvs
// are left to Normalise. A finished layout has at least one line, even for empty text; zero lines
// means that no font is usable or that the atlas was cleared midway.
TextLayout TextSystem::Impl::Build(std::string_view utf8, const TextStyle& style,
                                   std::vector<QuadPixels>& pixels) {
    TextLayout out;
    pixels.clear();
    if (!EnsureFonts()) return out;

    // Sizes become whole pixels, since glyphs are cached by integer size: 14.6 is laid out and
    // drawn at 15.
    const int px = std::clamp(static_cast<int>(std::lround(style.fontSize)), 1, 512);
    const float size = static_cast<float>(px);
    const int slotPersian = style.bold ? kPersianBold : kPersian;
    const int slotLatin = style.bold ? kLatinBold : kLatin;

    CodePoints all = DecodeUtf8(utf8);
    for (char32_t& c : all.cps) {
        // Each replacement is one code point for one, '3' becoming U+06F3, so the recorded byte
        // offsets still point into the caller's original text. The newline is spared because it
        // separates paragraphs below.
        if (style.persianDigits && c >= '0' && c <= '9') c = 0x06F0 + (c - '0');
        // Control characters have no glyph: a tab is a space, the rest take no room.
        else if (c == '\t')
            c = ' ';
        else if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F))
            c = 0x200B;
    }
    const int n = static_cast<int>(all.cps.size());

    // The label's own direction: as asked, or from its first strong character.
    bool labelRtl = style.direction == TextDirection::RightToLeft;
    if (style.direction == TextDirection::Auto) {
        // Looks for the first letter in the whole text, across paragraphs. Digits and punctuation
        // do not decide; without any letter the label stays left-to-right.
        for (char32_t c : all.cps) {
            FriBidiCharType t = fribidi_get_bidi_type(c);
            if (FRIBIDI_IS_LETTER(t)) {
                labelRtl = FRIBIDI_IS_RTL(t);
                break;
            }
        }
    }
    out.rightToLeft = labelRtl;

    // Line metrics cover both faces, so mixed lines sit on one baseline and keep their height.
    float ascent = 0, descent = 0;
    for (int s : {slotPersian, slotLatin}) {
        ascent = std::max(ascent, fonts[s].ascender * size / fonts[s].upem);
        descent = std::max(descent, fonts[s].descender * size / fonts[s].upem);
    }
    const float lineHeight = (ascent + descent) * std::max(style.lineSpacing, 0.0f);
    const bool wrap = style.wrap && style.boxWidth > 0;

    // One buffer serves all runs. It is destroyed before placement starts, so the early return
    // there leaves nothing behind.
    hb_buffer_t* buf = hb_buffer_create();
    hb_language_t persian = hb_language_from_string("fa", -1);
    hb_language_t other = hb_language_from_string("en", -1);

    struct Line {
        const Paragraph* para;
        int begin, end;  // code points, trailing spaces included
        int visibleEnd;  // without them
        float width;
    };
    // Held by pointer because each Line keeps the address of its paragraph, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<Paragraph>> paragraphs;
    std::vector<Line> lines;

    int start = 0;
    // The test is <= so that empty text still gives one empty paragraph, and a final newline gives
    // an empty last line: "a\n" has n = 2 and runs with start 0 and start 2.
    while (start <= n) {
        int stop = start;
        while (stop < n && !IsParagraphEnd(all.cps[stop])) ++stop;
        auto para = std::make_unique<Paragraph>();
        Paragraph& p = *para;
        p.cps.assign(all.cps.begin() + start, all.cps.begin() + stop);
        p.bytes.assign(all.offsets.begin() + start, all.offsets.begin() + stop + 1);
        const int len = static_cast<int>(p.cps.size());

        // Bidi levels, brackets paired so "(...)" mirrors as a pair.
        std::vector<FriBidiCharType> types(len);
        std::vector<FriBidiBracketType> brackets(len);
        p.levels.assign(len, 0);
        // The W variants are weak: in Auto a paragraph follows its own first strong character and
        // takes the label's direction only when it has none. An empty paragraph skips the analysis
        // and so keeps the label's direction.
        FriBidiParType base = style.direction == TextDirection::RightToLeft   ? FRIBIDI_PAR_RTL
                              : style.direction == TextDirection::LeftToRight ? FRIBIDI_PAR_LTR
                              : labelRtl                                      ? FRIBIDI_PAR_WRTL
                                                                              : FRIBIDI_PAR_WLTR;
        if (len > 0) {
            const auto* chars = reinterpret_cast<const FriBidiChar*>(p.cps.data());
            fribidi_get_bidi_types(chars, len, types.data());
            fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
            if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base,
                                                     p.levels.data()))
                std::fill(p.levels.begin(), p.levels.end(), FRIBIDI_IS_RTL(base) ? 1 : 0);
        }
        // Read after the analysis, which replaces a weak base with the direction it found.
        p.rtl = FRIBIDI_IS_RTL(base);

        // Script per character: neutrals and marks take their neighbours' script.
        std::vector<hb_script_t> scripts(len, HB_SCRIPT_INVALID);
        std::vector<hb_script_t> own(len);
        for (int i = 0; i < len; ++i) own[i] = hb_unicode_script(Unicode(), p.cps[i]);
        hb_script_t last = HB_SCRIPT_INVALID;
        // The forward pass hands each undecided character the script before it, and the backward
        // pass fills those at the start from what follows. In a bracketed Persian word the closing
        // bracket becomes Arabic in the first pass and the opening one in the second. Text with no
        // script at all, such as "123", ends as Latin.
        for (int i = 0; i < len; ++i) {
            hb_script_t s = ResolveScript(own[i]);
            if (s != HB_SCRIPT_INVALID) last = s;
            scripts[i] = last;
        }
        hb_script_t next = HB_SCRIPT_LATIN;
        for (int i = len - 1; i >= 0; --i) {
            if (scripts[i] != HB_SCRIPT_INVALID)
                next = scripts[i];
            else
                scripts[i] = next;
        }

        // Font per character: the face of its script; marks and joiners stay with their letter;
        // a glyph the face lacks comes from the other one.
        std::vector<int> font(len);
        for (int i = 0; i < len; ++i) {
            char32_t c = p.cps[i];
            // A mark moved to another face would land in another run and could no longer attach to
            // its letter, so it keeps the letter's font even if that face lacks it.
            bool follows = i > 0 && (own[i] == HB_SCRIPT_INHERITED || IsMark(c) || IsDefaultIgnorable(c));
            int f = follows                                          ? font[i - 1]
                    : own[i] == HB_SCRIPT_ARABIC || IsArabicBlock(c) ? slotPersian
                                                                     : slotLatin;
            // If neither face has the character the first choice stands; the shaper then yields
            // glyph 0, which is counted as missing. A plain space is common script outside the
            // Arabic blocks, so between Persian words it comes from the Latin slot and forms a run
            // of its own.
            if (!follows && !fonts[f].Has(c)) {
                int alt = f == slotPersian ? slotLatin : slotPersian;
                if (fonts[alt].Has(c)) f = alt;
            }
            font[i] = f;
        }

        // Runs of one level, script and font, each shaped on its own with the paragraph as context.
        for (int i = 0; i < len;) {
            int j = i + 1;
            while (j < len && p.levels[j] == p.levels[i] && scripts[j] == scripts[i] && font[j] == font[i])
                ++j;
            Run run{i, j, p.levels[i], font[i], scripts[i], {}};
            hb_buffer_clear_contents(buf);
            // Passes the whole paragraph but shapes only i to j. The surrounding text lets Arabic
            // letters pick their joined forms correctly across a run boundary.
            hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(p.cps.data()), len,
                                     static_cast<unsigned>(i), j - i);
            hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_set_script(buf, run.script);
            hb_buffer_set_language(buf, run.script == HB_SCRIPT_ARABIC ? persian : other);
            // Keeps characters in clusters of their own where shaping allows, and cluster numbers
            // in order along the run. The line breaking and the caret boxes rely on both.
            hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
            hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_DEFAULT |
                                                                    (i == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                                                    (j == len ? HB_BUFFER_FLAG_EOT : 0)));
            const Font& f = fonts[run.font];
            hb_shape(f.hb, buf, nullptr, 0);
            unsigned count = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
            const float k = size / f.upem;
            run.glyphs.reserve(count);
            for (unsigned g = 0; g < count; ++g) {
                int cl = static_cast<int>(info[g].cluster);
                if (info[g].codepoint == 0 && !IsDefaultIgnorable(p.cps[cl])) ++out.missingGlyphs;
                // A bold face drawn by thickening the regular one is a little wider.
                float extra = f.embolden && pos[g].x_advance != 0 ? std::max(size / 24.0f, 0.5f) : 0;
                // Scaled from font units to pixels; yOffset still points up and is subtracted at
                // placement.
                run.glyphs.push_back({info[g].codepoint, cl, pos[g].x_advance * k + extra,
                                      pos[g].x_offset * k, pos[g].y_offset * k});
            }
            p.runs.push_back(std::move(run));
            i = j;
        }

        // Widths per code point (a cluster's advance counts at its first character).
        std::vector<float>& width = p.width;
        width.assign(len, 0);
        for (const Run& r : p.runs)
            for (const ShapedGlyph& g : r.glyphs) width[g.cluster] += g.advance;
        // Cluster starts: a line may only break where a cluster begins.
        std::vector<char> clusterStart(len + 1, 0);
        clusterStart[len] = 1;
        for (const Run& r : p.runs) {
            clusterStart[r.begin] = 1;
            for (const ShapedGlyph& g : r.glyphs) clusterStart[g.cluster] = 1;
        }

        auto visibleEnd = [&](int a, int b) {
            while (b > a && IsBreakSpace(p.cps[b - 1])) --b;
            return b;
        };
        auto measure = [&](int a, int b) {
            float w = 0;
            for (int i = a; i < b; ++i) w += width[i];
            return w;
        };
        auto addLine = [&](int a, int b) {
            // Width stops at the last visible character, so trailing spaces do not push
            // right-aligned or centred text off its edge.
            int v = visibleEnd(a, b);
            lines.push_back({&p, a, b, v, measure(a, v)});
        };

        // Greedy breaking on shaped widths: after spaces, or inside a word too long for a line.
        int lineStart = 0;
        float lineWidth = 0;  // up to the end of the last word, its spaces included
        int i = 0;
        while (i < len) {
            int wordEnd = i;
            while (wordEnd < len && !IsBreakSpace(p.cps[wordEnd])) ++wordEnd;
            int spaceEnd = wordEnd;
            while (spaceEnd < len && IsBreakSpace(p.cps[spaceEnd])) ++spaceEnd;
            float word = measure(i, wordEnd);
            // With a box of 100, a line at 70 including its space and a word of 35, 105 exceeds
            // the box: the line ends before the word and the space hangs there. The 0.01 absorbs
            // float rounding, so text that fits exactly is not wrapped.
            if (wrap && lineStart < i && lineWidth + word > style.boxWidth + 0.01f) {
                addLine(lineStart, i);
                lineStart = i;
                lineWidth = 0;
            }
            if (wrap && lineStart == i && word > style.boxWidth + 0.01f) {
                // Cut the word at cluster starts, at least one cluster a line.
                int a = i;
                // With a box of 100 and five clusters of 40 each, 40 and 80 fit and 120 does not,
                // so two clusters make a line, then two more. The last one reaches the word's end
                // and is not emitted: it becomes the start of the current line, and following
                // words may join it.
                while (a < wordEnd) {
                    float w = 0;
                    int b = a;
                    int lastFit = -1;
                    for (int c = a + 1; c <= wordEnd; ++c) {
                        w += width[c - 1];
                        // The word's end always ends a piece, even inside a cluster.
                        if (!clusterStart[c] && c != wordEnd) continue;
                        // lastFit stays -1 until a cut has been accepted. A first cluster wider
                        // than the box is therefore taken anyway and stops the scan just below,
                        // which keeps the loop advancing.
                        if (w > style.boxWidth + 0.01f && lastFit > 0) break;
                        lastFit = c;
                        b = c;
                        if (w > style.boxWidth + 0.01f) break;
                    }
                    if (b <= a) b = wordEnd;  // always onwards
                    if (b >= wordEnd) {
                        lineStart = a;
                        lineWidth = measure(a, wordEnd);
                        break;
                    }
                    addLine(a, b);
                    a = b;
                    lineStart = a;
                }
                lineWidth += measure(wordEnd, spaceEnd);
                i = spaceEnd;
                continue;
            }
            lineWidth += word + measure(wordEnd, spaceEnd);
            i = spaceEnd;
        }
        // Emits what remains, and for an empty paragraph a line from 0 to 0, so blank lines keep
        // their height.
        addLine(lineStart, len);
        paragraphs.push_back(std::move(para));
        // Steps over the separator; after the last paragraph it makes start n + 1, which ends the
        // loop.
        start = stop + 1;
    }
    hb_buffer_destroy(buf);

    // Placement: lines top to bottom, each aligned to its paragraph's start or end.
    float maxWidth = 0;
    for (const Line& l : lines) maxWidth = std::max(maxWidth, l.width);
    // Without a box the widest line acts as one, so shorter lines are still aligned against it.
    const float boxW = style.boxWidth > 0 ? style.boxWidth : maxWidth;
    // Line spacing applies between lines only: three lines with 20 of ascent plus descent and a
    // spacing of 1.5 give 30 * 2 + 20 = 80.
    const float textH = lineHeight * static_cast<float>(lines.size() - 1) + (ascent + descent);
    // The enum is read as rows of three: value 5 gives column 2 and row 1, middle right.
    int col = static_cast<int>(style.alignment) % 3;  // 0 left, 1 centre, 2 right
    int row = static_cast<int>(style.alignment) / 3;  // 0 upper, 1 middle, 2 lower
    float top = 0;
    if (style.boxHeight > 0)
        top = row == 1 ? (style.boxHeight - textH) / 2 : row == 2 ? style.boxHeight - textH : 0;
    // The side the label starts on is its start; each paragraph aligns to its own start or end.
    bool toStart = col == 0 ? !labelRtl : labelRtl;

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        const Paragraph& p = *l.para;
        float x0 = 0;
        // In a right-to-left label aligned right, a Persian paragraph ends flush with the right
        // edge, while an English one starts at the left edge, each at its own start.
        if (col == 1)
            x0 = (boxW - l.width) / 2;
        else if (toStart != p.rtl)
            x0 = 0;  // start of a left-to-right paragraph or end of a right-to-left one
        else
            x0 = boxW - l.width;
        float lineTop = top + lineHeight * static_cast<float>(li);
        float baseline = lineTop + ascent;
        TextLine info;
        info.begin = p.bytes[l.begin];
        info.end = p.bytes[l.end];
        info.top = lineTop;
        info.baseline = baseline;
        info.height = lineHeight;
        info.x0 = x0;
        info.x1 = x0 + l.width;
        info.rtl = p.rtl;

        // The line's pieces in logical order, then reversed level by level into visual order;
        // a piece's own glyphs are already in visual order from the shaper.
        std::vector<Piece> pieces;
        // Clips each run to the line's visible part, so a run that wraps gives one piece per line
        // and is not shaped again. Trailing spaces are left out of the reordering and handled
        // after the glyphs.
        for (const Run& r : p.runs) {
            int a = std::max(r.begin, l.begin), b = std::min(r.end, l.visibleEnd);
            if (a < b) pieces.push_back({&r, a, b});
        }
        int maxLevel = 0, minOdd = 255;
        for (const Piece& pc : pieces) {
            maxLevel = std::max(maxLevel, pc.run->level);
            if (pc.run->level & 1) minOdd = std::min(minOdd, pc.run->level);
        }
        // From the highest level down to the lowest odd one, each stretch at that level or above
        // is reversed. Pieces A B C D E at levels 0 1 2 1 0 stay put at level 2, where C is alone,
        // and become A D C B E at level 1. With no odd level, minOdd is 255 and nothing moves.
        for (int lev = maxLevel; lev >= minOdd && lev > 0; --lev) {
            for (size_t a = 0; a < pieces.size();) {
                if (pieces[a].run->level < lev) {
                    ++a;
                    continue;
                }
                size_t b = a;
                while (b < pieces.size() && pieces[b].run->level >= lev) ++b;
                std::reverse(pieces.begin() + static_cast<ptrdiff_t>(a),
                             pieces.begin() + static_cast<ptrdiff_t>(b));
                a = b;
            }
        }

        float pen = x0;
        for (const Piece& pc : pieces) {
            const Run& r = *pc.run;
            bool rtl = r.level & 1;
            // The piece's cluster starts, to give each cluster its byte range.
            std::vector<int> starts;
            for (const ShapedGlyph& g : r.glyphs)
                if (g.cluster >= pc.begin && g.cluster < pc.end) starts.push_back(g.cluster);
            // Right-to-left glyphs arrive with falling clusters and a cluster may have several
            // glyphs, so the starts are sorted and made unique for the binary search in
            // clusterEnd.
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            auto clusterEnd = [&](int c) {
                auto it = std::upper_bound(starts.begin(), starts.end(), c);
                return it == starts.end() ? pc.end : *it;
            };
            for (const ShapedGlyph& g : r.glyphs) {
                if (g.cluster < pc.begin || g.cluster >= pc.end) continue;
                bool cleared = false;
                const AtlasGlyph* ag = Glyph(r.font, g.gid, px, cleared);
                // Quads gathered so far point at pixels that no longer exist, so the whole layout
                // is given up, not just this glyph.
                if (cleared) return {};  // the caller lays out again on the emptied atlas
                if (ag && ag->w > 0) {
                    GlyphQuad q;
                    // Layout y runs downwards while offsets and bitmap tops run upwards, hence the
                    // subtraction: with baseline 20, top 15 and no offset the box starts at y = 5.
                    q.box = {pen + g.xOffset + static_cast<float>(ag->left),
                             baseline - g.yOffset - static_cast<float>(ag->top), static_cast<float>(ag->w),
                             static_cast<float>(ag->h)};
                    q.cluster = p.bytes[g.cluster];
                    out.quads.push_back(q);
                    pixels.push_back({ag->x, ag->y, ag->w, ag->h});
                }
                int b0 = p.bytes[g.cluster], b1 = p.bytes[clusterEnd(g.cluster)];
                // Glyphs of one cluster next to each other make one box.
                if (!out.clusters.empty() && out.clusters.back().begin == b0 &&
                    out.clusters.back().line == (int)li)
                    out.clusters.back().x1 = pen + g.advance;
                else
                    out.clusters.push_back({b0, b1, pen, pen + g.advance, static_cast<int>(li), rtl});
                pen += g.advance;
            }
        }
        // Spaces at the end of a line hang past its edge: they move no text, but a caret after
        // them shows where the next letter goes.
        float hang = p.rtl ? info.x0 : info.x1;
        // Left-to-right lines grow to the right and others to the left. A line ending at 50 with
        // two spaces of 5 gets boxes 50 to 55 and 55 to 60, while its reported width stays the
        // same.
        for (int c = l.visibleEnd; c < l.end; ++c) {
            float w = p.width[c];
            float a = p.rtl ? hang - w : hang, b = p.rtl ? hang : hang + w;
            out.clusters.push_back({p.bytes[c], p.bytes[c + 1], a, b, static_cast<int>(li), p.rtl});
            hang = p.rtl ? a : b;
        }
        out.lineInfo.push_back(info);
        maxWidth = std::max(maxWidth, l.width);
    }
    out.lines = static_cast<int>(lines.size());
    out.size = {maxWidth, textH};
    return out;
}

// --- the system --------------------------------------------------------------------------

TextSystem& TextSystem::Get() {
    // Constructed on the first call; the language makes that initialisation happen once even if
    // several threads arrive together.
    static TextSystem system;
    return system;
}

TextSystem::TextSystem() : impl_(new Impl) {}
TextSystem::~TextSystem() {
    // `impl_` is an owning raw pointer, deleted here where Impl is a complete type and its
    // destructor can run.
    delete impl_;
}

TextStyle StyleOf(const Text& text, Vector2 boxPixels, float scale) {
    TextStyle s;
    s.fontSize = static_cast<float>(text.fontSize) * scale;
    // Best fit keeps a line inside a box too short for the asked size (a line takes about 1.3
    // sizes with its ascent and descent), down to the smallest size allowed.
    if (text.bestFit && boxPixels.y > 0)
        s.fontSize =
            std::max(static_cast<float>(text.minFontSize) * scale, std::min(s.fontSize, boxPixels.y / 1.3f));
    s.boxWidth = boxPixels.x;
    s.boxHeight = boxPixels.y;
    s.alignment = text.alignment;
    s.wrap = text.wrap;
    s.lineSpacing = text.lineSpacing;
    s.direction = text.rightToLeft ? TextDirection::RightToLeft : TextDirection::Auto;
    s.bold = text.bold;
    if (auto* rtl = dynamic_cast<const RtlText*>(&text)) s.persianDigits = !rtl->keepLatinDigits;
    return s;
}

namespace {
// A glyph at y 128 and 32 high has v 0.5 and height 0.125 in an atlas of 256 rows; once that
// doubles to 512 they become 0.25 and 0.0625. This is why the pixel rectangles are kept beside the
// quads.
void Normalise(TextLayout& l, const std::vector<QuadPixels>& pixels, const GlyphAtlas& atlas) {
    const float w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
    for (size_t i = 0; i < l.quads.size() && i < pixels.size(); ++i)
        l.quads[i].uv = {pixels[i].x / w, pixels[i].y / h, pixels[i].w / w, pixels[i].h / h};
}
}  // namespace

// Returns the owner's layout, rebuilding it when the text, the style or the atlas generation has
// changed. The reference lasts until the owner is forgotten or the fonts are replaced, but its
// contents change on a rebuild. Growth of the atlas is noticed here too, so uvs are current as of
// this call and should be fetched again after other texts were laid out.
const TextLayout& TextSystem::Layout(const void* owner, std::string_view utf8, const TextStyle& style) {
    auto& e = impl_->cache[owner];
    if (e.atlasGeneration == impl_->generation && e.atlasHeight > 0 && e.style == style && e.text == utf8) {
        // A taller atlas keeps every glyph where it was; only the uv scale changed.
        if (e.atlasHeight != impl_->atlas.height) {
            Normalise(e.layout, e.pixels, impl_->atlas);
            e.atlasHeight = impl_->atlas.height;
        }
        return e.layout;
    }
    e.text.assign(utf8);
    e.style = style;
    // Counts layouts made, not calls to Build: the second try below is not added.
    ++built_;
    e.layout = impl_->Build(utf8, style, e.pixels);
    if (e.layout.lines == 0 && impl_->usable)
        e.layout = impl_->Build(utf8, style, e.pixels);  // atlas was full
    Normalise(e.layout, e.pixels, impl_->atlas);
    e.atlasHeight = impl_->atlas.height;
    // Must be read after Build, which can raise the generation itself by loading the fonts or
    // clearing a full atlas. An earlier value would make this entry look stale at the next call.
    e.atlasGeneration = impl_->generation;
    return e.layout;
}

// For one-off measuring or drawing. Nothing refreshes the copy later, so its uvs hold only until
// the atlas next grows or is cleared.
TextLayout TextSystem::LayoutUncached(std::string_view utf8, const TextStyle& style) {
    ++built_;
    std::vector<QuadPixels> pixels;
    TextLayout l = impl_->Build(utf8, style, pixels);
    if (l.lines == 0 && impl_->usable) l = impl_->Build(utf8, style, pixels);
    Normalise(l, pixels, impl_->atlas);
    return l;
}

// Frees the entry of an owner that is going away. If its address is reused first, no wrong text
// appears, because Layout compares text and style as well.
void TextSystem::Forget(const void* owner) {
    impl_->cache.erase(owner);
}
void TextSystem::ForgetAll() {
    impl_->cache.clear();
}
const GlyphAtlas& TextSystem::atlas() {
    // Loading the fonts sizes and zeroes the atlas, so it is done before a reference is handed
    // out.
    impl_->EnsureFonts();
    return impl_->atlas;
}
bool TextSystem::ready() {
    return impl_->EnsureFonts();
}
// Nothing is opened here: Unload resets `tried`, and the next use loads from the new paths. An
// empty path returns that script to the configuration and the built-in candidates. References
// obtained earlier from Layout end with this call.
void TextSystem::SetFonts(std::string persianPath, std::string latinPath) {
    impl_->Unload();
    impl_->persianOverride = std::move(persianPath);
    impl_->latinOverride = std::move(latinPath);
}

}  // namespace kavrel
