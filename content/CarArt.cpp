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

    // The points must be coplanar and form a convex outline whose first three do not lie on one
    // line: the normal comes from those three alone, and the face is filled as a fan from point 0.
    // Vertices are not shared with neighbouring faces, which keeps the shading flat.
    void Polygon(const std::vector<Vector3>& pts, Vector3 inside) {
        if (pts.size() < 3) return;
        Vector3 c{};
        for (auto& p : pts) c += p;
        c = c / static_cast<float>(pts.size());
        Vector3 n = Vector3::Cross(pts[1] - pts[0], pts[2] - pts[0]);
        // c - inside points out of the solid, so a negative product means the points run the wrong
        // way round. The normal is then negated here and the triangle order swapped below, and the
        // two must change together. Callers can therefore list a ring in either direction.
        bool flip = Vector3::Dot(n, c - inside) < 0;
        auto base = static_cast<uint32_t>(mesh_->vertices.size());
        Vector3 nn = (flip ? -n : n).normalized();
        for (auto& p : pts) {
            mesh_->vertices.push_back(p);
            mesh_->normals.push_back(nn);
            mesh_->uv.push_back(uvFor(p, nn));
        }
        // A face of k points gives k - 2 triangles: four corners from base 8 give 8,9,10 and
        // 8,10,11, or 8,10,9 and 8,11,10 when flipped.
        for (uint32_t i = 1; i + 1 < pts.size(); ++i) {
            uint32_t a = base, b = base + i, d = base + i + 1;
            if (flip) std::swap(b, d);
            mesh_->triangles.insert(mesh_->triangles.end(), {a, b, d});
        }
    }

    // Eight corners: bottom 0-3 and top 4-7, each ring going round the same way.
    void Hexahedron(const std::array<Vector3, 8>& c) {
        // The mean of the corners lies inside any convex solid, which is all Polygon needs to tell
        // the outside.
        Vector3 inside{};
        for (auto& p : c) inside += p;
        inside = inside / 8.0f;
        Polygon({c[0], c[1], c[2], c[3]}, inside);
        Polygon({c[4], c[5], c[6], c[7]}, inside);
        for (int i = 0; i < 4; ++i) {
            // Side face i joins edge i-j of both rings, so corner i + 4 must stand over corner i.
            // For i = 3 the modulo closes the ring back to corner 0.
            int j = (i + 1) % 4;
            Polygon({c[i], c[j], c[j + 4], c[i + 4]}, inside);
        }
    }

    void Box(Vector3 centre, Vector3 size) {
        Vector3 h = size * 0.5f;
        std::array<Vector3, 8> c;
        // Ring positions 0 to 3 are (-x,-z), (+x,-z), (+x,+z) and (-x,+z), the same way round for
        // bottom and top, as Hexahedron expects.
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
        // bx and tx are half widths, so the solid is symmetric about x = 0, while the z values are
        // positions and may lean differently at each end.
        Hexahedron({Vector3{-bx, y0, bz0}, Vector3{bx, y0, bz0}, Vector3{bx, y0, bz1}, Vector3{-bx, y0, bz1},
                    Vector3{-tx, y1, tz0}, Vector3{tx, y1, tz0}, Vector3{tx, y1, tz1},
                    Vector3{-tx, y1, tz1}});
    }

    // A convex side profile (z, y) pushed along x from x0 to x1.
    void PrismX(const std::vector<Vector2>& profile, float x0, float x1) {
        // A profile point holds z in its x and height in its y, hence the swapped order below.
        // Averaging the profile gives a point that is sure to lie inside only while the profile is
        // convex.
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
            // Points start at the top of the circle. Each end cap is a single polygon, so fewer
            // than three segments would leave the cylinder open.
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
        // World up is the reference for the sideways axis, except for bars within about 26 degrees
        // of vertical: there its cross product with the direction shrinks towards zero, so x is
        // used. The ends a and b have to differ, as both axes of the section come from the line
        // between them.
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

    // Closed rings of equal size joined into a smooth skin (normals shared across the rings);
    // each ring runs counter-clockwise seen from the front and the rings go nose to tail. `top`
    // says which ring points wrap their uv across the car rather than along its side.
    void Loft(const std::vector<std::vector<Vector3>>& rings, float ground, const std::vector<bool>& top,
              bool caps = true) {
        if (rings.size() < 2) return;
        auto base = static_cast<uint32_t>(mesh_->vertices.size());
        size_t n = rings[0].size();
        for (const auto& ring : rings)
            for (size_t i = 0; i < n; ++i) {
                const Vector3& p = ring[i];
                mesh_->vertices.push_back(p);
                mesh_->normals.push_back({});
                bool across = i < top.size() && top[i];
                mesh_->uv.push_back(
                    {p.z / span_.z + 0.5f, across ? p.x / span_.x + 0.5f : (p.y - ground) / span_.y});
            }
        size_t firstTri = mesh_->triangles.size();
        for (size_t k = 0; k + 1 < rings.size(); ++k)
            for (size_t i = 0; i < n; ++i) {
                size_t j = (i + 1) % n;
                auto a = static_cast<uint32_t>(base + k * n + i),
                     b = static_cast<uint32_t>(base + (k + 1) * n + i);
                auto c = static_cast<uint32_t>(base + k * n + j),
                     d = static_cast<uint32_t>(base + (k + 1) * n + j);
                mesh_->triangles.insert(mesh_->triangles.end(), {a, b, c, c, b, d});
            }
        auto& v = mesh_->vertices;
        auto& nr = mesh_->normals;
        for (size_t t = firstTri; t + 2 < mesh_->triangles.size(); t += 3) {
            uint32_t a = mesh_->triangles[t], b = mesh_->triangles[t + 1], c = mesh_->triangles[t + 2];
            Vector3 f = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
            nr[a] += f;
            nr[b] += f;
            nr[c] += f;
        }
        for (size_t i = base; i < v.size(); ++i) {
            // A ring point pinched to nothing has no faces of its own: it looks along its neighbours.
            nr[i] = nr[i].sqrMagnitude() > 1e-12f ? nr[i].normalized() : Vector3::up();
        }
        if (!caps) return;
        Polygon(rings.front(), rings.front()[0] + Vector3{0, 0.01f, -1});
        Polygon(rings.back(), rings.back()[0] + Vector3{0, 0.01f, 1});
    }

    // A cylinder along z (a round lamp's lens), `depth` deep.
    void CylinderZ(Vector3 centre, float radius, float depth, int segments) {
        std::vector<Vector3> front, back;
        for (int i = 0; i < segments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            Vector3 d{std::cos(a) * radius, std::sin(a) * radius, 0};
            front.push_back(centre + d + Vector3{0, 0, depth * 0.5f});
            back.push_back(centre + d - Vector3{0, 0, depth * 0.5f});
        }
        Polygon(front, centre);
        Polygon(back, centre);
        for (int i = 0; i < segments; ++i) {
            int j = (i + 1) % segments;
            Polygon({front[i], front[j], back[j], back[i]}, centre);
        }
    }

    // Forces the uv of everything added since `from` to one point: a swatch of a palette.
    void Swatch(size_t from, Vector2 uv) {
        for (size_t i = from; i < mesh_->uv.size(); ++i) mesh_->uv[i] = uv;
    }
    size_t VertexCount() const { return mesh_->vertices.size(); }

    // Hands the mesh over and starts an empty one, so using the builder again does not touch the
    // mesh just given away. The bounds wait until here because only now are all the vertices in.
    std::shared_ptr<Mesh> Finish(std::string name) {
        mesh_->name = std::move(name);
        mesh_->RecalculateBounds();
        auto out = mesh_;
        mesh_ = std::make_shared<Mesh>();
        return out;
    }

  private:
    // Drops the axis the normal leans to most and maps the other two so that -span/2 to +span/2
    // becomes 0 to 1. On a car 4 m long, z = 1 gives u = 1 / 4 + 0.5 = 0.75. With the default span
    // of 1, uvs advance by one per metre.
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

// Parts built in the chassis frame with this span share one projection, so a wrap runs on from one
// part to the next.
Vector3 Span(const CarModelData& m) {
    return {m.width, m.height, m.length};
}

}  // namespace

