#include "platform/text/Text.hpp"

#include <unordered_map>

namespace kavrel {

struct TextSystem::Impl {
    struct Entry {
        std::string text;
        TextStyle style;
        TextLayout layout;
    };
    std::unordered_map<const void*, Entry> cache;
    GlyphAtlas atlas;
};

TextSystem& TextSystem::Get() {
    static TextSystem system;
    return system;
}

TextSystem::TextSystem() : impl_(new Impl) {}
TextSystem::~TextSystem() {
    delete impl_;
}

TextStyle StyleOf(const Text& text, Vector2 boxPixels, float scale) {
    TextStyle s;
    s.fontSize = static_cast<float>(text.fontSize) * scale;
    s.boxWidth = boxPixels.x;
    s.boxHeight = boxPixels.y;
    s.alignment = text.alignment;
    s.wrap = text.wrap;
    s.lineSpacing = text.lineSpacing;
    s.direction = text.rightToLeft ? TextDirection::RightToLeft : TextDirection::Auto;
    s.bold = text.bold;
    return s;
}

const TextLayout& TextSystem::Layout(const void* owner, std::string_view utf8, const TextStyle& style) {
    auto& e = impl_->cache[owner];
    if (e.layout.lines > 0 && e.text == utf8 && e.style == style) return e.layout;
    e.text = std::string(utf8);
    e.style = style;
    e.layout = LayoutUncached(utf8, style);
    return e.layout;
}

TextLayout TextSystem::LayoutUncached(std::string_view utf8, const TextStyle& style) {
    ++built_;
    TextLayout l;
    l.lines = 1;
    l.size = {0, style.fontSize};
    return l;
}

void TextSystem::Forget(const void* owner) {
    impl_->cache.erase(owner);
}
void TextSystem::ForgetAll() {
    impl_->cache.clear();
}
const GlyphAtlas& TextSystem::atlas() {
    return impl_->atlas;
}
bool TextSystem::ready() {
    return false;
}
void TextSystem::SetFonts(std::string, std::string) {}

}  // namespace kavrel
