#pragma once
// Ray-cast wheels: the ground they stand on, filed by cell, and the suspension and tyre forces
// of one sub-step. No simulation library appears here; a backend hands the wheels its static
// world through RayCastWorld (rays against the shapes the grid cannot test itself) and each
// simulated body as a WheelBody, and reads the body's new velocities back afterwards.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

class Collider;
class WheelCollider;

namespace wheels {

struct WheelState;
struct WheelBody;

// A static shape of the backend's, as the wheels name it (for Bullet, its collision object).
using GroundId = const void*;

// The nearest ground a ray met so far. Our own triangles give a unit normal; a shape's normal
// is taken as the world gives it and made unit when used.
struct RayHit {
    float fraction = 1;  // along the ray: 0 at its start, 1 at its end
    GroundId ground = nullptr;
    Vector3 point{}, normal{0, 1, 0};
    bool unit = false;
};

// The seam to the simulation's world.
class RayCastWorld {
  public:
    virtual ~RayCastWorld() = default;
    // A ray from `from` to `to` against one shape: when it meets the shape nearer than
    // hit.fraction, writes the hit and returns true.
    virtual bool RayShape(GroundId shape, Vector3 from, Vector3 to, RayHit& hit) = 0;
    // The collider a ground stands for, for the wheel's reported hit.
    virtual Collider* ColliderOf(GroundId ground) = 0;
};

// The statics of one ground cell, as a wheel last looked them up: a wheel stays over the same
// cell for many sub-steps, so it asks the cell table again only when it crosses into another
// one or the ground is rebuilt.
struct CellMemo {
    int64_t key = 0;
    uint64_t build = 0;  // the ground build the pointer belongs to; 0 never matches
    const void* list = nullptr;
    // The cell's span seen from above, so a point still inside it finds the cell without
    // working out its key; empty where the span is not exact in floats.
    float x0 = 1, x1 = 0, z0 = 1, z1 = 0;
};

struct GroundMemo {
    CellMemo tris[2];  // under the ray's top and its bottom
    CellMemo shapes;
};

// The ground cell a coordinate falls in: floor(v / size), done inline (a wheel asks this several
// times a sub-step), and held to a sane range so a wild or NaN coordinate finds no cell
// instead of overflowing.
inline int CellOf(float v, float size) {
    float q = v / size;
    if (!(q > -1e9f)) q = -1e9f;
    if (!(q < 1e9f)) q = 1e9f;
    int i = static_cast<int>(q);
    return q < static_cast<float>(i) ? i - 1 : i;
}

// Wheels only ever stand on the static world, so their rays skip the broad phase: triangles
// (the roads and the ground) in world space by 16 m cell, so a ray tests the handful under it
// directly; other static shapes by 32 m cell, with a short list of the few that span much of
// the map; and triangles too wide to file, tested by every ray.
class GroundGrid {
  public:
    static constexpr float kTriCell = 8;
    static constexpr float kShapeCell = 32;

    void Clear();
    void AddTriangle(Vector3 a, Vector3 b, Vector3 c, GroundId owner);
    // A shape with its world box; a ray meets it through RayCastWorld::RayShape.
    void AddShape(GroundId shape, Vector3 mn, Vector3 mx);

    // The nearest ground along from -> to, nearer than what `hit` holds.
    void Ray(Vector3 from, Vector3 to, GroundMemo& memo, RayCastWorld& world, RayHit& hit) const;

    enum class Nearness { Near, Far, TooBig };
    // Whether a triangle of `mesh` has its box within the box mn..mx; TooBig when the box covers
    // too many cells to answer cheaply.
    Nearness TrianglesNear(GroundId mesh, Vector3 mn, Vector3 mx) const;

    uint64_t build() const { return build_; }
    size_t triangleCount() const { return tris_.size(); }

  private:
    // Suspend casts through the ray's body inlined: a call per wheel costs it a deal of moving
    // registers about.
    friend void Suspend(WheelCollider& w, WheelState& st, WheelBody& body, float h, const GroundGrid& ground,
                        RayCastWorld& world);
    [[gnu::always_inline]] inline void CastRay(Vector3 from, Vector3 to, GroundMemo& memo,
                                               RayCastWorld& world, RayHit& hit) const;
    struct Tri {
        Vector3 a, e1, e2, n;  // n: the unit normal, worked out once
        float minX, maxX, minZ, maxZ, maxY;
        GroundId owner;
    };
    struct Cell {
        std::vector<uint32_t> tris;
        float top = -1e30f;  // the highest point of its triangles
    };
    struct Shape {
        GroundId shape;
        Vector3 mn, mx;
    };
    static int64_t Key(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }
    static bool CoversCell(Vector3 p0, Vector3 p1, Vector3 p2, int cx, int cz);
    [[gnu::always_inline]] inline void TriangleRay(Vector3 a, Vector3 b, GroundMemo& memo, RayHit& hit) const;
    template <class T>
    const T* Find(const std::unordered_map<int64_t, T>& cells, int cx, int cz, float size,
                  CellMemo& memo) const;
    // Whether `p` lies in the cell `memo` holds for the current ground.
    bool Inside(const CellMemo& memo, Vector3 p) const {
        return memo.build == build_ && p.x >= memo.x0 && p.x < memo.x1 && p.z >= memo.z0 && p.z < memo.z1;
    }

