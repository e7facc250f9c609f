#include "content/CarArt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "platform/render/Render.hpp"

namespace kavrel::carart {

namespace {

// Collects faces with flat normals; every face is wound counter-clockwise seen from outside,
// checked against a point inside the solid it belongs to.
class MeshBuilder {
  public:
    // Planar uvs: each face is projected along its main axis, scaled by `uvSpan`.
    explicit MeshBuilder(Vector3 uvSpan = {1, 1, 1}) : span_(uvSpan) {}

    void Polygon(const std::vector<Vector3>& pts, Vector3 inside) {
        if (pts.size() < 3) return;
        Vector3 c{};
        for (auto& p : pts) c += p;
        c = c / static_cast<float>(pts.size());
        Vector3 n = Vector3::Cross(pts[1] - pts[0], pts[2] - pts[0]);
        bool flip = Vector3::Dot(n, c - inside) < 0;
        auto base = static_cast<uint32_t>(mesh_->vertices.size());
        Vector3 nn = (flip ? -n : n).normalized();
        for (auto& p : pts) {
            mesh_->vertices.push_back(p);
            mesh_->normals.push_back(nn);
            mesh_->uv.push_back(uvFor(p, nn));
        }
        for (uint32_t i = 1; i + 1 < pts.size(); ++i) {
            uint32_t a = base, b = base + i, d = base + i + 1;
            if (flip) std::swap(b, d);
            mesh_->triangles.insert(mesh_->triangles.end(), {a, b, d});
        }
    }

    // Eight corners: bottom 0-3 and top 4-7, each ring going round the same way.
    void Hexahedron(const std::array<Vector3, 8>& c) {
        Vector3 inside{};
        for (auto& p : c) inside += p;
        inside = inside / 8.0f;
        Polygon({c[0], c[1], c[2], c[3]}, inside);
        Polygon({c[4], c[5], c[6], c[7]}, inside);
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            Polygon({c[i], c[j], c[j + 4], c[i + 4]}, inside);
        }
    }

    void Box(Vector3 centre, Vector3 size) {
        Vector3 h = size * 0.5f;
        std::array<Vector3, 8> c;
        for (int i = 0; i < 8; ++i) {
            int ring = i % 4;
            float sx = (ring == 0 || ring == 3) ? -1.f : 1.f;
            float sz = (ring < 2) ? -1.f : 1.f;
            float sy = i < 4 ? -1.f : 1.f;
            c[i] = centre + Vector3{sx * h.x, sy * h.y, sz * h.z};
        }
        Hexahedron(c);
    }

    // A box whose top is narrower and shorter than its bottom (bonnets, greenhouses).
    void Frustum(float y0, float y1, float bx, float bz0, float bz1, float tx, float tz0, float tz1) {
        Hexahedron({Vector3{-bx, y0, bz0}, Vector3{bx, y0, bz0}, Vector3{bx, y0, bz1}, Vector3{-bx, y0, bz1},
                    Vector3{-tx, y1, tz0}, Vector3{tx, y1, tz0}, Vector3{tx, y1, tz1},
                    Vector3{-tx, y1, tz1}});
    }

    // A convex side profile (z, y) pushed along x from x0 to x1.
    void PrismX(const std::vector<Vector2>& profile, float x0, float x1) {
        Vector3 inside{(x0 + x1) * 0.5f, 0, 0};
        for (auto& p : profile) inside += Vector3{0, p.y, p.x} / static_cast<float>(profile.size());
        std::vector<Vector3> left, right;
        for (auto& p : profile) {
            left.push_back({x0, p.y, p.x});
            right.push_back({x1, p.y, p.x});
        }
        Polygon(left, inside);
        Polygon(right, inside);
        for (size_t i = 0; i < profile.size(); ++i) {
            size_t j = (i + 1) % profile.size();
            Polygon({left[i], left[j], right[j], right[i]}, inside);
        }
    }