// --- the body, lofted from the car's profile ---------------------------------------------------

namespace {

// The silhouette's top line, a Catmull-Rom curve through the profile's points, sampled densely
// once so a height along the car is a cheap lookup.
class TopLine {
  public:
    explicit TopLine(const std::vector<Vector2>& pts) {
        size_t n = pts.size();
        if (n < 2) {
            line_ = {{0, 0.6f}, {1, 0.6f}};
            return;
        }
        auto at = [&](long i) {
            return pts[static_cast<size_t>(std::clamp<long>(i, 0, static_cast<long>(n) - 1))];
        };
        for (size_t k = 0; k + 1 < n; ++k) {
            Vector2 p0 = at(static_cast<long>(k) - 1), p1 = at(static_cast<long>(k)),
                    p2 = at(static_cast<long>(k) + 1), p3 = at(static_cast<long>(k) + 2);
            for (int t = 0; t < 8; ++t) {
                float u = t / 8.0f, u2 = u * u, u3 = u2 * u;
                Vector2 q = (p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * u2 +
                             (p1 * 3 - p0 - p2 * 3 + p3) * u3) *
                            0.5f;
                // The curve may not double back along the car.
                if (!line_.empty()) q.x = std::max(q.x, line_.back().x + 1e-5f);
                line_.push_back(q);
            }
        }
        line_.push_back(pts.back());
    }
    float At(float s) const {
        if (s <= line_.front().x) return line_.front().y;
        for (size_t i = 1; i < line_.size(); ++i)
            if (s <= line_[i].x) {
                float t = (s - line_[i - 1].x) / std::max(line_[i].x - line_[i - 1].x, 1e-6f);
                return line_[i - 1].y + (line_[i].y - line_[i - 1].y) * t;
            }
        return line_.back().y;
    }

  private:
    std::vector<Vector2> line_;
};

// Everything the body's parts agree on, worked out once per car.
struct BodyPlan {
    const CarModelData& m;
    const CarFrame& f;
    TopLine top;
    float L, H;
    float sFoot, sHead, sRearHead, sRearFoot;  // where the glass starts and ends, shares of length
    float footY, rearFootY;

    BodyPlan(const CarModelData& model, const CarFrame& frame)
        : m(model), f(frame), top(model.body.silhouette), L(model.length), H(model.height) {
        const auto& sil = m.body.silhouette;
        auto pt = [&](int i) { return sil.empty() ? Vector2{0.5f, 0.6f} : sil[static_cast<size_t>(i)]; };
        sFoot = pt(m.body.windscreenFoot).x;
        sHead = pt(m.body.windscreenHead).x;
        sRearHead = pt(m.body.rearWindowHead).x;
        sRearFoot = pt(m.body.rearWindowFoot).x;
        footY = Y(pt(m.body.windscreenFoot).y);
        rearFootY = Y(pt(m.body.rearWindowFoot).y);
    }
    float Y(float share) const { return f.ground + share * H; }
    float Z(float s) const { return f.halfLength - s * L; }
    float S(float z) const { return (f.halfLength - z) / L; }
    float TopY(float s) const { return Y(top.At(s)); }
    // The line where the glass meets the paint: straight from the windscreen's foot to the
    // rear window's.
    float BeltY(float s) const {
        float t = std::clamp((s - sFoot) / std::max(sRearFoot - sFoot, 1e-3f), 0.0f, 1.0f);
        return footY + (rearFootY - footY) * t;
    }
    bool InGlass(float s) const { return s > sFoot && s < sRearFoot; }
    // The plan view: narrower towards both ends, the taper easing in over the last quarter.
    float HalfWidth(float s) const {
        float hw = f.halfWidth;
        if (s < 0.25f) {
            float t = 1 - s / 0.25f;
            return hw * (1 - (1 - m.body.noseTaper) * t * t);
        }
        if (s > 0.75f) {
            float t = (s - 0.75f) / 0.25f;
            return hw * (1 - (1 - m.body.tailTaper) * t * t);
        }
        return hw;
    }
    // The arch's lip and the wheel well's roof over the nearer axle at z; the sill elsewhere.
    void Arch(float z, float& lip, float& well) const {
        lip = well = f.sill;
        for (float axle : {f.frontAxle, f.rearAxle}) {
            float dz = std::fabs(z - axle);
            if (dz < f.archRadius)
                lip = std::max(lip, f.wheelY + std::sqrt(f.archRadius * f.archRadius - dz * dz));
            if (dz < f.wellRadius)
                well = std::max(well, f.wellY + std::sqrt(f.wellRadius * f.wellRadius - dz * dz));
        }
        well = std::max(well, lip);
    }
    // Where the glass stands on the paint: the belt, raised over a wheel well that reaches up
    // under the glass (a mid-engined car's rear wheels), so the deck covers the tyre.
    float GlassFloor(float s) const {
        float lip, well;
        Arch(Z(s), lip, well);
        float floor = BeltY(s);
        if (well > f.sill) floor = std::max(floor, well + 0.05f);
        return floor;
    }
};

// The stations along the car the body is lofted through: even steps, plus the edges of the
// arches so their outline stays crisp.
std::vector<float> Stations(const BodyPlan& p, float s0, float s1, int steps) {
    std::vector<float> s;
    for (int i = 0; i <= steps; ++i)
        s.push_back(s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(steps));
    for (float axle : {p.f.frontAxle, p.f.rearAxle})
        for (float r : {-p.f.archRadius, p.f.archRadius, -p.f.wellRadius, p.f.wellRadius, 0.0f}) {
            float v = p.S(axle + r);
            if (v > s0 && v < s1) s.push_back(v);
        }
    std::sort(s.begin(), s.end());
    std::vector<float> out;
    for (float v : s)
        if (out.empty() || v - out.back() > 0.004f) out.push_back(v);
    return out;
}

constexpr int kHalfRing = 12;

// One cross-section of the lower body: the right half from the bottom's middle up to the top's
// middle, mirrored. The wheel well is cut from below, inside the fender's lip.
std::vector<Vector3> BodyRing(const BodyPlan& p, float s, float scale) {
    const CarFrame& f = p.f;
    float z = p.Z(s);
    float hw = p.HalfWidth(s) * scale;
    float yt = p.InGlass(s) ? std::min(p.TopY(s), p.GlassFloor(s)) : p.TopY(s);
    float lip, well;
    p.Arch(z, lip, well);
    float sill = f.sill + (1 - scale) * 0.5f * (yt - f.sill);
    lip = std::max(lip, sill);
    well = std::max(well, sill);
    float r = 0.06f;
    // The fender stays wide enough to cover the tyre where the plan view tapers.
    if (well > f.sill) hw = std::max(hw, f.trackHalf + f.tyreWidth * 0.5f + r + 0.01f);
    float inner = std::max(0.05f, f.trackHalf - f.tyreWidth * 0.5f - 0.06f);
    // The fender rises over a raised well so the tyre never shows through the top.
    float edgeY = std::max(yt - 0.015f, well + 0.05f);
    float shoulder = std::min(p.Y(p.m.body.belt), edgeY - 0.05f);
    shoulder = std::max(shoulder, lip + r + 0.02f);
    edgeY = std::max(edgeY, shoulder + 0.03f);
    float side = std::max((lip + r + shoulder) * 0.5f, lip + r);
    std::array<Vector2, kHalfRing> h = {{
        {0, sill},
        {inner, sill},
        {inner, well},
        {hw - r, well},
        {hw - r, lip},
        {hw - r * 0.3f, lip + r * 0.3f},
        {hw, lip + r},
        {hw * 1.008f, side},
        {hw * 0.99f, shoulder},
        {hw * 0.93f, edgeY},
        {std::min(inner, hw * 0.6f), std::max(yt, edgeY - 0.02f) - 0.002f},
        {0, yt},
    }};
    std::vector<Vector3> ring;
    ring.reserve(2 * kHalfRing - 2);
    for (int i = 0; i < kHalfRing; ++i) ring.push_back({h[i].x, h[i].y, z});
    for (int i = kHalfRing - 2; i >= 1; --i) ring.push_back({-h[i].x, h[i].y, z});
    return ring;
}

std::vector<bool> BodyTopPoints() {
    std::vector<bool> top(2 * kHalfRing - 2, false);
    for (int i : {0, 1, 2, 3, 9, 10, 11}) top[static_cast<size_t>(i)] = true;
    for (int i = kHalfRing; i < 2 * kHalfRing - 2; ++i)
        top[static_cast<size_t>(i)] = top[static_cast<size_t>(2 * kHalfRing - 2 - i)];
    return top;
}

// The greenhouse's cross-section: a trapezoid from the belt to the silhouette's top, narrower at
// the roof, its upper corners rounded.
std::vector<Vector3> GlassRing(const BodyPlan& p, float s, float grow) {
    float z = p.Z(s);
    float yb = p.GlassFloor(s) - 0.03f, yt = std::max(p.TopY(s), p.GlassFloor(s)) + grow;
    float hw = p.HalfWidth(s);
    float bottom = hw * 0.95f + grow, topW = hw * p.m.body.tumblehome + grow;
    float r = std::min(0.05f, (yt - yb) * 0.3f);
    std::array<Vector2, 6> h = {
        {{0, yb}, {bottom, yb}, {topW + r * 0.4f, yt - r}, {topW, yt - r * 0.3f}, {topW - r, yt}, {0, yt}}};
    std::vector<Vector3> ring;
    for (const auto& q : h) ring.push_back({q.x, q.y, z});
    for (int i = 4; i >= 1; --i)
        ring.push_back({-h[static_cast<size_t>(i)].x, h[static_cast<size_t>(i)].y, z});
    return ring;
}

}  // namespace