    uint64_t build_ = 1;
    std::vector<Tri> tris_;
    std::unordered_map<int64_t, Cell> triCells_;
    std::vector<uint32_t> wideTris_;
    std::unordered_map<int64_t, std::vector<Shape>> shapeCells_;
    std::vector<Shape> wideShapes_;
};

// A simulated body as the wheels see it in one sub-step: its pose and motion, read from the
// simulation before the wheels run and written back after them. The wheels push it with
// impulses at points, as the simulation itself would.
struct WheelBody {
    Vector3 com{};                                         // centre of mass, world
    Vector3 basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows of its rotation
    Vector3 velocity{}, angularVelocity{};
    Vector3 gravity{};
    float invMass = 0;
    Vector3 invInertia[3] = {};  // rows of the world inverse inertia tensor
    Vector3 linearFactor{1, 1, 1}, angularFactor{1, 1, 1};

    // A body-space direction in the world.
    Vector3 Rotate(Vector3 v) const {
        return {Vector3::Dot(basis[0], v), Vector3::Dot(basis[1], v), Vector3::Dot(basis[2], v)};
    }
    Vector3 Up() const { return {basis[0].y, basis[1].y, basis[2].y}; }
    Vector3 VelocityAt(Vector3 rel) const { return velocity + Vector3::Cross(angularVelocity, rel); }
    // The inverse of the mass a unit impulse along `normal` at world point `p` meets: the
    // body's inverse mass and, through its inertia, the turn the impulse gives it.
    float ImpulseDenominator(Vector3 p, Vector3 normal) const {
        Vector3 c = Vector3::Cross(p - com, normal);
        return invMass + Vector3::Dot(c, Inertia(c));
    }
    void ApplyImpulse(Vector3 impulse, Vector3 rel) {
        if (invMass == 0) return;
        Vector3 li{impulse.x * linearFactor.x, impulse.y * linearFactor.y, impulse.z * linearFactor.z};
        velocity += li * invMass;
        Vector3 turn = Inertia(Vector3::Cross(rel, li));
        angularVelocity +=
            Vector3{turn.x * angularFactor.x, turn.y * angularFactor.y, turn.z * angularFactor.z};
    }

  private:
    Vector3 Inertia(Vector3 v) const {
        return {Vector3::Dot(invInertia[0], v), Vector3::Dot(invInertia[1], v),
                Vector3::Dot(invInertia[2], v)};
    }
};

// One wheel between the suspension pass and the tyre pass of a sub-step, and what it keeps
// from one sub-step to the next.
struct WheelState {
    bool grounded = false;
    Vector3 p{}, n{}, rel{};
    float force = 0, radius = 0;
    GroundId ground = nullptr;
    // Where the wheel hangs: from its body's centre of mass, in body space. The backend works it
    // out when the wheel's settings or the world change.
    Vector3 mountFromCom{};
    GroundMemo memo;
    float steer = 0, steerSin = 0, steerCos = 1;  // the steering angle and its sine and cosine
    // The collider of the ground last stood on, as the world named it; cleared by the backend
    // whenever colliders come or go.
    GroundId colliderOf = nullptr;
    Collider* collider = nullptr;
};

// The spring, damper and bump stop of one wheel on `body` over a sub-step of `h` seconds:
// casts its ray, pushes the body and fills the wheel's contact. Every wheel's spring runs
// before any tyre, so the tyres hold against this sub-step's springs.
void Suspend(WheelCollider& w, WheelState& st, WheelBody& body, float h, const GroundGrid& ground,
             RayCastWorld& world);
// The tyre's grip on the ground found by Suspend: drive, brake and the sideways slip curve.
void Grip(WheelCollider& w, WheelState& st, WheelBody& body, float h, RayCastWorld& world);
// A wheel with no simulated body: not on the ground.
void Unsupported(WheelCollider& w, WheelState& st);

// A wheel's angle turned by `by` degrees, kept within a turn as fmod keeps it.
float Turned(float angle, float by);

}  // namespace wheels
}  // namespace kavrel