    // A cylinder along x.
    void CylinderX(Vector3 centre, float radius, float width, int segments) {
        float hx = width * 0.5f;
        std::vector<Vector3> capL, capR;
        for (int i = 0; i < segments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            Vector3 d{0, std::cos(a) * radius, std::sin(a) * radius};
            capL.push_back(centre + Vector3{-hx, 0, 0} + d);
            capR.push_back(centre + Vector3{hx, 0, 0} + d);
        }
        Polygon(capL, centre);
        Polygon(capR, centre);
        for (int i = 0; i < segments; ++i) {
            int j = (i + 1) % segments;
            Polygon({capL[i], capL[j], capR[j], capR[i]}, centre);
        }
    }

    // A bar from a to b with a square section.
    void Bar(Vector3 a, Vector3 b, float thick) {
        Vector3 dir = (b - a).normalized();
        Vector3 side =
            Vector3::Cross(dir, std::fabs(dir.y) > 0.9f ? Vector3::right() : Vector3::up()).normalized();
        Vector3 up = Vector3::Cross(side, dir).normalized();
        float h = thick * 0.5f;
        std::array<Vector3, 8> c;
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            Vector3 off = side * (s[i][0] * h) + up * (s[i][1] * h);
            c[i] = a + off;
            c[i + 4] = b + off;
        }
        Hexahedron(c);
    }

    std::shared_ptr<Mesh> Finish(std::string name) {
        mesh_->name = std::move(name);
        mesh_->RecalculateBounds();
        auto out = mesh_;
        mesh_ = std::make_shared<Mesh>();
        return out;
    }

  private:
    Vector2 uvFor(Vector3 p, Vector3 n) const {
        float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // u runs along the car on the sides and the top, across it front and back.
        if (ax >= ay && ax >= az) return {p.z / span_.z + 0.5f, p.y / span_.y + 0.5f};
        if (ay >= az) return {p.z / span_.z + 0.5f, p.x / span_.x + 0.5f};
        return {p.x / span_.x + 0.5f, p.y / span_.y + 0.5f};
    }

    Vector3 span_;
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

Vector3 Span(const CarModelData& m) {
    return {m.width, m.height, m.length};
}

}  // namespace

CarFrame FrameFor(const CarModelData& m, float wheelCentreY) {
    CarFrame f;
    float R = m.wheelRadius, L = m.length, H = m.height;
    f.ground = wheelCentreY - R;
    float clearance = 0.14f, belt = 0.58f, front = 0.15f, rear = -0.25f;
    switch (m.style) {
        case BodyStyle::Sedan:
            break;
        case BodyStyle::Hatchback:
            front = 0.16f, rear = -0.45f;
            break;
        case BodyStyle::Suv:
            clearance = 0.22f, belt = 0.6f, front = 0.2f, rear = -0.47f;
            break;
        case BodyStyle::Pickup:
            clearance = 0.2f, front = 0.2f, rear = -0.1f;
            break;
        case BodyStyle::Coupe:
            clearance = 0.1f, belt = 0.62f, front = 0.1f, rear = -0.22f;
            break;
    }
    f.sill = f.ground + clearance;
    f.belt = f.ground + H * belt;
    f.roof = f.ground + H;
    f.halfLength = L * 0.5f;
    f.halfWidth = m.width * 0.5f;
    f.cabinFront = L * front;
    f.cabinRear = L * rear;
    f.tyreWidth = 0.16f + R * 0.25f;
    f.trackHalf = f.halfWidth - f.tyreWidth * 0.5f - 0.03f;
    bool roofSpoiler =
        m.style == BodyStyle::Hatchback || m.style == BodyStyle::Suv || m.style == BodyStyle::Pickup;
    f.bootZ = roofSpoiler ? f.cabinRear + 0.12f : -f.halfLength + 0.18f;
    f.bootY = roofSpoiler ? f.roof : f.belt - 0.04f;
    return f;
}