CarFrame FrameFor(const CarModelData& m, float wheelCentreY, float liftRange) {
    CarFrame f;
    const CarBodyProfile& b = m.body;
    float R = m.wheelRadius, L = m.length, H = m.height;
    f.ground = wheelCentreY - R;
    f.wheelY = wheelCentreY;
    f.sill = f.ground + b.clearance;
    f.halfLength = L * 0.5f;
    f.halfWidth = m.width * 0.5f;
    f.tyreWidth = 0.16f + R * 0.25f;
    // The tyre's outer wall stays inside the fender's lip.
    f.trackHalf = std::min(b.track * 0.5f, f.halfWidth - f.tyreWidth * 0.5f - 0.075f);
    f.frontAxle = f.halfLength - b.frontOverhang;
    f.rearAxle = f.frontAxle - m.wheelbase;
    // The body sits so that its axles fall on the wheels, which stay either side of the middle.
    f.midZ = m.wheelbase * 0.5f - f.frontAxle;
    f.archRadius = R * b.arch;
    // The well behind the lip keeps room for the tyre at the lowest stance the car can take.
    f.wellRadius = R + 0.025f;
    f.wellY = wheelCentreY + std::max(0.0f, liftRange) + 0.01f;
    BodyPlan p(m, f);
    f.belt = std::min(p.footY, p.rearFootY);
    f.roof = f.ground + H;
    for (float s = p.sHead; s <= p.sRearHead; s += 0.01f) f.roof = std::max(f.roof, p.TopY(s));
    f.cabinFront = p.Z(p.sFoot);
    f.cabinRear = p.Z(p.sRearFoot);
    bool roofSpoiler = p.sRearFoot > 0.9f || b.bodyClass == BodyClass::Pickup;
    f.bootZ = roofSpoiler ? p.Z(p.sRearHead) + 0.08f : p.Z(0.93f);
    f.bootY = roofSpoiler ? p.TopY(p.sRearHead) - 0.02f : p.TopY(0.93f) - 0.02f;
    f.noseY = p.TopY(0);
    f.tailY = p.TopY(1);
    return f;
}

std::shared_ptr<Mesh> BodyMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    BodyPlan p(m, f);
    // The lower body, nose to tail, its ends rounded by a ring drawn a little in.
    std::vector<std::vector<Vector3>> rings;
    rings.push_back(BodyRing(p, 0, 0.9f));
    for (float s : Stations(p, 0.012f, 0.988f, 34)) rings.push_back(BodyRing(p, s, 1));
    rings.push_back(BodyRing(p, 1, 0.9f));
    b.Loft(rings, f.ground, BodyTopPoints());
    // The roof skin over the greenhouse.
    std::vector<std::vector<Vector3>> roof;
    float r0 = p.sHead - 0.02f, r1 = p.sRearHead + 0.02f;
    for (int i = 0; i <= 10; ++i) {
        float s = r0 + (r1 - r0) * static_cast<float>(i) / 10;
        auto outer = GlassRing(p, s, 0.012f);
        for (auto& q : outer)
            if (q.y < p.TopY(s) - 0.04f) q.y = p.TopY(s) - 0.04f;
        roof.push_back(outer);
    }
    b.Loft(roof, f.ground, std::vector<bool>(10, true));
    // Pillars along the glass's edges: the windscreen's, the rear window's and, on a car with
    // four doors, the one between them.
    auto edge = [&](float s, bool high) {
        auto ring = GlassRing(p, s, 0.006f);
        Vector3 v = high ? ring[3] : ring[1];
        // A pillar's foot stands on the fender where a wheel well rises under it.
        float lip, well;
        p.Arch(v.z, lip, well);
        if (!high && well > f.sill) v.y = std::max(v.y, well + 0.06f);
        return v;
    };
    for (float side : {-1.f, 1.f}) {
        auto mirror = [&](Vector3 v) { return Vector3{v.x * side, v.y, v.z}; };
        b.Bar(mirror(edge(p.sFoot + 0.01f, false)), mirror(edge(p.sHead, true)), 0.05f);
        b.Bar(mirror(edge(p.sRearFoot - 0.01f, false)), mirror(edge(p.sRearHead, true)), 0.07f);
        float sb = p.sHead + (p.sRearHead - p.sHead) * (m.body.fourDoors ? 0.45f : 0.98f);
        b.Bar(mirror(edge(sb, false)), mirror(edge(sb, true)), 0.06f);
    }
    // A pickup's bed: its walls stand on the rear deck.
    if (m.body.bodyClass == BodyClass::Pickup) {
        float z0 = p.Z(p.sRearFoot + 0.03f), z1 = p.Z(0.99f);
        float y = p.TopY(0.8f), hw = p.HalfWidth(0.8f) * 0.97f;
        for (float side : {-1.f, 1.f})
            b.Box({side * (hw - 0.03f), y + 0.12f, (z0 + z1) * 0.5f}, {0.06f, 0.24f, z0 - z1});
        b.Box({0, y + 0.12f, z1 + 0.03f}, {hw * 2, 0.24f, 0.06f});
        b.Box({0, y + 0.12f, z0 - 0.03f}, {hw * 2, 0.24f, 0.06f});
    }
    return b.Finish("Body_0");
}

