#include "content/ItemPictures.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace kavrel::widgets {

namespace {

constexpr int kSize = 48;
constexpr float kPi = 3.14159265f;

// Paints a picture by asking `shade` for each pixel's colour (centre coordinates, -1..1 with y
// up); a transparent answer leaves the pixel clear.
std::shared_ptr<Sprite> Paint(const std::string& name, const std::function<Color32(float, float)>& shade) {
    auto tex = std::make_shared<Texture>(kSize, kSize, Color32{0, 0, 0, 0});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Texture rows run from the bottom up.
            float u = (x + 0.5f) / kSize * 2 - 1, v = (y + 0.5f) / kSize * 2 - 1;
            Color32 c = shade(u, v);
            if (c.a != 0) tex->SetPixel32(x, y, c);
        }
    tex->name = name;
    return Sprite::FromTexture(tex, name);
}

std::shared_ptr<Sprite> Cached(const std::string& name,
                               const std::function<std::shared_ptr<Sprite>()>& make) {
    static std::recursive_mutex mutex;  // a kind's icon may be an item's picture
    static std::map<std::string, std::shared_ptr<Sprite>> made;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto& s = made[name];
    if (!s) s = make();
    return s;
}

constexpr Color32 kClear{0, 0, 0, 0};
constexpr Color32 kTyre{30, 30, 34, 255};
constexpr Color32 kMetal{200, 204, 212, 255};
constexpr Color32 kDark{70, 72, 80, 255};
constexpr Color32 kLight{235, 235, 240, 255};

Color32 Hue(int n) {
    return Color32::From(
        Color::HSVToRGB(std::fmod(0.07f + 0.13f * static_cast<float>(n), 1.0f), 0.75f, 0.95f));
}

// The side of a car: a body from the wheels to the roof line, as a mask.
bool CarSide(float u, float v) {
    bool body = std::abs(u) < 0.92f && v > -0.35f && v < 0.05f;
    bool cabin = std::abs(u + 0.05f) < 0.5f - (v - 0.05f) * 0.6f && v >= 0.05f && v < 0.42f;
    return body || cabin;
}

bool Wheel(float u, float v) {
    for (float cx : {-0.55f, 0.55f})
        if ((u - cx) * (u - cx) + (v + 0.38f) * (v + 0.38f) < 0.05f) return true;
    return false;
}

}  // namespace

std::shared_ptr<Sprite> RimPicture(int n) {
    const std::string name = "RimPicture" + std::to_string(n);
    return Cached(name, [&] {
        const int spokes = 3 + n % 6;
        const float turn = 0.35f * static_cast<float>(n / 6);
        const bool deep = n % 2 == 1;
        return Paint(name, [=](float u, float v) {
            float r = std::sqrt(u * u + v * v);
            if (r > 0.98f) return kClear;
            if (r > 0.72f) return kTyre;
            if (r > 0.64f) return kMetal;  // the lip
            if (r < 0.14f) return kDark;   // the hub
            float a = std::atan2(v, u) + turn;
            float sector = 2 * kPi / static_cast<float>(spokes);
            float off = std::fmod(std::fmod(a, sector) + sector, sector) - sector / 2;
            float half = deep ? 0.11f : 0.2f;
            return std::abs(off) * r < half * 0.5f + 0.02f ? kMetal : kDark;
        });
    });
}

std::shared_ptr<Sprite> SpoilerPicture(int n) {
    const std::string name = "SpoilerPicture" + std::to_string(n);
    return Cached(name, [&] {
        const float height = 0.15f + 0.1f * static_cast<float>(n % 4);
        const float width = 0.45f + 0.08f * static_cast<float>(n % 3);
        const Color32 wing = n % 5 == 4 ? Color32{60, 60, 66, 255} : Hue(n);
        return Paint(name, [=](float u, float v) {
            // The boot the wing stands on.
            if (v < -0.35f && v > -0.7f && u > -0.95f && u < 0.95f) return kDark;
            if (n == 0) return kClear;
            float top = -0.35f + height + 0.3f;
            bool plank = std::abs(u) < width && v > top && v < top + 0.14f + 0.02f * (n % 2);
            bool posts = (std::abs(u - width * 0.6f) < 0.05f || std::abs(u + width * 0.6f) < 0.05f) &&
                         v >= -0.35f && v <= top;
            return plank || posts ? wing : kClear;
        });
    });
}

std::shared_ptr<Sprite> WrapPicture(int n) {
    const std::string name = "WrapPicture" + std::to_string(n);
    return Cached(name, [&] {
        const Color32 base{220, 222, 228, 255}, ink = Hue(n);
        const int pattern = n % 4;
        return Paint(name, [=](float u, float v) {
            if (Wheel(u, v)) return kTyre;
            if (!CarSide(u, v)) return kClear;
            if (n == 0) return base;
            bool on = false;
            switch (pattern) {
                case 0:
                    on = std::abs(v + 0.12f) < 0.07f;
                    break;  // a side stripe
                case 1:
                    on = std::fmod(u + v + 4, 0.4f) < 0.15f;
                    break;  // diagonals
                case 2:
                    on = (static_cast<int>((u + 2) * 5) + static_cast<int>((v + 2) * 5)) % 2 == 0;
                    break;
                default:
                    on = std::sin(u * 9) * 0.12f > v + 0.1f;
                    break;  // a wave
            }
            return on ? ink : base;
        });
    });
}