std::shared_ptr<Mesh> BodyMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float hl = f.halfLength, hw = f.halfWidth * 0.99f;
    float bonnet = m.style == BodyStyle::Coupe ? 0.16f : m.style == BodyStyle::Suv ? 0.06f : 0.11f;
    float deck = m.style == BodyStyle::Sedan || m.style == BodyStyle::Coupe ? 0.04f : 0.0f;
    // Lower body: bumper to bumper, the bonnet sloping down to the nose.
    b.PrismX({{-hl, f.sill + 0.04f},
              {hl - 0.04f, f.sill + 0.04f},
              {hl, f.sill + 0.12f},
              {hl, f.belt - bonnet},
              {f.cabinFront, f.belt},
              {f.cabinRear, f.belt},
              {-hl, f.belt - deck}},
             -hw, hw);
    // Roof over the greenhouse.
    float rakeF = (f.cabinFront - f.cabinRear) * 0.28f, rakeR = (f.cabinFront - f.cabinRear) * 0.14f;
    if (m.style == BodyStyle::Suv || m.style == BodyStyle::Hatchback) rakeR *= 0.35f;
    float topX = f.halfWidth * 0.82f;
    b.Frustum(f.roof - 0.04f, f.roof, topX + 0.01f, f.cabinRear + rakeR - 0.01f, f.cabinFront - rakeF + 0.01f,
              topX - 0.02f, f.cabinRear + rakeR + 0.03f, f.cabinFront - rakeF - 0.03f);
    // A pickup's bed walls behind the cab.
    if (m.style == BodyStyle::Pickup) {
        float bedLen = f.cabinRear - 0.06f + hl;
        float bedZ = (f.cabinRear - 0.06f - hl) * 0.5f;
        b.Box({-hw + 0.03f, f.belt + 0.1f, bedZ}, {0.06f, 0.2f, bedLen});
        b.Box({hw - 0.03f, f.belt + 0.1f, bedZ}, {0.06f, 0.2f, bedLen});
        b.Box({0, f.belt + 0.1f, -hl + 0.03f}, {hw * 2, 0.2f, 0.06f});
    }
    return b.Finish("Body_0");
}

std::shared_ptr<Mesh> ExtraBodyMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float z = f.cabinFront - 0.12f;
    for (float side : {-1.f, 1.f}) {
        b.Box({side * (f.halfWidth + 0.05f), f.belt + 0.08f, z}, {0.1f, 0.08f, 0.12f});  // mirror
        b.Box({side * f.halfWidth, f.belt - 0.12f, f.cabinFront * 0.2f},
              {0.02f, 0.03f, 0.14f});  // door handle
    }
    return b.Finish("ExtraBody_0");
}

std::shared_ptr<Mesh> GlassMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float rakeF = (f.cabinFront - f.cabinRear) * 0.28f, rakeR = (f.cabinFront - f.cabinRear) * 0.14f;
    if (m.style == BodyStyle::Suv || m.style == BodyStyle::Hatchback) rakeR *= 0.35f;
    float bottomX = f.halfWidth * 0.94f, topX = f.halfWidth * 0.82f;
    b.Frustum(f.belt, f.roof - 0.04f, bottomX, f.cabinRear, f.cabinFront, topX, f.cabinRear + rakeR,
              f.cabinFront - rakeF);
    return b.Finish("Glass");
}

std::shared_ptr<Mesh> DashboardMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float w = f.halfWidth * 1.8f;
    b.Box({0, f.belt - 0.02f, f.cabinFront - 0.22f}, {w, 0.16f, 0.3f});
    b.Box({0, f.belt - 0.2f, f.cabinFront - 0.45f}, {0.22f, 0.2f, 0.4f});  // centre console
    return b.Finish("DashboardHigh_0");
}

std::shared_ptr<Mesh> SeatsMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    bool twoRows = m.style != BodyStyle::Coupe && m.style != BodyStyle::Pickup;
    float seatY = f.sill + 0.2f;
    float rows[2] = {f.cabinFront - 0.85f, f.cabinFront - 1.65f};
    for (int r = 0; r < (twoRows ? 2 : 1); ++r) {
        float z = std::max(rows[r], f.cabinRear + 0.35f);
        for (float side : {-1.f, 1.f}) {
            float x = side * f.halfWidth * 0.45f;
            b.Box({x, seatY, z}, {0.5f, 0.12f, 0.5f});
            b.Box({x, seatY + 0.32f, z - 0.24f}, {0.5f, 0.55f, 0.1f});
        }
    }
    return b.Finish("Seats");
}