std::shared_ptr<Mesh> ExtraBodyMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    BodyPlan p(m, f);
    float zm = p.Z(p.sFoot + 0.03f);
    float ym = p.BeltY(p.sFoot + 0.03f);
    float hw = p.HalfWidth(p.sFoot + 0.03f);
    for (float side : {-1.f, 1.f}) {
        // The mirror: a stalk from the door and a housing with a rounded back.
        b.Bar({side * (hw - 0.02f), ym + 0.02f, zm}, {side * (hw + 0.1f), ym + 0.07f, zm - 0.03f}, 0.03f);
        b.Hexahedron({Vector3{side * (hw + 0.05f), ym + 0.03f, zm - 0.02f},
                      Vector3{side * (hw + 0.19f), ym + 0.04f, zm - 0.04f},
                      Vector3{side * (hw + 0.19f), ym + 0.04f, zm - 0.12f},
                      Vector3{side * (hw + 0.05f), ym + 0.03f, zm - 0.1f},
                      Vector3{side * (hw + 0.05f), ym + 0.14f, zm - 0.02f},
                      Vector3{side * (hw + 0.18f), ym + 0.13f, zm - 0.04f},
                      Vector3{side * (hw + 0.18f), ym + 0.13f, zm - 0.11f},
                      Vector3{side * (hw + 0.05f), ym + 0.14f, zm - 0.1f}});
    }
    return b.Finish("ExtraBody_0");
}

std::shared_ptr<Mesh> GlassMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    BodyPlan p(m, f);
    std::vector<std::vector<Vector3>> rings;
    for (float s : Stations(p, p.sFoot, p.sRearFoot, 18)) rings.push_back(GlassRing(p, s, 0));
    b.Loft(rings, f.ground, std::vector<bool>(10, false), false);
    return b.Finish("Glass");
}

// The trim's palette: one small texture, each part's uv on its swatch, so every trim part of a
// car is one draw.
namespace {
enum Swatch { kBlack, kGrille, kChrome, kHeadLens, kTailLens, kAmber, kLiner, kSwatches };
Vector2 SwatchUv(Swatch s) {
    return {(static_cast<float>(s) + 0.5f) / static_cast<float>(kSwatches), 0.5f};
}
}  // namespace

std::shared_ptr<Texture> TrimPalette() {
    auto tex = std::make_shared<Texture>(kSwatches, 1, Color32{0, 0, 0, 255});
    tex->wrapMode = Texture::Wrap::Clamp;
    tex->filterMode = Texture::Filter::Point;
    const Color32 c[kSwatches] = {{18, 18, 20, 255},    {40, 42, 46, 255},  {200, 204, 210, 255},
                                  {225, 232, 240, 255}, {190, 20, 24, 255}, {240, 140, 20, 255},
                                  {30, 30, 30, 255}};
    for (int i = 0; i < kSwatches; ++i) tex->SetPixel32(i, 0, c[i]);
    return tex;
}

std::vector<LampPlace> LampPlaces(const CarModelData& m, const CarFrame& f) {
    BodyPlan p(m, f);
    std::vector<LampPlace> out;
    const CarBodyProfile& b = m.body;
    // The nose's and tail's flat faces reach from the sill to the silhouette at the very ends.
    float noseTop = std::max(f.sill + 0.12f, f.noseY - 0.03f),
          tailTop = std::max(f.sill + 0.12f, f.tailY - 0.03f);
    float hwN = p.HalfWidth(0) * 0.9f, hwT = p.HalfWidth(1) * 0.9f;
    auto place = [&](bool front, const LampLook& look, float top, float hw) {
        LampPlace l;
        l.front = front;
        l.look = look;
        l.look.width = std::min(look.width, hw * 0.7f);
        l.look.height = std::min(look.height, (top - f.sill) * 0.5f);
        l.centre = {hw - l.look.width * 0.5f - 0.05f, top - l.look.height * 0.5f - 0.02f,
                    front ? f.halfLength + 0.005f : -f.halfLength - 0.005f};
        out.push_back(l);
    };
    place(true, b.headlamp, noseTop, hwN);
    place(false, b.taillamp, tailTop, hwT);
    return out;
}

namespace {

// A lamp's lens of its shape, centred at c, on the right-hand side (x > 0 outward).
void Lens(MeshBuilder& b, const LampLook& look, Vector3 c, bool front) {
    float w = look.width, h = look.height, d = 0.04f;
    float dz = front ? -d * 0.5f + 0.005f : d * 0.5f - 0.005f;
    switch (look.shape) {
        case LampShape::Round:
            b.CylinderZ({c.x + w * 0.5f - h * 0.5f, c.y, c.z + dz}, h * 0.5f, d, 14);
            break;
        case LampShape::TwinRound:
            b.CylinderZ({c.x + w * 0.25f, c.y, c.z + dz}, std::min(h, w * 0.5f) * 0.45f, d, 12);
            b.CylinderZ({c.x - w * 0.25f, c.y, c.z + dz}, std::min(h, w * 0.5f) * 0.45f, d, 12);
            break;
        case LampShape::Slim:
            b.Box({c.x, c.y + h * 0.25f, c.z + dz}, {w, h * 0.5f, d});
            break;
        case LampShape::Swept: {
            // Higher at the outer end, and wrapping back round the corner.
            float z0 = c.z + dz + d * 0.5f * (front ? 1 : -1), z1 = z0 - d * (front ? 1 : -1);
            float back = front ? -0.12f : 0.12f;
            b.Hexahedron({Vector3{c.x - w * 0.5f, c.y - h * 0.5f, z1},
                          Vector3{c.x + w * 0.5f, c.y - h * 0.2f, z1 + back * 0.6f},
                          Vector3{c.x + w * 0.5f, c.y - h * 0.2f, z0 + back},
                          Vector3{c.x - w * 0.5f, c.y - h * 0.5f, z0},
                          Vector3{c.x - w * 0.5f, c.y + h * 0.2f, z1},
                          Vector3{c.x + w * 0.5f, c.y + h * 0.5f, z1 + back * 0.6f},
                          Vector3{c.x + w * 0.5f, c.y + h * 0.5f, z0 + back},
                          Vector3{c.x - w * 0.5f, c.y + h * 0.2f, z0}});
            break;
        }
        case LampShape::Rect:
            b.Box({c.x, c.y, c.z + dz}, {w, h, d});
            break;
    }
}

}  // namespace

namespace {

// A lens at c on the car's left or right: drawn for the right-hand side, mirrored across the
// middle for the left one (faces rebuilt, so they still face out).
void SidedLens(MeshBuilder& b, const LampLook& look, Vector3 c, bool front, bool left) {
    if (!left) {
        Lens(b, look, c, front);
        return;
    }
    MeshBuilder one;
    Lens(one, look, {-c.x, c.y, c.z}, front);
    auto mesh = one.Finish("Lens");
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        std::vector<Vector3> pts;
        for (size_t k = 0; k < 3; ++k) {
            Vector3 v = mesh->vertices[mesh->triangles[t + k]];
            pts.push_back({-v.x, v.y, v.z});
        }
        b.Polygon(pts, {c.x, c.y, c.z + (front ? -0.2f : 0.2f)});
    }
}

}  // namespace

std::shared_ptr<Mesh> LampMesh(const LampLook& look, bool front, bool left) {
    MeshBuilder b;
    SidedLens(b, look, {}, front, left);
    return b.Finish("Lamp");
}