std::shared_ptr<Sprite> SwatchPicture() {
    return Cached("Swatch", [] {
        return Paint("Swatch", [](float u, float v) {
            float r = std::max(std::abs(u), std::abs(v));
            if (r > 0.95f) return kClear;
            return r > 0.8f ? kLight : Color32{255, 255, 255, 255};
        });
    });
}

std::shared_ptr<Sprite> KindIcon(const std::string& kind) {
    const std::string name = "KindIcon" + kind;
    return Cached(name, [&] {
        std::function<Color32(float, float)> shade;
        if (kind == "Rim") return RimPicture(2);
        if (kind == "Spoiler") return SpoilerPicture(1);
        if (kind == "Decal") return WrapPicture(1);
        if (kind == "Color") {
            // A paint drop.
            shade = [](float u, float v) {
                bool round = u * u + (v + 0.25f) * (v + 0.25f) < 0.36f;
                bool tip = v >= -0.25f && v < 0.85f && std::abs(u) < 0.6f * (0.85f - v) / 1.1f;
                return round || tip ? Color32{230, 70, 60, 255} : kClear;
            };
        } else if (kind == "Glass") {
            shade = [](float u, float v) {
                bool pane = v > -0.5f && v < 0.5f && std::abs(u) < 0.8f - (v + 0.5f) * 0.3f;
                return pane ? (u - v > 0.1f && u - v < 0.35f ? kLight : Color32{110, 170, 220, 255}) : kClear;
            };
        } else if (kind == "FrontLight") {
            shade = [](float u, float v) {
                if ((u + 0.35f) * (u + 0.35f) + v * v < 0.25f) return Color32{250, 230, 120, 255};
                bool beam = u > 0.25f && u < 0.95f && std::abs(std::fmod(v + 2.15f, 0.35f) - 0.17f) < 0.06f &&
                            std::abs(v) < 0.6f;
                return beam ? Color32{250, 230, 120, 255} : kClear;
            };
        } else if (kind == "Penomatic") {
            // A spring with an arrow up and down beside it.
            shade = [](float u, float v) {
                bool coil = std::abs(u + 0.2f) < 0.45f && std::abs(v) < 0.8f &&
                            std::abs(std::fmod(v + 2 + (u + 0.2f) * 0.3f, 0.3f) - 0.15f) < 0.05f;
                bool shaft = std::abs(u - 0.6f) < 0.06f && std::abs(v) < 0.7f;
                bool heads =
                    std::abs(v) > 0.5f && std::abs(v) < 0.9f && std::abs(u - 0.6f) < 0.9f - std::abs(v);
                return coil ? kMetal : shaft || heads ? Color32{250, 190, 60, 255} : kClear;
            };
        } else if (kind == "Police") {
            shade = [](float u, float v) {
                if (std::abs(v) > 0.25f || std::abs(u) > 0.9f) return kClear;
                return u < 0 ? Color32{230, 40, 40, 255} : Color32{50, 90, 240, 255};
            };
        } else if (kind == "Plate") {
            shade = [](float u, float v) {
                if (std::abs(u) > 0.95f || std::abs(v) > 0.42f) return kClear;
                if (u < -0.7f) return Color32{40, 90, 200, 255};
                bool digit = std::abs(v) < 0.2f && std::fmod(u + 2, 0.3f) < 0.14f && u > -0.6f && u < 0.88f;
                return digit ? Color32{20, 20, 20, 255} : kLight;
            };
        } else if (kind == "Sticker") {
            // A five-pointed star.
            shade = [](float u, float v) {
                float r = std::sqrt(u * u + v * v), a = std::atan2(u, v);
                float k = std::cos(std::fmod(std::abs(a), 2 * kPi / 5) - kPi / 5);
                float edge = 0.38f / std::max(0.4f, k * k * k);
                return r < std::min(0.95f, edge) ? Color32{250, 200, 40, 255} : kClear;
            };
        } else if (kind == "Kit") {
            shade = [](float u, float v) {
                if (Wheel(u, v)) return kTyre;
                bool skirt = std::abs(u) < 0.95f && v > -0.45f && v < -0.3f;
                return skirt ? Color32{250, 150, 40, 255} : CarSide(u, v) ? kMetal : kClear;
            };
        } else if (kind == "Interior") {
            // A steering wheel.
            shade = [](float u, float v) {
                float r = std::sqrt(u * u + v * v);
                bool ring = r > 0.65f && r < 0.9f;
                bool spokes = r < 0.7f && ((std::abs(v) < 0.1f) || (v < 0 && std::abs(u) < 0.1f));
                return ring || spokes || r < 0.22f ? kMetal : kClear;
            };
        } else {
            shade = [](float u, float v) { return u * u + v * v < 0.4f ? kLight : kClear; };
        }
        return Paint(name, shade);
    });
}

}  // namespace kavrel::widgets