std::shared_ptr<Mesh> SteeringWheelMesh(float radius) {
    MeshBuilder b;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        float a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
        b.Bar({std::cos(a0) * radius, std::sin(a0) * radius, 0},
              {std::cos(a1) * radius, std::sin(a1) * radius, 0}, 0.03f);
    }
    b.Box({0, 0, 0}, {0.09f, 0.09f, 0.05f});
    b.Bar({0, 0, 0}, {-radius, 0, 0}, 0.025f);
    b.Bar({0, 0, 0}, {radius, 0, 0}, 0.025f);
    return b.Finish("SteeringWheel_0");
}

std::shared_ptr<Mesh> RimMesh(const RimLook& look) {
    MeshBuilder b;
    float face = 0.05f + 0.2f * (1 - look.dish);  // a deep dish sets the spokes back
    b.CylinderX({0, 0, 0}, 0.72f, 0.55f, 24);     // barrel
    b.CylinderX({face, 0, 0}, 0.2f, 0.14f, 12);   // hub
    for (int i = 0; i < look.spokes; ++i) {
        float a = 2 * kPi * i / look.spokes;
        Vector3 dir{0, std::cos(a), std::sin(a)};
        b.Bar(Vector3{face, 0, 0} + dir * 0.16f, Vector3{0.26f, 0, 0} + dir * 0.7f,
              0.12f - look.spokes * 0.006f);
    }
    return b.Finish("RimPaint");
}

std::shared_ptr<Mesh> TyreMesh() {
    MeshBuilder b;
    b.CylinderX({0, 0, 0}, 1.0f, 1.0f, 28);
    return b.Finish("Tyre");
}

std::shared_ptr<Mesh> SpoilerMesh(const SpoilerLook& look, float carWidth, bool stockLip) {
    MeshBuilder b;
    float w = look.width * carWidth;
    if (stockLip) {
        b.Box({0, look.height * 0.5f + 0.01f, 0}, {w, look.height + 0.02f, look.chord});
        return b.Finish("SpoilerLip");
    }
    b.Box({0, look.height + 0.02f, -look.chord * 0.1f}, {w, 0.035f, look.chord});
    if (look.height > 0.05f) {
        for (float side : {-1.f, 1.f})
            b.Box({side * w * 0.3f, look.height * 0.5f + 0.01f, 0}, {0.03f, look.height, 0.08f});
        for (float side : {-1.f, 1.f})
            b.Box({side * w * 0.5f, look.height + 0.04f, -look.chord * 0.1f}, {0.01f, 0.1f, look.chord});
    }
    return b.Finish("Spoiler");
}