std::shared_ptr<Mesh> TrimMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    BodyPlan p(m, f);
    const CarBodyProfile& body = m.body;
    auto lamps = LampPlaces(m, f);
    float zN = f.halfLength, zT = -f.halfLength;
    float hwN = p.HalfWidth(0) * 0.9f, hwT = p.HalfWidth(1) * 0.9f;
    // Lamps, both sides.
    for (const LampPlace& l : lamps)
        for (float side : {-1.f, 1.f}) {
            size_t from = b.VertexCount();
            Vector3 c{l.centre.x * side, l.centre.y, l.centre.z};
            LampLook look = l.look;
            SidedLens(b, look, c, l.front, side < 0);
            b.Swatch(from, SwatchUv(l.front ? kHeadLens : kTailLens));
            // An amber indicator beside each headlamp, a reflector below each tail lamp.
            from = b.VertexCount();
            float ix = side * std::min(hwN - 0.03f, l.centre.x + l.look.width * 0.5f + 0.04f);
            if (l.front)
                b.Box({ix, l.centre.y, zN - 0.01f}, {0.05f, std::max(0.03f, l.look.height * 0.6f), 0.03f});
            else
                b.Box({side * (hwT - 0.08f), f.sill + 0.09f, zT + 0.01f}, {0.1f, 0.03f, 0.03f});
            b.Swatch(from, SwatchUv(l.front ? kAmber : kTailLens));
        }
    // Bumpers: a dark lip along the bottom of the nose and the tail, wrapping the corners.
    size_t from = b.VertexCount();
    b.Box({0, f.sill + 0.04f, zN - 0.03f}, {hwN * 2, 0.07f, 0.08f});
    b.Box({0, f.sill + 0.04f, zT + 0.03f}, {hwT * 2, 0.07f, 0.08f});
    b.Swatch(from, SwatchUv(kBlack));
    // The grille between the headlamps, by its shape.
    float gw = std::min(body.grilleWidth, hwN * 2 - 0.1f);
    float headBottom = lamps.empty() ? f.noseY : lamps[0].centre.y - lamps[0].look.height * 0.5f;
    float gTop = std::min(headBottom + body.grilleHeight * 0.6f, f.noseY - 0.03f);
    float gh = std::min(body.grilleHeight, gTop - f.sill - 0.08f);
    float gy = gTop - gh * 0.5f, gz = zN + 0.004f;
    if (body.grille != GrilleShape::None && gh > 0.02f) {
        from = b.VertexCount();
        switch (body.grille) {
            case GrilleShape::Bar:
                b.Box({0, gy, gz}, {gw, gh, 0.02f});
                break;
            case GrilleShape::Split:
                b.Box({-gw * 0.27f, gy, gz}, {gw * 0.44f, gh, 0.02f});
                b.Box({gw * 0.27f, gy, gz}, {gw * 0.44f, gh, 0.02f});
                break;
            case GrilleShape::Twin:
                for (float sx : {-1.f, 1.f})
                    b.CylinderZ({sx * gw * 0.26f, gy, gz}, std::min(gh, gw * 0.5f) * 0.5f, 0.02f, 10);
                break;
            case GrilleShape::Mesh:
            case GrilleShape::Wide:
            case GrilleShape::None:
                b.Box({0, gy, gz}, {gw, gh, 0.02f});
                break;
        }
        b.Swatch(from, SwatchUv(kGrille));
        from = b.VertexCount();
        if (body.grille == GrilleShape::Mesh) {
            for (int i = 1; i < 4; ++i)
                b.Box({0, gy - gh * 0.5f + gh * i / 4.0f, gz + 0.012f}, {gw, 0.012f, 0.008f});
        } else if (body.grille == GrilleShape::Wide) {
            b.Box({0, gy + gh * 0.5f, gz + 0.01f}, {gw + 0.02f, 0.02f, 0.01f});
            b.Box({0, gy - gh * 0.5f, gz + 0.01f}, {gw + 0.02f, 0.02f, 0.01f});
        } else if (body.grille == GrilleShape::Bar) {
            b.Box({0, gy, gz + 0.012f}, {gw, 0.015f, 0.01f});
        }
        b.Swatch(from, SwatchUv(kChrome));
    }
    // Door lines and handles along both sides.
    from = b.VertexCount();
    float sd0 = p.sFoot + 0.02f, sd1 = p.sHead + (p.sRearHead - p.sHead) * (body.fourDoors ? 0.45f : 1.0f);
    std::vector<float> cuts = {sd0, sd1};
    if (body.fourDoors) cuts.push_back(std::min(p.sRearFoot - 0.04f, sd1 + (sd1 - sd0) * 0.9f));
    for (float side : {-1.f, 1.f}) {
        for (float s : cuts) {
            float z = p.Z(s), lip, well;
            p.Arch(z, lip, well);
            float yb = std::max(f.sill, lip) + 0.08f, yt = p.BeltY(s) - 0.02f;
            float x = p.HalfWidth(s) * 1.006f + 0.002f;
            if (yt > yb) b.Box({side * x, (yb + yt) * 0.5f, z}, {0.006f, yt - yb, 0.008f});
        }
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            float s = cuts[k + 1] - 0.03f, z = p.Z(s);
            float y = p.BeltY(s) - 0.1f, x = p.HalfWidth(s) * 1.006f + 0.006f;
            b.Box({side * x, y, z}, {0.014f, 0.025f, 0.12f});
        }
    }
    b.Swatch(from, SwatchUv(kBlack));
    // A pickup's bed floor, dark, between its walls.
    if (body.bodyClass == BodyClass::Pickup) {
        from = b.VertexCount();
        float z0 = p.Z(p.sRearFoot + 0.03f), z1 = p.Z(0.99f), y = p.TopY(0.8f),
              hw = p.HalfWidth(0.8f) * 0.97f;
        b.Box({0, y + 0.005f, (z0 + z1) * 0.5f}, {hw * 2 - 0.1f, 0.01f, z0 - z1 - 0.1f});
        b.Swatch(from, SwatchUv(kLiner));
    }
    return b.Finish("Trim");
}

std::shared_ptr<Mesh> DashboardMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    float w = f.halfWidth * 1.8f;
    // Behind the windscreen's foot and under the belt, so it never shows through the paint.
    b.Box({0, f.belt - 0.08f, f.cabinFront - 0.4f}, {w * 0.92f, 0.14f, 0.3f});
    b.Box({0, f.belt - 0.2f, f.cabinFront - 0.45f}, {0.22f, 0.2f, 0.4f});  // centre console
    return b.Finish("DashboardHigh_0");
}

std::shared_ptr<Mesh> SeatsMesh(const CarModelData& m, const CarFrame& f) {
    MeshBuilder b(Span(m));
    bool twoRows = m.style != BodyStyle::Coupe && m.style != BodyStyle::Pickup;
    float seatY = f.sill + 0.2f;
    float rows[2] = {f.cabinFront - 0.85f, f.cabinFront - 1.65f};
    for (int r = 0; r < (twoRows ? 2 : 1); ++r) {
        // Keeps a row 35 cm ahead of the cabin's rear end, as the backrest reaches 29 cm behind
        // the row's centre. A 4.5 m sedan would have its second row at z = -0.975, but the limit
        // moves it to -0.775.
        float z = std::max(rows[r], f.cabinRear + 0.35f);
        for (float side : {-1.f, 1.f}) {
            float x = side * f.halfWidth * 0.45f;
            b.Box({x, seatY, z}, {0.5f, 0.12f, 0.5f});
            b.Box({x, seatY + 0.32f, z - 0.24f}, {0.5f, 0.55f, 0.1f});
        }
    }
    return b.Finish("Seats");
}

// A ring of twelve bars in the x-y plane with a hub and two spokes. The steering covers are made
// with it too, at a larger radius.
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

