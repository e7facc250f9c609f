#include "platform/physics/detail/RaycastWheels.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/Physics.hpp"

namespace kavrel::wheels {

namespace {

constexpr int kMaxCellsPerShape = 64;
constexpr int64_t kMaxCellsPerTriangle = 4096;

}  // namespace

float Turned(float angle, float by) {
    float a = angle + by;
    return std::fabs(a) < 360 ? a : std::fmod(a, 360.0f);
}

// ---------------------------------------------------------------- the ground

void GroundGrid::Clear() {
    ++build_;
    tris_.clear();
    triCells_.clear();
    wideTris_.clear();
    shapeCells_.clear();
    wideShapes_.clear();
}

void GroundGrid::AddShape(GroundId shape, Vector3 mn, Vector3 mx) {
    ++build_;
    // A wheel ray is under 3 m long; the margin keeps a ray near a cell edge seeing both.
    int x0 = CellOf(mn.x - 3, kShapeCell), x1 = CellOf(mx.x + 3, kShapeCell);
    int z0 = CellOf(mn.z - 3, kShapeCell), z1 = CellOf(mx.z + 3, kShapeCell);
    if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerShape) {
        wideShapes_.push_back({shape, mn, mx});
        return;
    }
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) shapeCells_[Key(x, z)].push_back({shape, mn, mx});
}

void GroundGrid::AddTriangle(Vector3 p0, Vector3 p1, Vector3 p2, GroundId owner) {
    ++build_;
    auto index = static_cast<uint32_t>(tris_.size());
    Vector3 e1 = p1 - p0, e2 = p2 - p0;
    float minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
    float minZ = std::min({p0.z, p1.z, p2.z}), maxZ = std::max({p0.z, p1.z, p2.z});
    float maxY = std::max({p0.y, p1.y, p2.y});
    tris_.push_back({p0, e1, e2, Vector3::Cross(e1, e2).normalized(), minX, maxX, minZ, maxZ, maxY, owner});
    int x0 = CellOf(minX, kTriCell), x1 = CellOf(maxX, kTriCell);
    int z0 = CellOf(minZ, kTriCell), z1 = CellOf(maxZ, kTriCell);
    // A triangle over a whole district (or a broken one out at a wild coordinate) is tested by
    // every ray rather than filed in thousands of cells.
    if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerTriangle) {
        wideTris_.push_back(index);
        return;
    }
    // Only into the cells the triangle itself covers seen from above, not every cell of its
    // box: a long road triangle would otherwise be tested by every ray near it.
    for (int cx = x0; cx <= x1; ++cx)
        for (int cz = z0; cz <= z1; ++cz)
            if (x0 == x1 || z0 == z1 || CoversCell(p0, p1, p2, cx, cz)) {
                Cell& c = triCells_[Key(cx, cz)];
                c.tris.push_back(index);
                c.top = std::max(c.top, maxY);
            }
}

// Whether a triangle seen from above meets a ground cell (a little widened), by the axes of its
// edges; the cell's own axes are already met, the cell being inside the triangle's box.
bool GroundGrid::CoversCell(Vector3 p0, Vector3 p1, Vector3 p2, int cx, int cz) {
    const float e = 0.01f;
    float x0 = cx * kTriCell - e, x1 = (cx + 1) * kTriCell + e;
    float z0 = cz * kTriCell - e, z1 = (cz + 1) * kTriCell + e;
    const Vector3* p[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = *p[i];
        const Vector3& b = *p[(i + 1) % 3];
        float nx = -(b.z - a.z), nz = b.x - a.x;
        float t0 = std::min({nx * p0.x + nz * p0.z, nx * p1.x + nz * p1.z, nx * p2.x + nz * p2.z});
        float t1 = std::max({nx * p0.x + nz * p0.z, nx * p1.x + nz * p1.z, nx * p2.x + nz * p2.z});
        float c[4] = {nx * x0 + nz * z0, nx * x1 + nz * z0, nx * x0 + nz * z1, nx * x1 + nz * z1};
        float s0 = std::min({c[0], c[1], c[2], c[3]}), s1 = std::max({c[0], c[1], c[2], c[3]});
        if (t1 < s0 || s1 < t0) return false;
    }
    return true;
}