std::shared_ptr<Mesh> BodyKitMesh(int group, int variant, const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float v = static_cast<float>(variant);
    float hw = f.halfWidth, hl = f.halfLength;
    switch (group) {
        case 0:  // front bumper: deeper lips and intakes as the number grows
            b.Box({0, f.sill + 0.1f - v * 0.02f, hl - 0.06f},
                  {hw * 2 - 0.02f, 0.2f + v * 0.04f, 0.14f + v * 0.03f});
            for (int i = 0; i < variant; ++i)
                b.Box({(i - (variant - 1) * 0.5f) * 0.4f, f.sill + 0.12f, hl + 0.02f}, {0.25f, 0.06f, 0.04f});
            break;
        case 1:  // rear bumper with diffuser fins
            b.Box({0, f.sill + 0.1f - v * 0.02f, -hl + 0.06f},
                  {hw * 2 - 0.02f, 0.2f + v * 0.03f, 0.14f + v * 0.02f});
            for (int i = 0; i < variant * 2; ++i)
                b.Box({(i - (variant * 2 - 1) * 0.5f) * 0.15f, f.sill + 0.02f, -hl + 0.02f},
                      {0.02f, 0.08f, 0.2f});
            break;
        case 2:  // side skirts
            for (float side : {-1.f, 1.f})
                b.Box({side * (hw - 0.01f + v * 0.015f), f.sill + 0.04f - v * 0.01f, 0},
                      {0.04f + v * 0.02f, 0.08f + v * 0.02f, m.wheelbase - m.wheelRadius * 2.2f});
            break;
        case 3:  // hood, with a scoop from variant 1 on
            b.Box({0, f.belt - 0.1f, (hl + f.cabinFront) * 0.5f},
                  {hw * 1.6f, 0.02f, (hl - f.cabinFront) * 0.8f});
            if (variant > 0)
                b.Box({0, f.belt - 0.06f, (hl + f.cabinFront) * 0.5f},
                      {0.25f + v * 0.1f, 0.04f * v, 0.3f + v * 0.05f});
            break;
        default:  // wings: flares over the four wheels
            for (float side : {-1.f, 1.f})
                for (float zs : {-1.f, 1.f})
                    b.Box({side * (hw + v * 0.02f), f.ground + m.wheelRadius * 2 + 0.04f,
                           zs * m.wheelbase * 0.5f},
                          {0.04f + v * 0.03f, 0.06f, m.wheelRadius * 2.1f});
            break;
    }
    return b.Finish("BodyKit");
}

std::shared_ptr<Mesh> BoxMesh(Vector3 centre, Vector3 size) {
    MeshBuilder b;
    b.Box(centre, size);
    return b.Finish("Box");
}

// --- textures ------------------------------------------------------------------------------