namespace {

// A surface of revolution about x through profile points (x, radius); `bumps` raises every
// other step round by that much (a tyre's tread blocks) on the points it marks.
void Lathe(MeshBuilder& b, const std::vector<Vector2>& profile, int segments, float bumps = 0,
           const std::vector<bool>& bumpy = {}) {
    std::vector<std::vector<Vector3>> rings;
    for (size_t k = 0; k < profile.size(); ++k) {
        std::vector<Vector3> ring;
        for (int i = 0; i < segments; ++i) {
            // Round the other way from the body's rings, so the outside faces out.
            float a = -2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            float r = profile[k].y + (k < bumpy.size() && bumpy[k] && (i / 2) % 2 == 0 ? bumps : 0);
            ring.push_back({profile[k].x, std::cos(a) * r, std::sin(a) * r});
        }
        rings.push_back(std::move(ring));
    }
    b.Loft(rings, 0, {}, false);
}

// A spoke from the hub to the lip, turned by `twist` radians on its way out, `w` wide at the hub
// and `w2` at the lip.
void Spoke(MeshBuilder& b, float a, float twist, float hubX, float faceX, float r0, float r1, float w,
           float w2, float t) {
    auto at = [](float x, float r, float ang) { return Vector3{x, std::cos(ang) * r, std::sin(ang) * r}; };
    float a1 = a + twist;
    float h0 = w * 0.5f / r0, h1 = w2 * 0.5f / r1;
    b.Hexahedron({at(hubX - t, r0, a - h0), at(hubX - t, r0, a + h0), at(faceX - t, r1, a1 + h1),
                  at(faceX - t, r1, a1 - h1), at(hubX, r0, a - h0), at(hubX, r0, a + h0),
                  at(faceX, r1, a1 + h1), at(faceX, r1, a1 - h1)});
}

}  // namespace

std::shared_ptr<Mesh> RimMesh(const RimLook& look) {
    MeshBuilder b;
    // The face's outer edge sits near the tyre's outer wall; a deep dish sets the hub back.
    float faceX = 0.3f, hubX = faceX - 0.05f - look.dish * 0.3f;
    // The lip and the barrel behind it; through the spokes the dark disc of the tyre shows.
    Lathe(b,
          {{-0.12f, 0.7f},
           {faceX - 0.02f, 0.72f},
           {faceX + 0.01f, 0.75f},
           {faceX + 0.03f, 0.7f},
           {faceX, 0.66f}},
          24);
    // The hub and its nuts.
    b.CylinderX({hubX, 0, 0}, 0.17f, 0.08f, 12);
    for (int i = 0; i < 5; ++i) {
        float a = 2 * kPi * i / 5;
        b.Box({hubX + 0.05f, std::cos(a) * 0.1f, std::sin(a) * 0.1f}, {0.03f, 0.035f, 0.035f});
    }
    int n = look.spokes;
    float step = 2 * kPi / static_cast<float>(n);
    float w = std::clamp(0.5f / static_cast<float>(n), 0.045f, 0.14f);
    for (int i = 0; i < n; ++i) {
        float a = step * static_cast<float>(i);
        switch (look.shape) {
            case RimShape::Straight:
                Spoke(b, a, 0, hubX, faceX, 0.15f, 0.67f, w * 1.2f, w, 0.05f);
                break;
            case RimShape::Split:
                Spoke(b, a, -step * 0.12f, hubX, faceX, 0.15f, 0.67f, w * 0.7f, w * 0.5f, 0.045f);
                Spoke(b, a, step * 0.12f, hubX, faceX, 0.15f, 0.67f, w * 0.7f, w * 0.5f, 0.045f);
                break;
            case RimShape::Twisted:
                Spoke(b, a, step * 0.45f, hubX, faceX, 0.15f, 0.67f, w, w * 0.9f, 0.05f);
                break;
            case RimShape::Mesh:
                Spoke(b, a, 0, hubX, faceX, 0.15f, 0.67f, w * 0.6f, w * 0.6f, 0.04f);
                // A lattice between neighbouring spokes.
                Spoke(b, a, step, (hubX + faceX) * 0.5f, faceX, 0.38f, 0.67f, 0.03f, 0.03f, 0.03f);
                Spoke(b, a + step, -step, (hubX + faceX) * 0.5f, faceX, 0.38f, 0.67f, 0.03f, 0.03f, 0.03f);
                break;
            case RimShape::Disc:
                // Broad blades that leave only slots between them.
                Spoke(b, a, 0, hubX, faceX, 0.15f, 0.67f, 0.15f * step, 0.55f * step, 0.035f);
                break;
            case RimShape::Turbine:
                Spoke(b, a, step * 0.9f, hubX, faceX, 0.15f, 0.67f, w * 0.5f, w * 0.9f, 0.06f);
                break;
            case RimShape::Star:
                Spoke(b, a, 0, hubX, faceX, 0.15f, 0.67f, 0.18f * step * 1.6f, w * 0.35f, 0.06f);
                break;
        }
    }
    if (look.shape == RimShape::Turbine) Lathe(b, {{hubX + 0.02f, 0.44f}, {hubX + 0.04f, 0.48f}}, 24);
    return b.Finish("RimPaint");
}

std::shared_ptr<Mesh> TyreMesh() {
    MeshBuilder b;
    // Bead, bulging sidewall, shoulder, the tread with two grooves, and back down the other wall;
    // the tread's points carry blocks.
    // Few points and steps round: the city draws many cars, and a tyre is four of them.
    std::vector<Vector2> profile = {{-0.5f, 0.7f},  {-0.52f, 0.85f}, {-0.46f, 0.975f}, {-0.36f, 1.0f},
                                    {-0.08f, 1.0f}, {-0.05f, 0.96f}, {0.05f, 0.96f},   {0.08f, 1.0f},
                                    {0.36f, 1.0f},  {0.46f, 0.975f}, {0.52f, 0.85f},   {0.5f, 0.7f}};
    std::vector<bool> blocks(profile.size(), false);
    for (size_t k : {3u, 4u, 7u, 8u}) blocks[k] = true;
    Lathe(b, profile, 32, -0.025f, blocks);
    // A dark disc behind the rim, the brake and hub seen between the spokes.
    b.CylinderX({-0.2f, 0, 0}, 0.72f, 0.04f, 16);
    return b.Finish("Tyre");
}