template <class T>
const T* GroundGrid::Find(const std::unordered_map<int64_t, T>& cells, int cx, int cz, float size,
                          CellMemo& memo) const {
    int64_t key = Key(cx, cz);
    if (memo.build != build_ || memo.key != key) {
        auto it = cells.find(key);
        memo = {key, build_, it == cells.end() ? nullptr : &it->second};
        // Cell edges are whole multiples of a power of two: exact, and a point is inside
        // exactly when CellOf would give this cell, while they stay well within a float's digits.
        constexpr int kExact = 1 << 20;
        if (cx > -kExact && cx < kExact && cz > -kExact && cz < kExact) {
            memo.x0 = static_cast<float>(cx) * size, memo.x1 = static_cast<float>(cx + 1) * size;
            memo.z0 = static_cast<float>(cz) * size, memo.z1 = static_cast<float>(cz + 1) * size;
        }
    }
    return static_cast<const T*>(memo.list);
}

inline void GroundGrid::TriangleRay(Vector3 a, Vector3 b, GroundMemo& memo, RayHit& hit) const {
    Vector3 d = b - a;
    // The ray's box seen from above, a hair wider than rounding: a triangle beside it is passed
    // over before any of the intersection's products.
    const float pad = 1e-3f;
    float rx0 = std::min(a.x, b.x) - pad, rx1 = std::max(a.x, b.x) + pad;
    float rz0 = std::min(a.z, b.z) - pad, rz1 = std::max(a.z, b.z) + pad;
    // Inlined into both loops: a call per triangle costs as much as the box test it makes.
    auto test = [&](uint32_t i) __attribute__((always_inline)) {
        const Tri& t = tris_[i];
        if (t.maxX < rx0 || t.minX > rx1 || t.maxZ < rz0 || t.minZ > rz1) return;
        // Moller-Trumbore, both faces.
        Vector3 pv = Vector3::Cross(d, t.e2);
        float det = Vector3::Dot(t.e1, pv);
        if (std::fabs(det) < 1e-12f) return;
        float inv = 1 / det;
        Vector3 tv = a - t.a;
        float u = Vector3::Dot(tv, pv) * inv;
        if (u < 0 || u > 1) return;
        Vector3 qv = Vector3::Cross(tv, t.e1);
        float v = Vector3::Dot(d, qv) * inv;
        if (v < 0 || u + v > 1) return;
        float f = Vector3::Dot(t.e2, qv) * inv;
        if (f < 0 || f >= hit.fraction) return;
        Vector3 n = t.n;
        if (Vector3::Dot(n, d) > 0) n = -n;
        hit = {f, t.owner, a + d * f, n, true};
    };
    // A wheel's ray mostly stays in the one cell it was in last time.
    if (Inside(memo.tris[0], a) && Inside(memo.tris[0], b)) {
        if (const auto* c = static_cast<const Cell*>(memo.tris[0].list))
            for (uint32_t i : c->tris) test(i);
    } else {
        auto cell = [](float v) { return CellOf(v, kTriCell); };
        int cx[2] = {cell(a.x), cell(b.x)}, cz[2] = {cell(a.z), cell(b.z)};
        for (int k = 0; k < (cx[0] == cx[1] && cz[0] == cz[1] ? 1 : 2); ++k)
            if (const Cell* c = Find(triCells_, cx[k], cz[k], kTriCell, memo.tris[k]))
                for (uint32_t i : c->tris) test(i);
    }
    for (uint32_t i : wideTris_) test(i);
}

inline void GroundGrid::CastRay(Vector3 a, Vector3 b, GroundMemo& memo, RayCastWorld& world,
                                RayHit& hit) const {
    TriangleRay(a, b, memo, hit);
    const std::vector<Shape>* list =
        Inside(memo.shapes, a)
            ? static_cast<const std::vector<Shape>*>(memo.shapes.list)
            : Find(shapeCells_, CellOf(a.x, kShapeCell), CellOf(a.z, kShapeCell), kShapeCell, memo.shapes);
    // Most of the ground is triangles only: no shape, no box to work out.
    if (wideShapes_.empty() && !list) return;
    Vector3 rmn{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    Vector3 rmx{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    auto test = [&](const Shape& g) {
        if (rmx.x < g.mn.x || rmn.x > g.mx.x || rmx.y < g.mn.y || rmn.y > g.mx.y || rmx.z < g.mn.z ||
            rmn.z > g.mx.z)
            return;
        world.RayShape(g.shape, a, b, hit);
    };
    for (const Shape& g : wideShapes_) test(g);
    if (list)
        for (const Shape& g : *list) test(g);
}

void GroundGrid::Ray(Vector3 a, Vector3 b, GroundMemo& memo, RayCastWorld& world, RayHit& hit) const {
    CastRay(a, b, memo, world, hit);
}

GroundGrid::Nearness GroundGrid::TrianglesNear(GroundId mesh, Vector3 mn, Vector3 mx) const {
    auto cell = [](float v) { return CellOf(v, kTriCell); };
    int x0 = cell(mn.x), x1 = cell(mx.x), z0 = cell(mn.z), z1 = cell(mx.z);
    if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > 16) return Nearness::TooBig;
    auto near = [&](uint32_t i) {
        const Tri& t = tris_[i];
        if (t.owner != mesh) return false;
        Vector3 b = t.a + t.e1, c = t.a + t.e2;
        float minY = std::min({t.a.y, b.y, c.y});
        return !(t.minX > mx.x || t.maxX < mn.x || minY > mx.y || t.maxY < mn.y || t.minZ > mx.z ||
                 t.maxZ < mn.z);
    };
    for (uint32_t i : wideTris_)
        if (near(i)) return Nearness::Near;
    for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) {
            auto it = triCells_.find(Key(x, z));
            // A body above everything filed in the cell meets none of it: a car on flat ground
            // is passed over without a look at each triangle.
            if (it == triCells_.end() || it->second.top < mn.y) continue;
            for (uint32_t i : it->second.tris)
                if (near(i)) return Nearness::Near;
        }
    return Nearness::Far;
}

