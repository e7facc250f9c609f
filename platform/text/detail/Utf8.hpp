#pragma once
// UTF-8 to code points with the byte offset each one came from. Bytes that are no valid UTF-8
// become U+FFFD, one per byte, so a broken text still lays out and keeps its offsets.
#include <string_view>
#include <vector>

namespace kavrel::text {

struct CodePoints {
    std::vector<char32_t> cps;
    std::vector<int> offsets;  // byte offset of each code point, then the text's size
};

inline CodePoints DecodeUtf8(std::string_view s) {
    CodePoints out;
    out.cps.reserve(s.size());
    out.offsets.reserve(s.size() + 1);
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        out.offsets.push_back(static_cast<int>(i));
        if (!ok) {
            out.cps.push_back(0xFFFD);
            ++i;
        } else {
            out.cps.push_back(c);
            i += len;
        }
    }
    out.offsets.push_back(static_cast<int>(s.size()));
    return out;
}

}  // namespace kavrel::text