// The origin is the mounting point, and the parts are built upward from it, so one offset seats
// any spoiler. The stock lip is a solid block from y = 0 to height + 0.02.
std::shared_ptr<Mesh> SpoilerMesh(const SpoilerLook& look, float carWidth, bool stockLip) {
    MeshBuilder b;
    float w = look.width * carWidth;
    if (stockLip) {
        b.Box({0, look.height * 0.5f + 0.01f, 0}, {w, look.height + 0.02f, look.chord});
        return b.Finish("SpoilerLip");
    }
    b.Box({0, look.height + 0.02f, -look.chord * 0.1f}, {w, 0.035f, look.chord});
    // A blade this low lies close to the deck and gets neither struts nor end plates.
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
        case 0: {  // front bumper: deeper lips and intakes as the number grows, within the nose
            float hwN = hw * m.body.noseTaper * 0.97f;
            float h = std::min(0.2f + v * 0.04f, std::max(0.06f, f.noseY - f.sill - 0.04f));
            float d = 0.12f + v * 0.03f;
            b.Box({0, f.sill + h * 0.5f - v * 0.02f, hl - d * 0.5f + 0.01f + v * 0.01f},
                  {hwN * 2 - 0.04f, h, d});
            for (int i = 0; i < variant; ++i)
                b.Box({(i - (variant - 1) * 0.5f) * 0.4f, f.sill + h * 0.4f, hl + 0.02f + v * 0.01f},
                      {0.25f, 0.05f, 0.04f});
            break;
        }
        case 1: {  // rear bumper with diffuser fins, within the tail
            float hwT = hw * m.body.tailTaper * 0.97f;
            float h = std::min(0.2f + v * 0.03f, std::max(0.06f, f.tailY - f.sill - 0.04f));
            float d = 0.12f + v * 0.02f;
            b.Box({0, f.sill + h * 0.5f - v * 0.02f, -hl + d * 0.5f - 0.01f - v * 0.01f},
                  {hwT * 2 - 0.04f, h, d});
            for (int i = 0; i < variant * 2; ++i)
                b.Box({(i - (variant * 2 - 1) * 0.5f) * 0.15f, f.sill + 0.02f, -hl + 0.02f},
                      {0.02f, 0.08f, 0.2f});
            break;
        }
        case 2:  // side skirts
            for (float side : {-1.f, 1.f})
                b.Box({side * (hw - 0.01f + v * 0.015f), f.sill + 0.04f - v * 0.01f,
                       (f.frontAxle + f.rearAxle) * 0.5f},
                      {0.04f + v * 0.02f, 0.08f + v * 0.02f, m.wheelbase - m.wheelRadius * 2.2f});
            break;
        case 3: {  // hood: a skin on the bonnet's own curve, with a scoop from variant 1 on
            BodyPlan p(m, f);
            std::vector<std::vector<Vector3>> rings;
            float s0 = 0.06f, s1 = std::max(s0 + 0.05f, p.sFoot - 0.03f);
            for (int i = 0; i <= 8; ++i) {
                float s = s0 + (s1 - s0) * static_cast<float>(i) / 8, y = p.TopY(s),
                      w = p.HalfWidth(s) * 0.62f;
                float z = p.Z(s);
                rings.push_back(
                    {{-w, y - 0.012f, z}, {w, y - 0.012f, z}, {w, y + 0.006f, z}, {-w, y + 0.006f, z}});
            }
            b.Loft(rings, f.ground, std::vector<bool>(4, true));
            if (variant > 0) {
                float s = (s0 + s1) * 0.5f;
                b.Box({0, p.TopY(s) + 0.02f * v, p.Z(s)}, {0.25f + v * 0.1f, 0.04f * v, 0.3f + v * 0.05f});
            }
            break;
        }
        default:  // wings: flares over the four wheels
            for (float side : {-1.f, 1.f})
                for (float axle : {f.frontAxle, f.rearAxle})
                    b.Box({side * (hw + v * 0.02f - (variant == 0 ? 0.04f : 0)),
                           f.wheelY + f.archRadius + 0.02f, axle},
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

// Unsigned arithmetic wraps on overflow and negative cells convert to large values, so each cell
// has a defined, repeatable hash and a wrap comes out the same on every run.
uint32_t Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
float Rand01(int x, int y, int seed) {
    // A float holds 24-bit integers exactly, so the largest value gives exactly 1 and the range
    // includes both ends.
    return (Hash(x, y, seed) & 0xffffff) / static_cast<float>(0xffffff);
}

// Smooth value noise in 0..1 at a cell size of 1.
float Noise(float x, float y, int seed) {
    // floor rather than a plain cast, which would round negative coordinates towards zero and push
    // fx and fy out of 0 to 1.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    // Smoothstep: 0.25 becomes 0.15625, and the slope is zero at both ends, so neighbouring cells
    // join without a crease.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Rand01(x0, y0, seed), b = Rand01(x0 + 1, y0, seed);
    float c = Rand01(x0, y0 + 1, seed), d = Rand01(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Coverage 0..1 of the pattern at uv (0..1 each), before tiling by `scale`.
float Pattern(const std::string& p, float u, float v, int scale) {
    // u runs along the car on its sides and top, so tests on v alone draw lengthwise bands. scale
    // multiplies the repeats, except for racing, which ignores it.
    float s = static_cast<float>(scale);
    auto frac = [](float x) { return x - std::floor(x); };
    if (p == "stripes") {
        // One broad and one thin line per repeat: at scale 1, v = 0.23 gives t = 0.46, inside the
        // broad line, and v = 0.25 gives 0.5, between the two.
        float t = frac(v * s * 2);
        return (t > 0.42f && t < 0.5f) || (t > 0.56f && t < 0.6f) ? 1.f : 0.f;
    }
    if (p == "racing") return (std::fabs(v - 0.5f) > 0.04f && std::fabs(v - 0.5f) < 0.14f) ? 1.f : 0.f;
    if (p == "checker") {
        int cu = static_cast<int>(std::floor(u * 8 * s)), cv = static_cast<int>(std::floor(v * 8 * s));
        return ((cu + cv) & 1) ? 1.f : 0.f;
    }
    if (p == "flames") {
        // The flames start at u = 1, the nose, and reach back by tongue, which stays between 0.1
        // and 0.75 of the length.
        float tongue = 0.35f + 0.25f * std::sin(v * 6.2831f * 3 * s) * std::sin(v * 6.2831f * 1.3f) +
                       0.15f * Noise(v * 12, 3, 7);
        return u > 1 - tongue ? 1.f : 0.f;
    }
    if (p == "camo") return Noise(u * 6 * s, v * 6 * s, 11) > 0.55f ? 1.f : 0.f;
    if (p == "dots") {
        float cu = frac(u * 10 * s) - 0.5f, cv = frac(v * 10 * s) - 0.5f;
        // 0.09 is 0.3 squared, so a dot reaches 0.3 of a cell from its centre and does not touch
        // the next.
        return cu * cu + cv * cv < 0.09f ? 1.f : 0.f;
    }
    if (p == "carbon") {
        int cu = static_cast<int>(std::floor(u * 32 * s)), cv = static_cast<int>(std::floor(v * 32 * s));
        // The ramp rises in one cell and falls in the next, both between 0.35 and 0.65, so the
        // weave is neither fully clear nor fully opaque.
        float t = frac((u + v) * 64 * s);
        return ((cu + cv) & 1) ? 0.35f + 0.3f * t : 0.65f - 0.3f * t;
    }
    if (p == "zigzag") {
        // A triangle wave from 0 to 0.15. The 0.075 below takes off half of it, so the line swings
        // evenly between v = 0.425 and 0.575.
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
    // A name that matches no branch ends here too and gives a clear texture.
    return 0.f;  // plain
}

}  // namespace

std::shared_ptr<Texture> WrapTexture(const WrapLook& look, int size) {
    auto tex = std::make_shared<Texture>(size, size, Color32{255, 255, 255, 0});
    tex->wrapMode = Texture::Wrap::Repeat;
    if (look.pattern == "plain") return tex;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Adding half a pixel samples at pixel centres, so u and v stay strictly between 0 and
            // 1.
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float a = Clamp01(Pattern(look.pattern, u, v, look.scale));
            tex->SetPixel32(x, y, Color32{255, 255, 255, static_cast<uint8_t>(std::lround(a * 255))});
        }
    return tex;
}

namespace {

// Signed distances in the badge's square, -1..1 each way, y up; negative inside.
float Len(Vector2 p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}
float Segment(Vector2 p, Vector2 a, Vector2 b) {
    Vector2 pa = p - a, ba = b - a;
    float h =
        std::clamp((pa.x * ba.x + pa.y * ba.y) / std::max(ba.x * ba.x + ba.y * ba.y, 1e-9f), 0.0f, 1.0f);
    return Len(pa - ba * h);
}
// A closed polygon's signed distance.
float Poly(Vector2 p, const std::vector<Vector2>& v) {
    float d = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, Segment(p, v[j], v[i]));
        if ((v[i].y > p.y) != (v[j].y > p.y) &&
            p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -d : d;
}
float Ellipse(Vector2 p, float a, float b) {
    return (Len({p.x / a, p.y / b}) - 1) * std::min(a, b);
}
float RoundBox(Vector2 p, float hx, float hy, float r) {
    float qx = std::fabs(p.x) - hx + r, qy = std::fabs(p.y) - hy + r;
    return Len({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Outline(EmblemShape s, Vector2 p) {
    switch (s) {
        case EmblemShape::Circle:
            return Len(p) - 0.9f;
        case EmblemShape::Oval:
            return Ellipse(p, 0.95f, 0.62f);
        case EmblemShape::Shield:
            return Poly(p,
                        {{-0.72f, 0.85f}, {0.72f, 0.85f}, {0.72f, 0.05f}, {0.0f, -0.92f}, {-0.72f, 0.05f}});
        case EmblemShape::Diamond:
            return Poly(p, {{0, 0.92f}, {0.75f, 0}, {0, -0.92f}, {-0.75f, 0}});
        case EmblemShape::Hexagon: {
            std::vector<Vector2> v;
            for (int i = 0; i < 6; ++i)
                v.push_back({0.9f * std::cos(kPi / 3 * i), 0.9f * std::sin(kPi / 3 * i)});
            return Poly(p, v);
        }
        case EmblemShape::Wings: {
            float body = Len(p) - 0.45f;
            Vector2 q{std::fabs(p.x), p.y};
            float wing =
                Poly(q, {{0.2f, 0.3f}, {0.97f, 0.42f}, {0.8f, 0.1f}, {0.9f, -0.05f}, {0.2f, -0.25f}});
            return std::min(body, wing);
        }
        case EmblemShape::Rounded:
            return RoundBox(p, 0.92f, 0.6f, 0.25f);
    }
    return Len(p) - 0.9f;
}

// The motif, inside a unit the outline leaves room for.
float Motif(const EmblemLook& e, Vector2 p) {
    int n = std::max(1, e.count);
    float t = 0.055f;
    switch (e.motif) {
        case EmblemMotif::Star: {
            std::vector<Vector2> v;
            int pts = std::max(3, n);
            for (int i = 0; i < pts * 2; ++i) {
                float a = kPi / 2 + kPi * i / pts, r = i % 2 == 0 ? 0.5f : 0.2f;
                v.push_back({std::cos(a) * r, std::sin(a) * r});
            }
            return Poly(p, v);
        }
        case EmblemMotif::Rings: {
            float d = 1e9f, span = 0.34f * (n - 1);
            for (int i = 0; i < n; ++i) {
                Vector2 c{-span * 0.5f + 0.34f * i, 0};
                d = std::min(d, std::fabs(Len(p - c) - (n > 1 ? 0.2f : 0.4f)) - t * 0.8f);
            }
            return d;
        }
        case EmblemMotif::Bars: {
            float d = 1e9f, h = 0.9f / (n * 2 - 1);
            for (int i = 0; i < n; ++i)
                d = std::min(d,
                             RoundBox(p - Vector2{0, 0.45f - h * 0.5f - 2 * h * i}, 0.42f, h * 0.5f, 0.02f));
            return d;
        }
        case EmblemMotif::Chevrons: {
            float d = 1e9f;
            for (int i = 0; i < n; ++i) {
                float y = 0.2f - 0.3f * i + 0.15f * (n - 1);
                d = std::min(d, std::min(Segment(p, {-0.45f, y - 0.2f}, {0, y + 0.1f}),
                                         Segment(p, {0, y + 0.1f}, {0.45f, y - 0.2f})) -
                                    t);
            }
            return d;
        }
        case EmblemMotif::Diamonds: {
            float d = 1e9f, span = 0.36f * (n - 1), r = n > 1 ? 0.2f : 0.42f;
            for (int i = 0; i < n; ++i) {
                Vector2 q = p - Vector2{-span * 0.5f + 0.36f * i, 0};
                d = std::min(d, (std::fabs(q.x) + std::fabs(q.y) * 0.7f - r) * 0.7f);
            }
            return d;
        }
        case EmblemMotif::Crescent:
            return std::max(Len(p) - 0.45f, -(Len(p - Vector2{0.18f, 0.1f}) - 0.36f));
        case EmblemMotif::Bolt:
            return Poly(p, {{0.1f, 0.55f},
                            {-0.3f, -0.02f},
                            {-0.02f, -0.02f},
                            {-0.15f, -0.55f},
                            {0.32f, 0.1f},
                            {0.04f, 0.1f}});
        case EmblemMotif::Cross:
            if (n == 1)
                return std::min(RoundBox(p, 0.45f, t * 1.4f, 0.02f), RoundBox(p, t * 1.4f, 0.45f, 0.02f));
            return std::min(Segment(p, {-0.38f, -0.38f}, {0.38f, 0.38f}),
                            Segment(p, {-0.38f, 0.38f}, {0.38f, -0.38f})) -
                   t * 1.3f;
        case EmblemMotif::Wave: {
            float d = 1e9f;
            for (int i = 0; i < n; ++i) {
                float y0 = 0.18f * (n - 1) * 0.5f - 0.18f * i;
                d = std::min(d, std::fabs(p.y - y0 - 0.14f * std::sin(p.x * 6.0f)) - t);
            }
            return std::max(d, std::fabs(p.x) - 0.55f);
        }
        case EmblemMotif::Triangle: {
            float d = 1e9f;
            for (int i = 0; i < n; ++i) {
                float r = 0.5f - 0.18f * i;
                float tri = Poly(p, {{0, r}, {r * 0.87f, -r * 0.5f}, {-r * 0.87f, -r * 0.5f}});
                d = i == 0 && n == 1 ? tri : std::min(d, std::fabs(tri) - t * 0.7f);
            }
            return d;
        }
    }
    return 1;
}

Color32 Over(Color32 under, Color c, float a) {
    auto mix = [&](uint8_t u, float v) { return static_cast<uint8_t>(std::lround(u + (v * 255 - u) * a)); };
    return {mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b),
            static_cast<uint8_t>(std::lround(under.a + (255 - under.a) * a * c.a))};
}

}  // namespace

std::shared_ptr<Texture> LogoTexture(const CarMaker& maker, Color carColor, int size) {
    auto tex = std::make_shared<Texture>(size, size, Color32{0, 0, 0, 0});
    tex->wrapMode = Texture::Wrap::Clamp;
    const EmblemLook& e = maker.emblem;
    float px = 2.0f / static_cast<float>(size);  // one pixel in badge units
    auto cover = [&](float d) { return std::clamp(0.5f - d / px, 0.0f, 1.0f); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The emblem fills the upper part; a stroke of the car's own paint runs under it.
            Vector2 q{(x + 0.5f) * px - 1, (y + 0.5f) * px - 1};
            Vector2 p{q.x / 0.86f, (q.y - 0.12f) / 0.86f};
            Color32 c{0, 0, 0, 0};
            float band = RoundBox(q - Vector2{0, -0.86f}, 0.6f, 0.06f, 0.05f);
            c = Over(c, carColor, cover(band));
            float outer = Outline(e.shape, p);
            c = Over(c, e.edge, cover(outer));
            c = Over(c, maker.color, cover(outer + 0.08f));
            // A soft highlight across the top, as on a moulded badge.
            float sheen = std::clamp(p.y * 0.25f, 0.0f, 0.2f);
            c = Over(c, Color::white(), cover(outer + 0.08f) * sheen);
            c = Over(c, e.ink, cover(Motif(e, p)) * cover(outer + 0.12f));
            tex->SetPixel32(x, y, c);
        }
    return tex;
}

}  // namespace kavrel::carart