// ---------------------------------------------------------------- the wheels

void Unsupported(WheelCollider& w, WheelState& st) {
    st.grounded = false;
    w.isGrounded = false;
}

void Suspend(WheelCollider& w, WheelState& st, WheelBody& body, float h, const GroundGrid& ground,
             RayCastWorld& world) {
    st.grounded = false;
    Vector3 up = body.Up();
    Vector3 mount = body.com + body.Rotate(st.mountFromCom);
    float travel = std::max(w.suspensionDistance(), 0.0f);
    float radius = std::max(w.radius(), 0.05f);
    // The ray starts a radius above the mount, inside the body, so a wheel pressed into a kerb
    // still finds the ground instead of falling through it.
    Vector3 from = mount + up * radius;
    float length = travel + 2 * radius;
    RayHit hit;
    ground.CastRay(from, from - up * length, st.memo, world, hit);
    if (!hit.ground) {
        w.isGrounded = false;
        w.compression = 0;
        w.groundHit = {};
        float spin = w.motorTorque / radius * 0.002f;
        w.rpm = w.brakeTorque > 0 ? 0 : w.rpm + spin;
        w.rotationAngle = Turned(w.rotationAngle, w.rpm * 6 * h);
        return;
    }
    float x = length - hit.fraction * length;  // compression in metres from full droop
    Vector3 p = hit.point;
    Vector3 n = hit.unit ? hit.normal : hit.normal.normalized();
    Vector3 rel = p - body.com;
    Vector3 vp = body.VelocityAt(rel);
    JointSpring spring = w.suspensionSpring;
    float mass = 1 / std::max(body.invMass, 1e-6f);
    float compressionSpeed = -Vector3::Dot(vp, up);
    // The damper never more than stops the compression in a sub-step: a light body on stiff
    // dampers would otherwise be flung off.
    float effUp = 0.25f / std::max(body.ImpulseDenominator(p, up), 1e-6f);
    float damp = spring.damper * compressionSpeed;
    float dampCap = effUp * std::fabs(compressionSpeed) / h;
    damp = std::clamp(damp, -dampCap, dampCap);
    float force = spring.spring * std::max(x, 0.0f) + damp;
    // Past the end of travel the bump stop takes the load.
    if (x > travel) force += spring.spring * 10 * (x - travel);
    float maxForce = mass * 9.81f * 6;
    force = std::clamp(force, 0.0f, maxForce);
    if (x < 0) force = 0;
    // Along the ground's normal: on flat ground a leaning body is not pushed sideways.
    body.ApplyImpulse(n * (force * h), rel);
    st.grounded = true;
    st.p = p, st.n = n;
    // Tyre forces act a little above the contact patch, which softens body roll.
    st.rel = rel + up * std::clamp(w.forceAppPointDistance(), 0.0f, radius);
    st.force = force, st.radius = radius;
    st.ground = hit.ground;
    w.isGrounded = true;
    w.compression = std::clamp(x / std::max(travel, 1e-3f), 0.0f, 1.0f);
}