namespace {

uint32_t Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
float Rand01(int x, int y, int seed) {
    return (Hash(x, y, seed) & 0xffffff) / static_cast<float>(0xffffff);
}

// Smooth value noise in 0..1 at a cell size of 1.
float Noise(float x, float y, int seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Rand01(x0, y0, seed), b = Rand01(x0 + 1, y0, seed);
    float c = Rand01(x0, y0 + 1, seed), d = Rand01(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Coverage 0..1 of the pattern at uv (0..1 each), before tiling by `scale`.
float Pattern(const std::string& p, float u, float v, int scale) {
    float s = static_cast<float>(scale);
    auto frac = [](float x) { return x - std::floor(x); };
    if (p == "stripes") {
        float t = frac(v * s * 2);
        return (t > 0.42f && t < 0.5f) || (t > 0.56f && t < 0.6f) ? 1.f : 0.f;
    }
    if (p == "racing") return (std::fabs(v - 0.5f) > 0.04f && std::fabs(v - 0.5f) < 0.14f) ? 1.f : 0.f;
    if (p == "checker") {
        int cu = static_cast<int>(std::floor(u * 8 * s)), cv = static_cast<int>(std::floor(v * 8 * s));
        return ((cu + cv) & 1) ? 1.f : 0.f;
    }
    if (p == "flames") {
        float tongue = 0.35f + 0.25f * std::sin(v * 6.2831f * 3 * s) * std::sin(v * 6.2831f * 1.3f) +
                       0.15f * Noise(v * 12, 3, 7);
        return u > 1 - tongue ? 1.f : 0.f;
    }
    if (p == "camo") return Noise(u * 6 * s, v * 6 * s, 11) > 0.55f ? 1.f : 0.f;
    if (p == "dots") {
        float cu = frac(u * 10 * s) - 0.5f, cv = frac(v * 10 * s) - 0.5f;
        return cu * cu + cv * cv < 0.09f ? 1.f : 0.f;
    }
    if (p == "carbon") {
        int cu = static_cast<int>(std::floor(u * 32 * s)), cv = static_cast<int>(std::floor(v * 32 * s));
        float t = frac((u + v) * 64 * s);
        return ((cu + cv) & 1) ? 0.35f + 0.3f * t : 0.65f - 0.3f * t;
    }
    if (p == "zigzag") {
        float tri = std::fabs(frac(u * 6 * s) - 0.5f) * 0.3f;
        return std::fabs(v - 0.5f - tri + 0.075f) < 0.05f ? 1.f : 0.f;
    }
    if (p == "waves")
        return std::fabs(frac(v * 4 * s + 0.08f * std::sin(u * 6.2831f * 4 * s)) - 0.5f) < 0.12f ? 1.f : 0.f;
    if (p == "tiger") {
        float w = frac(u * 5 * s + 0.3f * Noise(u * 3, v * 8, 5) + 0.2f * v);
        return w < 0.18f + 0.1f * Noise(u * 10, v * 10, 9) ? 1.f : 0.f;
    }
    if (p == "digital") {
        int cu = static_cast<int>(std::floor(u * 24 * s)), cv = static_cast<int>(std::floor(v * 24 * s));
        return Rand01(cu / 2 + (cv % 3 == 0 ? 1 : 0), cv, 13) > 0.62f ? 1.f : 0.f;
    }
    if (p == "stars") {
        float cu = frac(u * 6 * s), cv = frac(v * 6 * s);
        float x = cu - 0.5f, y = cv - 0.5f;
        float r = std::sqrt(x * x + y * y), a = std::atan2(y, x);
        float edge = 0.18f + 0.1f * std::cos(a * 5);  // a five-pointed outline
        return r < edge ? 1.f : 0.f;
    }
    return 0.f;  // plain
}

// 5x7 capitals and digits for the logos; each row is 5 bits, the leftmost the highest.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
};
const Glyph* FindGlyph(char c) {
    for (const auto& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

std::shared_ptr<Texture> WrapTexture(const WrapLook& look, int size) {
    auto tex = std::make_shared<Texture>(size, size, Color32{255, 255, 255, 0});
    tex->wrapMode = Texture::Wrap::Repeat;
    if (look.pattern == "plain") return tex;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float a = Clamp01(Pattern(look.pattern, u, v, look.scale));
            tex->SetPixel32(x, y, Color32{255, 255, 255, static_cast<uint8_t>(std::lround(a * 255))});
        }
    return tex;
}

std::shared_ptr<Texture> LogoTexture(const CarMaker& maker, Color carColor, int size) {
    auto tex = std::make_shared<Texture>(size, size, Color32{0, 0, 0, 0});
    tex->wrapMode = Texture::Wrap::Clamp;
    Color32 badge = Color32::From(maker.color), paint = Color32::From(carColor);
    Color32 ink{255, 255, 255, 255};
    float c = size * 0.5f, r = size * 0.47f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - c, dy = y + 0.5f - c;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d > r) continue;
            bool band = y < size * 0.3f && d < r - size * 0.04f;  // the car's own paint below the badge
            bool rim = d > r - size * 0.04f;
            tex->SetPixel32(x, y, rim ? ink : band ? paint : badge);
        }
    // Up to four badge letters, centred a little above the middle.
    std::string letters = maker.key.substr(0, 4);
    int n = static_cast<int>(letters.size());
    if (n == 0) return tex;
    int cell = std::max(1, static_cast<int>(size * 0.78f) / (n * 6));
    int textW = n * 6 * cell - cell, textH = 7 * cell;
    int x0 = (size - textW) / 2, y0 = static_cast<int>(size * 0.55f) - textH / 2;
    for (int i = 0; i < n; ++i) {
        const Glyph* g = FindGlyph(letters[i]);
        if (!g) continue;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (!(g->rows[row] & (1 << (4 - col)))) continue;
                for (int py = 0; py < cell; ++py)
                    for (int px = 0; px < cell; ++px)
                        // Row 0 of the glyph is its top; texture row 0 is the bottom.
                        tex->SetPixel32(x0 + (i * 6 + col) * cell + px, y0 + (6 - row) * cell + py, ink);
            }
    }
    return tex;
}

}  // namespace kavrel::carart