void Grip(WheelCollider& w, WheelState& st, WheelBody& body, float h, RayCastWorld& world) {
    if (!st.grounded) return;
    Vector3 p = st.p, n = st.n;
    float force = st.force, radius = st.radius;
    Vector3 rel = p - body.com;
    // The tangential pull of this sub-step's gravity is taken up now, not one sub-step late.
    Vector3 vp = body.VelocityAt(rel) + body.gravity * h;

    // Tyre axes on the ground plane. The steering holds through a step's sub-steps: its sine
    // and cosine are kept.
    if (!(st.steer == w.steerAngle)) {
        st.steer = w.steerAngle;
        float sa = w.steerAngle * (3.14159265f / 180);
        st.steerSin = std::sin(sa);
        st.steerCos = std::cos(sa);
    }
    Vector3 fwd = body.Rotate({st.steerSin, 0, st.steerCos});
    fwd = (fwd - n * Vector3::Dot(fwd, n)).normalized();
    Vector3 side = Vector3::Cross(n, fwd).normalized();
    float vLong = Vector3::Dot(vp, fwd), vLat = Vector3::Dot(vp, side);
    float load = force;
    const WheelFrictionCurve &fc = w.forwardFriction, &sc = w.sidewaysFriction;
    float muF = fc.extremumValue * fc.stiffness,
          muS = sc.extremumValue * sc.stiffness * std::max(w.gripFactor, 0.0f);
    // What this wheel may take out of the motion at its contact in one sub-step: its quarter of
    // the mass the point feels (rotation included), so four wheels never overshoot.
    float effF = 0.25f / std::max(body.ImpulseDenominator(p, fwd), 1e-6f);
    float effS = 0.25f / std::max(body.ImpulseDenominator(p, side), 1e-6f);
    float stop = effF * std::fabs(vLong) / h;
    float drive = w.motorTorque / radius;
    float brake = std::max(w.brakeTorque, 0.0f) / radius;
    float fx;
    float fwdSlip = 0;
    bool locked = false;
    if (brake > 0 && brake >= stop) {
        fx = -vLong * effF / h + drive;  // held: the brake takes up exactly what it must
    } else {
        fx = drive - (vLong > 0 ? 1.0f : -1.0f) * brake;
    }
    float capF = muF * load;
    if (std::fabs(fx) > capF) {
        fwdSlip = std::fabs(fx) / std::max(capF, 1.0f) - 1 + fc.extremumSlip;
        locked = brake > drive && brake > 0;
        float slide = fc.asymptoteValue * fc.stiffness * load;
        fx = (fx > 0 ? 1.0f : -1.0f) * std::max(slide, std::min(capF, std::fabs(fx)) * 0.9f);
    } else {
        fwdSlip = capF > 0 ? std::fabs(fx) / capF * fc.extremumSlip : 0;
    }
    // Sideways: the slip-angle curve, never more than what stops the sideways motion. (An atan
    // of the ratio: the divisor is at least 0.5, so this is atan2 without its quadrant work.)
    float alpha = std::atan(std::fabs(vLat) / std::max(std::fabs(vLong), 0.5f));
    float mu;
    if (alpha < sc.extremumSlip)
        mu = alpha / std::max(sc.extremumSlip, 1e-3f);
    else if (alpha < sc.asymptoteSlip)
        mu = 1 + (sc.asymptoteValue / std::max(sc.extremumValue, 1e-3f) - 1) * (alpha - sc.extremumSlip) /
                     std::max(sc.asymptoteSlip - sc.extremumSlip, 1e-3f);
    else
        mu = sc.asymptoteValue / std::max(sc.extremumValue, 1e-3f);
    float fyCurve = mu * muS * load;
    float fyStop = std::fabs(vLat) * effS / h;
    float fy = -(vLat > 0 ? 1.0f : -1.0f) * std::min(fyCurve, fyStop);
    // A locked or spinning tyre has little left to give sideways.
    if (locked) fy *= 0.5f;
    float total = std::sqrt(fx * fx + fy * fy), cap = std::max(muF, muS) * load;
    if (total > cap && total > 0) {
        fx *= cap / total;
        fy *= cap / total;
    }
    body.ApplyImpulse((fwd * fx + side * fy) * h, st.rel);
    w.groundHit.point = p;
    w.groundHit.normal = n;
    w.groundHit.forwardDir = fwd;
    w.groundHit.sidewaysDir = side;
    w.groundHit.force = force;
    w.groundHit.forwardSlip = fwdSlip * (fx >= 0 ? 1.0f : -1.0f);
    w.groundHit.sidewaysSlip = alpha * (vLat >= 0 ? 1.0f : -1.0f);
    if (st.colliderOf != st.ground) {
        st.colliderOf = st.ground;
        st.collider = world.ColliderOf(st.ground);
    }
    w.groundHit.collider = st.collider;
    w.rpm = locked ? 0 : vLong / (2 * 3.14159265f * radius) * 60;
    w.rotationAngle = Turned(w.rotationAngle, w.rpm * 6 * h);
}

}  // namespace kavrel::wheels
