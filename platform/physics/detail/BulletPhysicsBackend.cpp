// The physics backend on Bullet. Bodies are kept by the components they serve and rebuilt only
// when a settings version moves; wheel colliders are our own ray-cast wheels (RaycastWheels),
// run at every sub-step against the static world only, which this backend files for them.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/physics/detail/RaycastWheels.hpp"

namespace kavrel {

namespace {

// Collision groups: wheel rays and scene queries choose what they see by these.
constexpr int kGroupStatic = 1, kGroupDynamic = 2, kGroupTrigger = 4, kGroupQuery = 8;
// Two sub-steps of a 50 Hz step: the springs and tyres stay stable, and the sweep below, not a
// shorter sub-step, keeps a fast body out of what it meets.
constexpr float kSubStep = 1.0f / 100.0f;
// Metres a sub-step past which a body sweeps its move: what a car landing from a 20 m drop or
// meeting a wall may sink in before the contact holds it.
constexpr float kSweepMotion = 0.05f;
constexpr float kPlacedSpeed = 150;  // m/s; a kinematic body moving faster was put there
constexpr float kBigStaticBox = 50;  // metres; larger static boxes become triangles so rays stay exact
// Rays up to this long (a driver's look ahead) find what they may meet in our grids of the
// world's boxes instead of walking the broad phase's trees; longer ones take the trees.
constexpr float kShortRay = 100;
constexpr float kRayCell = 32;
constexpr int kMaxRayCells = 64;  // cells a static box may cover before it is listed as wide

btVector3 B(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 V(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion B(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion Q(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Near(Vector3 a, Vector3 b) {
    return (a - b).sqrMagnitude() < 1e-10f;
}

bool InMask(const Collider* c, int mask) {
    int layer = c->object().layer;
    return layer < 0 || layer > 31 || (mask & (1 << layer)) != 0;
}

struct Pose {
    Vector3 pos{};
    Quaternion rot = Quaternion::identity();
};

// The triangles of a mesh, owned with the shape built on them.
struct TriangleData {
    std::unique_ptr<btTriangleMesh> mesh;
};

struct BodyRec;

constexpr Matrix3x4 kOrigin{};
constexpr Quaternion kUnturned{};

// Whether a transform's world pose is its local one: it is at the top, or under a parent that
// stands at the world's origin, unturned and unscaled (the city's traffic). The parent is
// compared bit for bit, a few word compares: it is asked for every body twice a frame.
bool LocalIsWorld(const Transform& t) {
    const Transform* p = t.parent();
    if (!p) return true;
    const Matrix3x4& m = p->localToWorldMatrix();
    const Quaternion r = p->rotation();
    return SameBits(m, kOrigin) && SameBits(r, kUnturned);
}

// Puts a transform at a world pose; where the world pose is the local one, the parent's
// inverse need not be worked out.
void Place(Transform& t, Vector3 pos, Quaternion rot, bool localIsWorld) {
    if (localIsWorld) {
        t.setLocalPosition(pos);
        t.setLocalRotation(rot);
    } else {
        t.setPosition(pos);
        t.setRotation(rot);
    }
}

// A transform's world pose as it reads back: where it is the local one, exactly that, which
// needs no fresh world matrix.
Pose ReadBack(const Transform& t, bool localIsWorld) {
    if (localIsWorld) return {t.localPosition(), t.localRotation()};
    return {t.position(), t.rotation()};
}

// Whether the game put the transform somewhere else than we last did. `written` holds what the
// transform read back then, so an untouched one compares exactly equal.
bool Moved(const Transform& t, const Pose& written, bool localIsWorld) {
    Pose now = ReadBack(t, localIsWorld);
    return !(now.pos == written.pos) || !(now.rot == written.rot);
}

struct ColliderRec {
    Collider* collider = nullptr;
    uint64_t serial = 0;   // registration order: contacts are reported sorted by it
    uint64_t version = 0;  // settings version the shape was built from
    uint64_t meshVersion = 0;
    Rigidbody* owner = nullptr;  // the body it moves with, or none
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionShape> inner;  // the shape a scaled or offset wrapper holds
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btCollisionObject> object;  // static colliders and triggers stand alone
    Matrix3x4 placed{};                         // the world matrix the standalone object was put at
    uint64_t placedVersion = ~0ull;             // the transform version `placed` was read at
    int child = -1;                             // index in the owner's compound
    const MeshCollider* mesh = nullptr;         // set for mesh colliders, whose triangles may change
    bool inGround = false;                      // filed in the last ground build
};

struct BodyRec {
    Rigidbody* body = nullptr;
    uint64_t version = 0;
    bool dirty = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<ColliderRec*> children;  // by compound child index
    Pose prev, cur;                      // the last two steps' poses, for drawing between them
    Pose written;                        // what we last put on the transform
    Vector3 writtenVel{}, writtenAng{};
    Vector3 com{};
    Vector3 pendingAcc{}, pendingAng{};
    uint64_t serial = 0;
    wheels::WheelBody wheelBody;  // read for the wheels at each sub-step they push it
    uint64_t wheelPass = 0;       // the wheel pass wheelBody was read in
};

// A wheel with the body it hangs on, kept until the wheel's settings or the world change, or
// the wheel moves on its body (a ride height dressed, the air suspension).
struct WheelRec {
    wheels::WheelState state;
    uint64_t version = 0, world = 0;
    Rigidbody* owner = nullptr;
    BodyRec* rec = nullptr;
    Vector3 mountLocal{};  // from the body's origin, in body space
    Vector3 placed{};      // the wheel's local position mountLocal was worked out from
};

// The moving bodies as a world of their own, for the island pass: static shapes never join an
// island, so the pass need not walk the city's thousands of them every sub-step. The real
// world's pair cache and dispatcher are shared; the list is only borrowed.
class IslandView final : public btCollisionWorld {
  public:
    using btCollisionWorld::btCollisionWorld;
    ~IslandView() override { m_collisionObjects.clear(); }  // the real world owns their proxies

    void Fill(const btAlignedObjectArray<btRigidBody*>& bodies) {
        m_collisionObjects.resize(0);
        for (int i = 0; i < bodies.size(); ++i) m_collisionObjects.push_back(bodies[i]);
    }
};

// Every awake island's bodies and contacts, solved as one group at the end.
struct IslandGather final : btSimulationIslandManager::IslandCallback {
    btAlignedObjectArray<btCollisionObject*> bodies;
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    void processIsland(btCollisionObject** b, int nb, btPersistentManifold** m, int nm, int) override {
        for (int i = 0; i < nb; ++i) bodies.push_back(b[i]);
        for (int i = 0; i < nm; ++i) manifolds.push_back(m[i]);
    }
};

// The world's per-step passes over its objects, limited to the bodies that move. Static shapes
// and triggers sleep and have their boxes refreshed when we move them, so a city of thousands
// of them costs nothing per step here.
class MovingBodiesWorld final : public btDiscreteDynamicsWorld {
  public:
    MovingBodiesWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                      btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config),
          islands_(dispatcher, broadphase, config) {}

    // A moving body's box spans its pose now and its predicted one, as Bullet's own update
    // makes it; a body of a compound (every body here) has both boxes worked out inline, without
    // the shape's virtual calls, the compound's local box being read once for the two.
    void updateAabbs() override {
        const bool swept = getDispatchInfo().m_useContinuous;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (!(getForceUpdateAllAabbs() || b->isActive())) continue;
            const btCollisionShape* shape = b->getCollisionShape();
            if (!swept || b->isStaticOrKinematicObject() ||
                shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
                updateSingleAabb(b);
                continue;
            }
            const auto& compound = *static_cast<const btCompoundShape*>(shape);
            btVector3 half{0, 0, 0}, centre{0, 0, 0};
            if (compound.getNumChildShapes() > 0) {
                const btVector3& lo = LocalBox::Min(compound);
                const btVector3& hi = LocalBox::Max(compound);
                half = btScalar(0.5) * (hi - lo);
                centre = btScalar(0.5) * (hi + lo);
            }
            const btScalar m = compound.getMargin();
            half += btVector3(m, m, m);
            btVector3 mn, mx, mn2, mx2;
            Box(b->getWorldTransform(), half, centre, mn, mx);
            Box(b->getInterpolationWorldTransform(), half, centre, mn2, mx2);
            const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                      gContactBreakingThreshold);
            mn -= threshold;
            mx += threshold;
            mn2 -= threshold;
            mx2 += threshold;
            mn.setMin(mn2);
            mx.setMax(mx2);
            // A moving body's box this big means something went wrong: Bullet stops it.
            if ((mx - mn).length2() < btScalar(1e12))
                getBroadphase()->setAabb(b->getBroadphaseHandle(), mn, mx, getDispatcher());
            else
                b->setActivationState(DISABLE_SIMULATION);
        }
    }

  protected:
    // Bullet's own pass, damping then the predicted pose, with its damping factors kept while a
    // body's damping and the sub-step stay the same: the bodies share a few dampings, and each
    // factor is a pow. (No body here is given Bullet's additional damping.)
    void predictUnconstraintMotion(btScalar timeStep) override {
        turns_.resize(static_cast<size_t>(m_nonStaticRigidBodies.size()));
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            turns_[i].body = nullptr;
            if (b->isStaticOrKinematicObject()) continue;
            b->setLinearVelocity(b->getLinearVelocity() * linearDamping_.Of(b->getLinearDamping(), timeStep));
            b->setAngularVelocity(b->getAngularVelocity() *
                                  angularDamping_.Of(b->getAngularDamping(), timeStep));
            b->predictIntegratedTransform(timeStep, b->getInterpolationWorldTransform());
            turns_[i] = {b, timeStep, b->getWorldTransform().getBasis(), b->getAngularVelocity(),
                         b->getInterpolationWorldTransform().getBasis()};
        }
    }

    // The pose a body moves to over `h`, as predictIntegratedTransform gives it. A body the
    // solver left turning as it was (one touching nothing) turns as predicted before the solve:
    // that turn, the costly half, is taken over bit for bit and only the move is worked out.
    void Predict(int i, btRigidBody* b, btScalar h, btTransform& to) const {
        const btTransform& x = b->getWorldTransform();
        if (static_cast<size_t>(i) < turns_.size()) {
            const Turn& t = turns_[i];
            if (t.body == b && t.step == h && SameVector(t.angular, b->getAngularVelocity()) &&
                SameVector(t.from[0], x.getBasis()[0]) && SameVector(t.from[1], x.getBasis()[1]) &&
                SameVector(t.from[2], x.getBasis()[2])) {
                to.setBasis(t.to);
                to.setOrigin(x.getOrigin() + b->getLinearVelocity() * h);
                return;
            }
        }
        b->predictIntegratedTransform(h, to);
    }
    static bool SameVector(const btVector3& a, const btVector3& b) {
        return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
    }

    // Moving bodies go to their predicted pose, as Bullet moves them; a body moving further in a
    // sub-step than it may sink into something first sweeps its own shapes along the move
    // against the static shapes the broad phase pairs it with, and stops where they would meet.
    // The contact is then found in the next sub-step, before the body is deep in (or through)
    // what it struck. This stands in for Bullet's sphere, which sits at the body's centre and
    // so would let a car's nose into a wall by half a car's length.
    void integrateTransforms(btScalar timeStep) override {
        moves_.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            b->setHitFraction(1.f);
            if (!b->isActive() || b->isStaticOrKinematicObject()) continue;
            Move m{b, {}, 1};
            Predict(i, b, timeStep, m.to);
            float limit = b->getCcdMotionThreshold();
            if (limit > 0 &&
                (m.to.getOrigin() - b->getWorldTransform().getOrigin()).length2() > limit * limit)
                b->setUserIndex2(static_cast<int>(moves_.size()));  // marked for the sweep
            moves_.push_back(m);
        }
        SweepMarked();
        for (Move& m : moves_) {
            if (m.fraction < 1) {
                m.body->predictIntegratedTransform(timeStep * m.fraction, m.to);
                m.body->setHitFraction(m.fraction);
            }
            m.body->proceedToTransform(m.to);
        }
    }

    // Bullet's island pass over the moving bodies only; islands merge and sleep as before.
    void calculateSimulationIslands() override {
        islands_.Fill(m_nonStaticRigidBodies);
        btSimulationIslandManager& islands = *getSimulationIslandManager();
        islands.updateActivationState(&islands_, getDispatcher());
        btUnionFind& find = islands.getUnionFind();
        auto moving = [](const btCollisionObject* o) { return o && !o->isStaticOrKinematicObject(); };
        for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
            const btCollisionObject* a = m_predictiveManifolds[i]->getBody0();
            const btCollisionObject* b = m_predictiveManifolds[i]->getBody1();
            if (moving(a) && moving(b)) find.unite(a->getIslandTag(), b->getIslandTag());
        }
        for (int i = 0; i < m_constraints.size(); ++i) {
            btTypedConstraint* c = m_constraints[i];
            const btRigidBody* a = &c->getRigidBodyA();
            const btRigidBody* b = &c->getRigidBodyB();
            if (c->isEnabled() && moving(a) && moving(b)) find.unite(a->getIslandTag(), b->getIslandTag());
        }
        islands.storeIslandActivationState(&islands_);
    }

    void solveConstraints(btContactSolverInfo& info) override {
        gather_.bodies.resize(0);
        gather_.manifolds.resize(0);
        constraints_.resize(0);
        m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
        getSimulationIslandManager()->buildAndProcessIslands(getDispatcher(), &islands_, &gather_);
        for (int i = 0; i < m_constraints.size(); ++i) {
            btTypedConstraint* c = m_constraints[i];
            if (c->isEnabled() && (c->getRigidBodyA().isActive() || c->getRigidBodyB().isActive()))
                constraints_.push_back(c);
        }
        MoveFreeBodies(info);
        m_constraintSolver->solveGroup(
            gather_.bodies.size() ? &gather_.bodies[0] : nullptr, gather_.bodies.size(),
            gather_.manifolds.size() ? &gather_.manifolds[0] : nullptr, gather_.manifolds.size(),
            constraints_.size() ? &constraints_[0] : nullptr, constraints_.size(), info, m_debugDrawer,
            getDispatcher());
        m_constraintSolver->allSolved(info, m_debugDrawer);
    }

    // A body in no contact manifold (not even an empty one, whose bodies the solver still takes
    // up), held by no constraint and with no gyroscopic term gets from the solver only the
    // sub-step's force and torque added to its motion, as the solver's write-back adds them: that
    // is done here and the body left out of the solve, most cars being on their wheels alone.
    void MoveFreeBodies(const btContactSolverInfo& info) {
        // Marks borrow the companion id, which the solver resets on every body it is given.
        constexpr int kTouching = -2;
        constexpr int kGyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT |
                                    BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                                    BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
        auto mark = [](const btCollisionObject* o, int to) {
            if (!o->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(o)->setCompanionId(to);
        };
        for (int i = 0; i < gather_.manifolds.size(); ++i) {
            mark(gather_.manifolds[i]->getBody0(), kTouching);
            mark(gather_.manifolds[i]->getBody1(), kTouching);
        }
        for (int i = 0; i < constraints_.size(); ++i) {
            mark(&constraints_[i]->getRigidBodyA(), kTouching);
            mark(&constraints_[i]->getRigidBodyB(), kTouching);
        }
        const btScalar h = info.m_timeStep;
        const btVector3 none(0, 0, 0);  // the solver's velocity change, nothing, added as it adds it
        int kept = 0;
        for (int i = 0; i < gather_.bodies.size(); ++i) {
            btCollisionObject* o = gather_.bodies[i];
            btRigidBody* r = btRigidBody::upcast(o);
            if (!r || o->getCompanionId() == kTouching || r->getInvMass() == 0 ||
                r->isStaticOrKinematicObject() || (r->getFlags() & kGyroscopic)) {
                gather_.bodies[kept++] = o;
                continue;
            }
            r->setLinearVelocity(r->getLinearVelocity() + none + r->getTotalForce() * r->getInvMass() * h);
            r->setAngularVelocity(r->getAngularVelocity() + none +
                                  r->getTotalTorque() * r->getInvInertiaTensorWorld() * h);
        }
        gather_.bodies.resize(kept);
        for (int i = 0; i < gather_.manifolds.size(); ++i) {
            mark(gather_.manifolds[i]->getBody0(), -1);
            mark(gather_.manifolds[i]->getBody1(), -1);
        }
        for (int i = 0; i < constraints_.size(); ++i) {
            mark(&constraints_[i]->getRigidBodyA(), -1);
            mark(&constraints_[i]->getRigidBodyB(), -1);
        }
    }

    // Bullet's predictive contacts come from its centre sphere's sweep, which the sweep of the
    // bodies' own shapes above replaces.
    void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }

    void saveKinematicState(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* b = m_nonStaticRigidBodies[i];
            if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject())
                b->saveKinematicState(timeStep);
        }
    }

  private:
    // The compound's own box in its frame, which Bullet keeps but does not hand out.
    struct LocalBox : btCompoundShape {
        static const btVector3& Min(const btCompoundShape& c) { return c.*(&LocalBox::m_localAabbMin); }
        static const btVector3& Max(const btCompoundShape& c) { return c.*(&LocalBox::m_localAabbMax); }
    };
    // A local box (half sizes about a centre) turned into the world by `t`, as the compound does.
    static void Box(const btTransform& t, const btVector3& half, const btVector3& centre, btVector3& mn,
                    btVector3& mx) {
        const btMatrix3x3 a = t.getBasis().absolute();
        const btVector3 c = t(centre);
        const btVector3 e = half.dot3(a[0], a[1], a[2]);
        mn = c - e;
        mx = c + e;
    }

    // The velocity factor of one damping over one sub-step, as Bullet works it out.
    struct DampingFactor {
        btScalar damping = -1, step = -1, factor = 1;
        btScalar Of(btScalar d, btScalar h) {
            if (!(d == damping && h == step)) {
                damping = d;
                step = h;
                factor = btPow(btScalar(1) - d, h);
            }
            return factor;
        }
    };
    DampingFactor linearDamping_, angularDamping_;

    // Each moving body's turn over this sub-step as predicted before the solve, by its index.
    struct Turn {
        const btRigidBody* body = nullptr;
        btScalar step = 0;
        btMatrix3x3 from;
        btVector3 angular;
        btMatrix3x3 to;
    };
    std::vector<Turn> turns_;

    struct Move {
        btRigidBody* body;
        btTransform to;
        float fraction;  // of the sub-step's move it may make
        bool boxed = false;
        btVector3 mn{}, mx{};  // the box the body sweeps, once boxed
    };

    // For each marked body, the earliest fraction of its move at which one of its convex shapes
    // meets a static shape it is moving into. The broad phase's pairs already hold every static
    // shape near enough (a moving body's box spans its predicted move), so one pass over them
    // finds the candidates, and a shape is cast only where its swept box meets the other's.
    void SweepMarked() {
        btOverlappingPairCache* pairs = getPairCache();
        btBroadphasePair* list = pairs->getOverlappingPairArrayPtr();
        float allowed = getDispatchInfo().m_allowedCcdPenetration;
        for (int i = 0, n = pairs->getNumOverlappingPairs(); i < n; ++i) {
            auto* a = static_cast<btCollisionObject*>(list[i].m_pProxy0->m_clientObject);
            auto* o = static_cast<btCollisionObject*>(list[i].m_pProxy1->m_clientObject);
            if (a->getUserIndex2() < 0) std::swap(a, o);
            int slot = a->getUserIndex2();
            if (slot < 0 || slot >= static_cast<int>(moves_.size()) || o->getUserIndex2() >= 0) continue;
            if (!(o->getBroadphaseHandle()->m_collisionFilterGroup & kGroupStatic) ||
                !o->hasContactResponse())
                continue;
            // Already touching a solid shape: the contact holds it from here. (A mesh may hold
            // walls far from where it touches, so it is swept all the same.)
            if (o->getCollisionShape()->isConvex() && Touching(list[i])) continue;
            Move& m = moves_[slot];
            if (!SweptBoxMeets(m, *o->getBroadphaseHandle())) continue;
            m.fraction = std::min(m.fraction, Sweep(*m.body, m.to, *o, allowed));
        }
        for (Move& m : moves_) m.body->setUserIndex2(-1);
    }

    // Whether the box the whole body sweeps over its move meets `other`'s: each shape of the body
    // sweeps within it, so a shape against something outside it need not be looked at. Worked
    // out once a move, a little widened past rounding.
    static bool SweptBoxMeets(Move& m, const btBroadphaseProxy& other) {
        if (!m.boxed) {
            const btCollisionShape* shape = m.body->getCollisionShape();
            btVector3 mn2, mx2, pad(0.05f, 0.05f, 0.05f);
            shape->getAabb(m.body->getWorldTransform(), m.mn, m.mx);
            shape->getAabb(m.to, mn2, mx2);
            m.mn.setMin(mn2);
            m.mx.setMax(mx2);
            m.mn -= pad;
            m.mx += pad;
            m.boxed = true;
        }
        return TestAabbAgainstAabb2(m.mn, m.mx, other.m_aabbMin, other.m_aabbMax);
    }

    bool Touching(const btBroadphasePair& pair) {
        if (!pair.m_algorithm) return false;
        manifolds_.resize(0);
        pair.m_algorithm->getAllContactManifolds(manifolds_);
        for (int i = 0; i < manifolds_.size(); ++i)
            if (manifolds_[i]->getNumContacts() > 0) return true;
        return false;
    }

    static float Sweep(const btRigidBody& b, const btTransform& to, const btCollisionObject& o,
                       float allowed) {
        struct Cb final : btCollisionWorld::ClosestConvexResultCallback {
            float allowed;
            Cb(const btVector3& from, const btVector3& to, float allow)
                : ClosestConvexResultCallback(from, to), allowed(allow) {}
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
                btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                            : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                  r.m_hitNormalLocal;
                // Sliding along it or leaving it: nothing to stop.
                if (n.dot(m_convexToWorld - m_convexFromWorld) >= -allowed) return 1;
                return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
            }
        };
        const btCollisionShape* shape = b.getCollisionShape();
        if (!shape->isCompound()) return 1;
        auto* compound = static_cast<const btCompoundShape*>(shape);
        const btBroadphaseProxy* other = o.getBroadphaseHandle();
        float best = 1;
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* child = compound->getChildShape(i);
            if (!child->isConvex()) continue;
            btTransform from = b.getWorldTransform() * compound->getChildTransform(i);
            btTransform end = to * compound->getChildTransform(i);
            btVector3 mn, mx, mn2, mx2;
            child->getAabb(from, mn, mx);
            child->getAabb(end, mn2, mx2);
            mn.setMin(mn2);
            mx.setMax(mx2);
            if (!TestAabbAgainstAabb2(mn, mx, other->m_aabbMin, other->m_aabbMax)) continue;
            Cb cb(from.getOrigin(), end.getOrigin(), allowed);
            btCollisionWorld::objectQuerySingle(static_cast<const btConvexShape*>(child), from, end,
                                                const_cast<btCollisionObject*>(&o), o.getCollisionShape(),
                                                o.getWorldTransform(), cb, allowed);
            if (cb.hasHit()) best = std::min(best, static_cast<float>(cb.m_closestHitFraction));
        }
        return best;
    }

    std::vector<Move> moves_;
    btManifoldArray manifolds_;
    IslandView islands_;
    IslandGather gather_;
    btAlignedObjectArray<btTypedConstraint*> constraints_;
};

// The dispatcher, with a way back to the backend for its near callback.
class OwnedDispatcher final : public btCollisionDispatcher {
  public:
    using btCollisionDispatcher::btCollisionDispatcher;
    void* owner = nullptr;
};

class BulletPhysicsBackend final : public PhysicsBackend, private wheels::RayCastWorld {
  public:
    BulletPhysicsBackend() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        dispatcher_.owner = this;
        dispatcher_.setNearCallback(&NearCallback);
        world_.setGravity(B(Physics::gravity));
        // Static objects do not move by themselves; we refresh their boxes when we move them.
        world_.setForceUpdateAllAabbs(false);
        // A moving body's broad-phase box reaches half its size ahead, so a car is re-filed in
        // the tree (and tested against the world's boxes) every few metres, not every sub-step.
        broadphase_.m_prediction = 0.5f;
        // A trigger's own group is seen by nothing that needs a response.
    }

    ~BulletPhysicsBackend() override {
        for (auto& [k, rec] : bodies_)
            if (rec->rigid) world_.removeRigidBody(rec->rigid.get());
        for (auto& [k, rec] : colliders_)
            if (rec->object) world_.removeCollisionObject(rec->object.get());
    }

    void Registered(Component& c, RegistryKind kind) override {
        ++worldVersion_;
        if (kind == RegistryKind::Collider) {
            auto rec = std::make_unique<ColliderRec>();
            rec->collider = static_cast<Collider*>(&c);
            rec->serial = ++serial_;
            rec->mesh = dynamic_cast<const MeshCollider*>(&c);
            colliderIndex_[rec->collider] = rec.get();
            colliders_[rec->serial] = std::move(rec);
            structureDirty_ = listsDirty_ = true;
        } else if (kind == RegistryKind::Rigidbody) {
            auto rec = std::make_unique<BodyRec>();
            rec->body = static_cast<Rigidbody*>(&c);
            rec->serial = ++serial_;
            bodyIndex_[rec->body] = rec.get();
            bodies_[rec->serial] = std::move(rec);
            structureDirty_ = listsDirty_ = true;
        } else if (kind == RegistryKind::WheelCollider) {
            wheels_[static_cast<WheelCollider*>(&c)] = {};
        }
    }

    void Unregistered(Component& c, RegistryKind kind) override {
        ++worldVersion_;
        if (kind == RegistryKind::Collider) {
            auto it = colliderIndex_.find(static_cast<Collider*>(&c));
            if (it == colliderIndex_.end()) return;
            ColliderRec* rec = it->second;
            DetachCollider(*rec);
            // Its body must not keep a pointer to a record that is about to go.
            // (Its slot stays, empty, so the other children keep their compound indices until the
            // body is rebuilt.)
            if (BodyRec* b = BodyOf(rec->owner))
                std::replace(b->children.begin(), b->children.end(), rec, static_cast<ColliderRec*>(nullptr));
            colliderIndex_.erase(it);
            colliders_.erase(rec->serial);
            structureDirty_ = listsDirty_ = true;
        } else if (kind == RegistryKind::Rigidbody) {
            auto it = bodyIndex_.find(static_cast<Rigidbody*>(&c));
            if (it == bodyIndex_.end()) return;
            BodyRec* rec = it->second;
            RemoveBody(*rec);
            // Its colliders become static until the next sync hands them on.
            for (auto& [k, cr] : colliders_)
                if (cr->owner == rec->body) cr->owner = nullptr, cr->child = -1;
            bodyIndex_.erase(it);
            bodies_.erase(rec->serial);
            structureDirty_ = listsDirty_ = true;
        } else if (kind == RegistryKind::WheelCollider) {
            wheels_.erase(static_cast<WheelCollider*>(&c));
        }
    }

    void Step(float dt, const Registries& reg, std::vector<Contact>& touching) override {
        if (!(dt > 0) || !std::isfinite(dt)) return;
        world_.setGravity(B(Physics::gravity));
        Sync(reg, dt);
        int n = std::max(1, static_cast<int>(std::ceil(dt / kSubStep - 1e-4f)));
        float h = dt / n;
        // Each wheel's state is looked up when the wheels come or go, not in every pass.
        if (wheelRunWorld_ != worldVersion_) {
            wheelRunWorld_ = worldVersion_;
            wheelRun_.clear();
            for (WheelCollider* w : reg.wheelColliders) wheelRun_.emplace_back(w, &wheels_[w]);
        }
        for (int i = 0; i < n; ++i) {
            RunWheels(reg, h);
            world_.stepSimulation(h, 0);
        }
        WriteBack(reg);
        ++steps_;
        Report(touching);
    }

    void Interpolate(float alpha) override {
        Relist();
        for (BodyRec* rec : bodyList_) {
            Rigidbody* b = rec->body;
            if (!rec->rigid || !b->interpolate || b->isKinematic) continue;
            Transform& t = b->transform();
            const bool local = LocalIsWorld(t);
            if (Moved(t, rec->written, local)) continue;
            Pose p{Vector3::Lerp(rec->prev.pos, rec->cur.pos, alpha),
                   Quaternion::Slerp(rec->prev.rot, rec->cur.rot, alpha)};
            Place(t, p.pos, p.rot, local);
            rec->written = ReadBack(t, local);
        }
    }

    // The nearest hit a ray may report: triggers and other layers are passed over.
    struct RayFilter : btCollisionWorld::ClosestRayResultCallback {
        BulletPhysicsBackend* self;
        int mask;
        Collider* found = nullptr;
        RayFilter(const btVector3& a, const btVector3& b, BulletPhysicsBackend* s, int m)
            : ClosestRayResultCallback(a, b), self(s), mask(m) {
            m_collisionFilterGroup = kGroupQuery;
            m_collisionFilterMask = kGroupStatic | kGroupDynamic;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            Collider* c = self->ColliderOf(r.m_collisionObject,
                                           r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
            if (!c || c->isTrigger || !InMask(c, mask)) return m_closestHitFraction;
            found = c;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
        bool Answer(float maxDistance, RaycastHit& hit) const {
            if (!hasHit() || !found) return false;
            hit.point = V(m_hitPointWorld);
            hit.normal = V(m_hitNormalWorld).normalized();
            hit.distance = m_closestHitFraction * maxDistance;
            hit.collider = found;
            return true;
        }
    };

    bool Raycast(Vector3 origin, Vector3 dir, float maxDistance, int mask, RaycastHit& hit) override {
        if (!std::isfinite(maxDistance)) maxDistance = 1e5f;
        btVector3 from = B(origin), to = B(origin + dir * maxDistance);
        RayFilter cb(from, to, this, mask);
        if (maxDistance <= kShortRay) {
            Gather(from, to);
            RayAgainst(from, to, cb);
        } else {
            world_.rayTest(from, to, cb);
        }
        return cb.Answer(maxDistance, hit);
    }

    void Raycasts(const Vector3* origins, size_t count, Vector3 dir, float maxDistance, int mask,
                  RaycastHit* hits, bool* found) override {
        if (!std::isfinite(maxDistance) || maxDistance > kShortRay || count == 0) {
            PhysicsBackend::Raycasts(origins, count, dir, maxDistance, mask, hits, found);
            return;
        }
        // What any of the rays may meet, looked up once for them all.
        btVector3 mn = B(origins[0]), mx = mn;
        for (size_t i = 0; i < count; ++i) {
            btVector3 a = B(origins[i]), b = B(origins[i] + dir * maxDistance);
            mn.setMin(a), mn.setMin(b), mx.setMax(a), mx.setMax(b);
        }
        Gather(mn, mx);
        for (size_t i = 0; i < count; ++i) {
            btVector3 from = B(origins[i]), to = B(origins[i] + dir * maxDistance);
            RayFilter cb(from, to, this, mask);
            RayAgainst(from, to, cb);
            found[i] = cb.Answer(maxDistance, hits[i]);
        }
    }

    void OverlapSphere(Vector3 center, float radius, int mask, std::vector<Collider*>& out) override {
        btSphereShape s(std::max(radius, 1e-4f));
        Overlap(s, center, Quaternion::identity(), mask, out);
    }

    void OverlapBox(Vector3 center, Vector3 half, Quaternion rot, int mask,
                    std::vector<Collider*>& out) override {
        btBoxShape s(B(Vector3{std::max(half.x, 1e-4f), std::max(half.y, 1e-4f), std::max(half.z, 1e-4f)}));
        s.setMargin(0);
        Overlap(s, center, rot, mask, out);
    }

    // Which collider a hit object (and compound child) stands for.
    Collider* ColliderOf(const btCollisionObject* o, int child) const {
        if (!o) return nullptr;
        void* p = o->getUserPointer();
        if (!p) return nullptr;
        if (o->getUserIndex() == 1) {
            auto* rec = static_cast<BodyRec*>(p);
            if (rec->children.empty()) return nullptr;
            if (child < 0 || child >= static_cast<int>(rec->children.size())) child = 0;
            return rec->children[child] ? rec->children[child]->collider : nullptr;
        }
        return static_cast<ColliderRec*>(p)->collider;
    }

  private:
    BodyRec* BodyOf(Rigidbody* b) const {
        if (!b) return nullptr;
        auto it = bodyIndex_.find(b);
        return it == bodyIndex_.end() ? nullptr : it->second;
    }

    // ------------------------------------------------------------ building

    static Matrix3x4 Unscaled(const Transform& t) {
        return Matrix3x4::TRS(t.position(), t.rotation(), Vector3::one());
    }

    // The shape of one collider, in its object's frame with the object's scale applied.
    bool BuildShape(ColliderRec& rec) {
        Collider* c = rec.collider;
        rec.shape.reset();
        rec.inner.reset();
        rec.triangles.reset();
        Vector3 s = c->transform().lossyScale();
        s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
        Vector3 center{};
        std::unique_ptr<btCollisionShape> shape;
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            Vector3 h = Vector3::Scale(box->size(), s) * 0.5f;
            h = {std::max(h.x, 1e-3f), std::max(h.y, 1e-3f), std::max(h.z, 1e-3f)};
            center = Vector3::Scale(box->center(), s);
            bool big = std::max({h.x, h.y, h.z}) * 2 > kBigStaticBox;
            if (big && !rec.owner && !c->isTrigger) {
                rec.triangles = std::make_unique<btTriangleMesh>();
                AddBoxTriangles(*rec.triangles, center, h);
                center = {};
                shape = std::make_unique<btBvhTriangleMeshShape>(rec.triangles.get(), true);
            } else {
                shape = std::make_unique<btBoxShape>(B(h));
            }
        } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
            shape =
                std::make_unique<btSphereShape>(std::max(sph->radius() * std::max({s.x, s.y, s.z}), 1e-3f));
            center = Vector3::Scale(sph->center(), s);
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            float r = std::max(cap->radius() * std::max({s.x, s.y, s.z}), 1e-3f);
            int axis = std::clamp(cap->direction(), 0, 2);
            float along = axis == 0 ? s.x : axis == 2 ? s.z : s.y;
            float len = std::max(cap->height() * along - 2 * r, 0.0f);
            if (axis == 0)
                shape = std::make_unique<btCapsuleShapeX>(r, len);
            else if (axis == 2)
                shape = std::make_unique<btCapsuleShapeZ>(r, len);
            else
                shape = std::make_unique<btCapsuleShape>(r, len);
            center = Vector3::Scale(cap->center(), s);
        } else if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
            const Mesh* m = mc->sharedMesh().get();
            if (!m || m->vertices.empty() || m->triangles.size() < 3 || !m->IsValid()) return false;
            rec.meshVersion = m->version();
            if (mc->convex || rec.owner) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (Vector3 v : m->vertices) hull->addPoint(B(Vector3::Scale(v, s)), false);
                hull->recalcLocalAabb();
                shape = std::move(hull);
            } else {
                rec.triangles = std::make_unique<btTriangleMesh>();
                for (size_t i = 0; i + 2 < m->triangles.size(); i += 3)
                    rec.triangles->addTriangle(B(Vector3::Scale(m->vertices[m->triangles[i]], s)),
                                               B(Vector3::Scale(m->vertices[m->triangles[i + 1]], s)),
                                               B(Vector3::Scale(m->vertices[m->triangles[i + 2]], s)), false);
                shape = std::make_unique<btBvhTriangleMeshShape>(rec.triangles.get(), true);
            }
        } else {
            return false;
        }
        if (center == Vector3{}) {
            rec.shape = std::move(shape);
        } else {
            // An offset centre: a one-child compound keeps the shape's own frame.
            auto wrap = std::make_unique<btCompoundShape>(false, 1);
            btTransform off;
            off.setIdentity();
            off.setOrigin(B(center));
            wrap->addChildShape(off, shape.get());
            rec.inner = std::move(shape);
            rec.shape = std::move(wrap);
        }
        rec.version = c->settingsVersion();
        return true;
    }

    static void AddBoxTriangles(btTriangleMesh& tm, Vector3 c, Vector3 h) {
        btVector3 p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = B(c + Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
        static const int f[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (auto& q : f) {
            tm.addTriangle(p[q[0]], p[q[1]], p[q[2]], false);
            tm.addTriangle(p[q[0]], p[q[2]], p[q[3]], false);
        }
    }

    void DetachCollider(ColliderRec& rec) {
        if (rec.inGround) groundDirty_ = true;
        if (rec.object) world_.removeCollisionObject(rec.object.get());
        rec.object.reset();
        if (BodyRec* b = BodyOf(rec.owner)) b->dirty = true;
    }

    void RemoveBody(BodyRec& rec) {
        if (rec.rigid) world_.removeRigidBody(rec.rigid.get());
        rec.rigid.reset();
        rec.compound.reset();
        for (ColliderRec* c : rec.children)
            if (c) c->child = -1;
        rec.children.clear();
    }

    void PlaceStandalone(ColliderRec& rec) {
        const Transform& t = rec.collider->transform();
        btTransform x(B(t.rotation()), B(t.position()));
        rec.object->setWorldTransform(x);
        rec.placed = t.localToWorldMatrix();
        rec.placedVersion = t.version();
        if (rec.object->getBroadphaseHandle()) world_.updateSingleAabb(rec.object.get());
        // Wheels never stand on triggers, so one riding on a car leaves the ground as it is.
        if (!rec.collider->isTrigger) groundDirty_ = true;
    }

    void BuildStandalone(ColliderRec& rec) {
        // A trigger riding on a car (most of what comes and goes) is no ground: the city's
        // ground is filed again only when some of it changed.
        if (rec.inGround || (!rec.owner && !rec.collider->isTrigger)) groundDirty_ = true;
        if (rec.object) world_.removeCollisionObject(rec.object.get());
        rec.object.reset();
        if (!BuildShape(rec)) return;
        rec.object = std::make_unique<btCollisionObject>();
        rec.object->setCollisionShape(rec.shape.get());
        rec.object->setUserPointer(&rec);
        rec.object->setUserIndex(0);
        bool trigger = rec.collider->isTrigger;
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (trigger)
            flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        rec.object->setCollisionFlags(flags);
        rec.object->setFriction(rec.collider->friction);
        rec.object->setRestitution(rec.collider->bounciness);
        // Left asleep: the world then skips refreshing its box every step (we do it when we move
        // it), and it still meets every awake body.
        rec.object->setActivationState(ISLAND_SLEEPING);
        PlaceStandalone(rec);
        // Triggers meet bodies and overlap queries; rays (wheels' too) never see them.
        if (trigger)
            world_.addCollisionObject(rec.object.get(), kGroupTrigger, kGroupDynamic | kGroupQuery);
        else
            world_.addCollisionObject(rec.object.get(), kGroupStatic, kGroupDynamic | kGroupQuery);
    }

    void BuildBody(BodyRec& rec) {
        ++worldVersion_;
        RemoveBody(rec);
        rec.dirty = false;
        Rigidbody* b = rec.body;
        rec.version = b->settingsVersion();
        rec.compound = std::make_unique<btCompoundShape>(true);
        const Transform& bt = b->transform();
        Quaternion rootRotInv = bt.rotation().inverse();
        rec.com = b->centerOfMass;
        for (auto& [k, cr] : colliders_) {
            if (cr->owner != b || cr->collider->isTrigger) continue;
            if (!BuildShape(*cr)) continue;
            const Transform& ct = cr->collider->transform();
            Vector3 local = rootRotInv * (ct.position() - bt.position()) - rec.com;
            Quaternion lr = rootRotInv * ct.rotation();
            cr->child = static_cast<int>(rec.children.size());
            // An offset shape joins the body's compound directly, its offset folded into the
            // child's place: one compound level to walk each sub-step, not two.
            btTransform place(B(lr), B(local));
            btCollisionShape* shape = cr->shape.get();
            if (cr->inner) {
                auto* wrap = static_cast<btCompoundShape*>(shape);
                place = place * wrap->getChildTransform(0);
                shape = wrap->getChildShape(0);
            }
            rec.compound->addChildShape(place, shape);
            rec.children.push_back(cr.get());
        }
        // Children in registration order so a rebuilt body reports the same child indices.
        float mass = b->isKinematic ? 0.0f : std::max(b->mass(), 1e-3f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0 && rec.compound->getNumChildShapes() > 0)
            rec.compound->calculateLocalInertia(mass, inertia);
        if (mass > 0 && rec.compound->getNumChildShapes() == 0) inertia = btVector3(1, 1, 1) * mass * 0.1f;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, rec.compound.get(), inertia);
        rec.rigid = std::make_unique<btRigidBody>(info);
        btRigidBody& r = *rec.rigid;
        r.setUserPointer(&rec);
        r.setUserIndex(1);
        Vector3 origin = bt.position() + bt.rotation() * rec.com;
        r.setWorldTransform(btTransform(B(bt.rotation()), B(origin)));
        r.setInterpolationWorldTransform(r.getWorldTransform());  // built there, not swept from the origin
        if (b->isKinematic) {
            r.setCollisionFlags(r.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            r.setActivationState(DISABLE_DEACTIVATION);
        } else {
            r.setLinearVelocity(B(b->velocity));
            r.setAngularVelocity(B(b->angularVelocity));
            if (b->neverSleep) r.setActivationState(DISABLE_DEACTIVATION);
            // Fast bodies sweep their shapes along each sub-step's move, so they cannot tunnel.
            r.setCcdMotionThreshold(kSweepMotion);
        }
        float d = std::max(b->drag(), 0.0f), ad = std::max(b->angularDrag(), 0.0f);
        r.setDamping(1 - std::exp(-d), 1 - std::exp(-ad));
        int k = b->constraints;
        r.setLinearFactor(btVector3((k & RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                    (k & RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                    (k & RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
        r.setAngularFactor(btVector3((k & RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                     (k & RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                     (k & RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
        if (!b->useGravity) r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // No gyroscopic term: nothing in the game spins fast enough about a thin axis to need it.
        r.setFlags(r.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        if (!rec.children.empty() && rec.children[0]) {
            r.setFriction(rec.children[0]->collider->friction);
            r.setRestitution(rec.children[0]->collider->bounciness);
        }
        world_.addRigidBody(&r, kGroupDynamic, kGroupStatic | kGroupDynamic | kGroupTrigger | kGroupQuery);
        if (!b->useGravity) r.setGravity(btVector3(0, 0, 0));
        rec.prev = rec.cur = rec.written = {bt.position(), bt.rotation()};
        rec.writtenVel = b->velocity;
        rec.writtenAng = b->angularVelocity;
    }

    // ------------------------------------------------------------ each step

    void Relist() {
        if (!listsDirty_) return;
        listsDirty_ = false;
        colliderList_.clear();
        for (auto& [k, rec] : colliders_) colliderList_.push_back(rec.get());
        bodyList_.clear();
        for (auto& [k, rec] : bodies_) bodyList_.push_back(rec.get());
    }

    void Sync(const Registries& reg, float dt) {
        if (structureDirty_) {
            structureDirty_ = false;
            for (auto& [k, rec] : colliders_) {
                Collider* c = rec->collider;
                Rigidbody* owner = c->attachedRigidbody();
                if (!BodyOf(owner)) owner = nullptr;  // its body is switched off
                if (owner != rec->owner || (!owner && !rec->object)) {
                    if (BodyRec* was = BodyOf(rec->owner)) was->dirty = true;
                    rec->owner = owner;
                    if (owner) BodyOf(owner)->dirty = true;
                    if (rec->inGround) groundDirty_ = true;
                    if (rec->object) world_.removeCollisionObject(rec->object.get());
                    rec->object.reset();
                    if (!owner || c->isTrigger) BuildStandalone(*rec);
                }
                if (owner && c->isTrigger && !rec->object) BuildStandalone(*rec);
            }
        }
        Relist();
        for (ColliderRec* rec : colliderList_) {
            Collider* c = rec->collider;
            bool meshMoved = false;
            if (rec->mesh && rec->mesh->sharedMesh())
                meshMoved = rec->mesh->sharedMesh()->version() != rec->meshVersion;
            bool changed = c->settingsVersion() != rec->version || meshMoved;
            bool standalone = !rec->owner || c->isTrigger;
            if (standalone) {
                if (changed || !rec->object) {
                    BuildStandalone(*rec);
                    continue;
                }
                // Only a transform whose version moved can have been moved (by the game, or
                // riding on a body); a city's statics cost one comparison each.
                const Transform& t = c->transform();
                if (t.version() == rec->placedVersion) continue;
                const Matrix3x4& m = t.localToWorldMatrix();
                if (!(rec->placed.t == m.t) || !(rec->placed.c0 == m.c0) || !(rec->placed.c1 == m.c1) ||
                    !(rec->placed.c2 == m.c2))
                    PlaceStandalone(*rec);
                rec->placedVersion = t.version();
            } else if (changed) {
                if (BodyRec* b = BodyOf(rec->owner)) b->dirty = true;
            }
        }
        for (BodyRec* rec : bodyList_) {
            Rigidbody* b = rec->body;
            if (rec->dirty || !rec->rigid || b->settingsVersion() != rec->version) BuildBody(*rec);
            btRigidBody& r = *rec->rigid;
            Transform& t = b->transform();
            if (b->isKinematic) {
                btTransform x(B(t.rotation()), B(t.position() + t.rotation() * rec->com));
                // Bullet gives a kinematic body the speed of its move; a jump no mover makes is
                // a placement, and would strike what it lands against at the speed of the jump.
                float jump = (x.getOrigin() - r.getWorldTransform().getOrigin()).length();
                if (jump > kPlacedSpeed * dt) r.setInterpolationWorldTransform(x);
                r.setWorldTransform(x);
                if (r.getMotionState()) r.getMotionState()->setWorldTransform(x);
                continue;
            }
            // The game moved it or wrote its velocity: take what it set.
            if (Moved(t, rec->written, LocalIsWorld(t))) {
                r.setWorldTransform(btTransform(B(t.rotation()), B(t.position() + t.rotation() * rec->com)));
                r.setInterpolationWorldTransform(r.getWorldTransform());
                rec->prev = rec->cur = {t.position(), t.rotation()};
                world_.updateSingleAabb(&r);
            }
            // Frozen axes hold against what the game writes as well as against forces.
            if (!Near(b->velocity, rec->writtenVel) && Finite(b->velocity))
                r.setLinearVelocity(B(b->velocity) * r.getLinearFactor());
            if (!Near(b->angularVelocity, rec->writtenAng) && Finite(b->angularVelocity))
                r.setAngularVelocity(B(b->angularVelocity) * r.getAngularFactor());
            Vector3 a = b->pendingAcceleration, aa = b->pendingAngularAcceleration;
            b->pendingAcceleration = {};
            b->pendingAngularAcceleration = {};
            rec->pendingAcc = Finite(a) ? a : Vector3{};
            rec->pendingAng = Finite(aa) ? aa : Vector3{};
            if (b->IsSleeping() && !b->neverSleep) r.setActivationState(ISLAND_SLEEPING);
            if (!b->IsSleeping() && r.getActivationState() == ISLAND_SLEEPING) r.activate(true);
        }
        (void)reg;
    }

    void RunWheels(const Registries& reg, float h) {
        // Forces gathered by the components act evenly through the sub-steps.
        for (BodyRec* rec : bodyList_) {
            if (!rec->rigid || rec->body->isKinematic) continue;
            btRigidBody& r = *rec->rigid;
            if (rec->pendingAcc.sqrMagnitude() > 0)
                r.setLinearVelocity(r.getLinearVelocity() + B(rec->pendingAcc * h) * r.getLinearFactor());
            if (rec->pendingAng.sqrMagnitude() > 0)
                r.setAngularVelocity(r.getAngularVelocity() + B(rec->pendingAng * h) * r.getAngularFactor());
        }
        // Every wheel's spring first, then the tyres, which then hold against this sub-step's
        // gravity and springs rather than the last one's: a parked car on a slope stays put.
        if (groundDirty_) BuildGround();
        ++wheelPass_;
        wheelBodies_.clear();
        for (auto& [w, wr] : wheelRun_) {
            const Vector3& placed = w->transform().localPosition();
            if (wr->version != w->settingsVersion() || wr->world != worldVersion_ ||
                !(placed == wr->placed)) {
                wr->version = w->settingsVersion();
                wr->world = worldVersion_;
                wr->state.colliderOf = nullptr;
                wr->placed = placed;
                wr->owner = w->attachedRigidbody();
                wr->rec = BodyOf(wr->owner);
                if (wr->owner) {
                    const Transform& bt = wr->owner->transform();
                    wr->mountLocal =
                        bt.rotation().inverse() * (w->transform().TransformPoint(w->center) - bt.position());
                }
            }
            BodyRec* rec = wr->rec;
            if (!rec || !rec->rigid || wr->owner->isKinematic) {
                wheels::Unsupported(*w, wr->state);
                continue;
            }
            if (rec->wheelPass != wheelPass_) {
                rec->wheelPass = wheelPass_;
                ReadWheelBody(*rec);
                wheelBodies_.push_back(rec);
            }
            wr->state.mountFromCom = wr->mountLocal - rec->com;
            wheels::Suspend(*w, wr->state, rec->wheelBody, h, ground_, *this);
        }
        for (auto& [w, wr] : wheelRun_)
            if (wr->state.grounded) wheels::Grip(*w, wr->state, wr->rec->wheelBody, h, *this);
        for (BodyRec* rec : wheelBodies_) {
            rec->rigid->setLinearVelocity(B(rec->wheelBody.velocity));
            rec->rigid->setAngularVelocity(B(rec->wheelBody.angularVelocity));
        }
    }

    // The body as it stands, for the wheels to push.
    static void ReadWheelBody(BodyRec& rec) {
        const btRigidBody& r = *rec.rigid;
        wheels::WheelBody& b = rec.wheelBody;
        const btTransform& x = r.getWorldTransform();
        b.com = V(x.getOrigin());
        const btMatrix3x3& basis = x.getBasis();
        const btMatrix3x3& inertia = r.getInvInertiaTensorWorld();
        for (int i = 0; i < 3; ++i) {
            b.basis[i] = V(basis[i]);
            b.invInertia[i] = V(inertia[i]);
        }
        b.velocity = V(r.getLinearVelocity());
        b.angularVelocity = V(r.getAngularVelocity());
        b.gravity = V(r.getGravity());
        b.invMass = r.getInvMass();
        b.linearFactor = V(r.getLinearFactor());
        b.angularFactor = V(r.getAngularFactor());
    }

    // What the wheels ask of the world: a ray against one static shape that is not our triangles.
    bool RayShape(wheels::GroundId shape, Vector3 from, Vector3 to, wheels::RayHit& hit) override {
        auto* o = const_cast<btCollisionObject*>(static_cast<const btCollisionObject*>(shape));
        btVector3 a = B(from), b = B(to);
        btTransform tf(btQuaternion::getIdentity(), a), tt(btQuaternion::getIdentity(), b);
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        cb.m_closestHitFraction = hit.fraction;  // only what is nearer than the hit so far
        btCollisionWorld::rayTestSingle(tf, tt, o, o->getCollisionShape(), o->getWorldTransform(), cb);
        if (!cb.hasHit() || !(cb.m_closestHitFraction < hit.fraction)) return false;
        hit = {cb.m_closestHitFraction, cb.m_collisionObject, V(cb.m_hitPointWorld), V(cb.m_hitNormalWorld),
               false};
        return true;
    }

    Collider* ColliderOf(wheels::GroundId ground) override {
        return ColliderOf(static_cast<const btCollisionObject*>(ground), -1);
    }

    // ------------------------------------------------------------ short rays

    // A box seen from above, by ray cell.
    struct CellSpan {
        int x0, x1, z0, z1;
    };
    static CellSpan SpanOf(const btVector3& mn, const btVector3& mx) {
        return {wheels::CellOf(mn.x(), kRayCell), wheels::CellOf(mx.x(), kRayCell),
                wheels::CellOf(mn.z(), kRayCell), wheels::CellOf(mx.z(), kRayCell)};
    }
    static int64_t RayKey(int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); }

    struct Boxed {
        btCollisionObject* object;
        btVector3 mn, mx;
        uint32_t seen = 0;  // the ray that last tested it, so one in several cells is tested once
    };

    // What Bullet's own ray test does, found through our grids: every static shape and body
    // whose box the ray's box meets gets Bullet's test of that one object (or our slabs, for
    // boxes), so the answer is the trees' answer. Gather lists the candidates for a box holding
    // one or more rays; RayAgainst tests one ray against them.
    void Gather(const btVector3& a, const btVector3& b) {
        if (groundDirty_) BuildGround();
        if (bodyGridStep_ != steps_ || bodyGridWorld_ != worldVersion_) BuildBodyGrid();
        ++rayStamp_;
        candidates_.clear();
        btVector3 mn = a, mx = a;
        mn.setMin(b);
        mx.setMax(b);
        auto take = [&](Boxed& c) {
            if (c.seen == rayStamp_) return;
            c.seen = rayStamp_;
            if (TestAabbAgainstAabb2(mn, mx, c.mn, c.mx)) candidates_.push_back(&c);
        };
        for (uint32_t i : rayWide_) take(rayStatics_[i]);
        CellSpan span = SpanOf(mn, mx);
        for (int x = span.x0; x <= span.x1; ++x)
            for (int z = span.z0; z <= span.z1; ++z) {
                auto it = rayCells_.find(RayKey(x, z));
                if (it != rayCells_.end())
                    for (uint32_t i : it->second) take(rayStatics_[i]);
                auto range =
                    std::equal_range(bodyCells_.begin(), bodyCells_.end(), std::pair{RayKey(x, z), 0u},
                                     [](const auto& p, const auto& q) { return p.first < q.first; });
                for (auto it2 = range.first; it2 != range.second; ++it2) take(rayBodies_[it2->second]);
            }
        for (uint32_t i : bodyWide_) take(rayBodies_[i]);
    }

    void RayAgainst(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
        btVector3 rmn = from, rmx = from;
        rmn.setMin(to);
        rmx.setMax(to);
        btTransform tf(btQuaternion::getIdentity(), from), tt(btQuaternion::getIdentity(), to);
        for (Boxed* c : candidates_) {
            if (!TestAabbAgainstAabb2(rmn, rmx, c->mn, c->mx)) continue;
            if (cb.m_closestHitFraction == 0) return;
            btCollisionObject* o = c->object;
            if (!cb.needsCollision(o->getBroadphaseHandle())) continue;
            if (RayBoxes(o, from, to, cb)) continue;
            btCollisionWorld::rayTestSingle(tf, tt, o, o->getCollisionShape(), o->getWorldTransform(), cb);
        }
    }

    // A box, or a compound of boxes (every car's chassis), met by a ray as Bullet's convex cast
    // meets it, worked out as slabs: the face it enters by and where, nothing for a ray that
    // starts inside. False for any other shape, which takes Bullet's own test.
    static bool RayBoxes(const btCollisionObject* o, const btVector3& from, const btVector3& to,
                         btCollisionWorld::RayResultCallback& cb) {
        const btCollisionShape* shape = o->getCollisionShape();
        const btTransform& x = o->getWorldTransform();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            RayBox(o, static_cast<const btBoxShape*>(shape), x, -1, from, to, cb);
            return true;
        }
        if (!shape->isCompound()) return false;
        const auto* c = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < c->getNumChildShapes(); ++i)
            if (c->getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
        for (int i = 0; i < c->getNumChildShapes(); ++i)
            RayBox(o, static_cast<const btBoxShape*>(c->getChildShape(i)), x * c->getChildTransform(i), i,
                   from, to, cb);
        return true;
    }

    static void RayBox(const btCollisionObject* o, const btBoxShape* box, const btTransform& x, int child,
                       const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb) {
        btVector3 h = box->getHalfExtentsWithMargin();
        btVector3 a = x.invXform(from), d = x.invXform(to) - a;
        float t0 = 0, t1 = 1;
        int axis = -1;
        float sign = 0;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-12f) {
                if (a[i] < -h[i] || a[i] > h[i]) return;
                continue;
            }
            float inv = 1 / d[i];
            float e0 = (-h[i] - a[i]) * inv, e1 = (h[i] - a[i]) * inv;
            float s = -1;  // entering through the -h face
            if (e0 > e1) std::swap(e0, e1), s = 1;
            if (e0 > t0) t0 = e0, axis = i, sign = s;
            t1 = std::min(t1, e1);
            if (t0 > t1) return;
        }
        if (axis < 0 || !(t0 < cb.m_closestHitFraction)) return;  // starts inside, or not nearer
        btVector3 local(0, 0, 0);
        local[axis] = sign;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        btCollisionWorld::LocalRayResult r(o, child >= 0 ? &info : nullptr, x.getBasis() * local, t0);
        cb.addSingleResult(r, true);
    }

    // The bodies' boxes as the broad phase holds them after the last step.
    void BuildBodyGrid() {
        bodyGridStep_ = steps_;
        bodyGridWorld_ = worldVersion_;
        Relist();
        rayBodies_.clear();
        bodyCells_.clear();
        bodyWide_.clear();
        for (BodyRec* rec : bodyList_) {
            btRigidBody* r = rec->rigid.get();
            if (!r || !r->getBroadphaseHandle()) continue;
            const btBroadphaseProxy* p = r->getBroadphaseHandle();
            auto index = static_cast<uint32_t>(rayBodies_.size());
            rayBodies_.push_back({r, p->m_aabbMin, p->m_aabbMax});
            CellSpan span = SpanOf(p->m_aabbMin, p->m_aabbMax);
            if (static_cast<int64_t>(span.x1 - span.x0 + 1) * (span.z1 - span.z0 + 1) > kMaxRayCells) {
                bodyWide_.push_back(index);
                continue;
            }
            for (int x = span.x0; x <= span.x1; ++x)
                for (int z = span.z0; z <= span.z1; ++z) bodyCells_.emplace_back(RayKey(x, z), index);
        }
        std::sort(bodyCells_.begin(), bodyCells_.end());
    }

    void AddRayStatic(btCollisionObject* o) {
        btVector3 mn, mx;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
        auto index = static_cast<uint32_t>(rayStatics_.size());
        rayStatics_.push_back({o, mn, mx});
        CellSpan span = SpanOf(mn, mx);
        if (static_cast<int64_t>(span.x1 - span.x0 + 1) * (span.z1 - span.z0 + 1) > kMaxRayCells) {
            rayWide_.push_back(index);
            return;
        }
        for (int x = span.x0; x <= span.x1; ++x)
            for (int z = span.z0; z <= span.z1; ++z) rayCells_[RayKey(x, z)].push_back(index);
    }

    // ------------------------------------------------------------ the ground for wheel rays

    void BuildGround() {
        groundDirty_ = false;
        ground_.Clear();
        rayStatics_.clear();
        rayCells_.clear();
        rayWide_.clear();
        for (auto& [k, rec] : colliders_) {
            btCollisionObject* o = rec->object.get();
            rec->inGround = o && !rec->collider->isTrigger && !rec->owner;
            if (!rec->inGround) continue;
            AddRayStatic(o);
            if (o->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
                AddGroundTriangles(*o);
                continue;
            }
            btVector3 mn, mx;
            o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
            ground_.AddShape(o, V(mn), V(mx));
        }
    }

    // Triangle meshes (the roads and the ground) in world space: a wheel ray tests the handful
    // under it directly instead of walking the mesh's tree.
    void AddGroundTriangles(const btCollisionObject& o) {
        struct Gather : btTriangleCallback {
            std::vector<btVector3> pts;
            void processTriangle(btVector3* t, int, int) override { pts.insert(pts.end(), t, t + 3); }
        } g;
        btVector3 big(1e9f, 1e9f, 1e9f);
        static_cast<const btConcaveShape*>(o.getCollisionShape())->processAllTriangles(&g, -big, big);
        const btTransform& x = o.getWorldTransform();
        for (size_t i = 0; i + 2 < g.pts.size(); i += 3)
            ground_.AddTriangle(V(x * g.pts[i]), V(x * g.pts[i + 1]), V(x * g.pts[i + 2]), &o);
    }

    // A body and a ground mesh are paired whenever the body is over the mesh, which for a car is
    // always; the mesh's own tree walk then finds nothing to touch. The ground's cells answer that
    // for less: with no triangle of the mesh near the body's box and no contact left to update,
    // the pair is passed over (Bullet would have found nothing either).
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto* self = static_cast<BulletPhysicsBackend*>(static_cast<OwnedDispatcher&>(d).owner);
        if (self && self->FarFromGround(pair)) return;
        btCollisionDispatcher::defaultNearCallback(pair, d, info);
    }

    bool FarFromGround(const btBroadphasePair& pair) {
        const btBroadphaseProxy* mp = pair.m_pProxy0;
        const btBroadphaseProxy* op = pair.m_pProxy1;
        auto isGround = [](const btBroadphaseProxy* p) {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            return o->isStaticObject() &&
                   o->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
        };
        if (!isGround(mp)) std::swap(mp, op);
        if (!isGround(mp) || isGround(op)) return false;
        if (pair.m_algorithm) {
            nearManifolds_.resize(0);
            pair.m_algorithm->getAllContactManifolds(nearManifolds_);
            for (int i = 0; i < nearManifolds_.size(); ++i)
                if (nearManifolds_[i]->getNumContacts() > 0) return false;
        }
        if (groundDirty_) BuildGround();
        // The body's box, widened past any margin or contact threshold a triangle could reach with.
        btVector3 pad(0.2f, 0.2f, 0.2f), mn = op->m_aabbMin - pad, mx = op->m_aabbMax + pad;
        const auto* mesh = static_cast<const btCollisionObject*>(mp->m_clientObject);
        // A big body is left to Bullet's tree.
        return ground_.TrianglesNear(mesh, V(mn), V(mx)) == wheels::GroundGrid::Nearness::Far;
    }

    void WriteBack(const Registries& reg) {
        for (BodyRec* rec : bodyList_) {
            Rigidbody* b = rec->body;
            if (!rec->rigid || b->isKinematic) continue;
            btRigidBody& r = *rec->rigid;
            // Spin is capped as the component asks.
            btVector3 av = r.getAngularVelocity();
            float maxAv = std::max(b->maxAngularVelocity(), 0.0f);
            if (av.length() > maxAv && maxAv > 0) r.setAngularVelocity(av * (maxAv / av.length()));
            const btTransform& x = r.getWorldTransform();
            Quaternion rot = Q(x.getRotation());
            Vector3 pos = V(x.getOrigin()) - rot * rec->com;
            rec->prev = rec->cur;
            rec->cur = {pos, rot};
            Transform& t = b->transform();
            const bool local = LocalIsWorld(t);
            Place(t, pos, rot, local);
            rec->written = ReadBack(t, local);
            b->velocity = V(r.getLinearVelocity());
            b->angularVelocity = V(r.getAngularVelocity());
            rec->writtenVel = b->velocity;
            rec->writtenAng = b->angularVelocity;
        }
        (void)reg;
    }

    struct Pending {
        uint64_t ka, kb;
        Contact c;
    };

    uint64_t SerialOf(Collider* c) const {
        auto it = colliderIndex_.find(c);
        return it == colliderIndex_.end() ? 0 : it->second->serial;
    }

    void Report(std::vector<Contact>& out) {
        std::vector<Pending> found;
        int m = dispatcher_.getNumManifolds();
        for (int i = 0; i < m; ++i) {
            btPersistentManifold* man = dispatcher_.getManifoldByIndexInternal(i);
            int np = man->getNumContacts();
            if (np == 0) continue;
            const btCollisionObject* oa = man->getBody0();
            const btCollisionObject* ob = man->getBody1();
            // Compound children of each side, gathered point by point.
            for (int k = 0; k < np; ++k) {
                const btManifoldPoint& pt = man->getContactPoint(k);
                if (pt.getDistance() > 0.01f) continue;
                Collider* ca = ColliderOf(oa, oa->getUserIndex() == 1 ? pt.m_index0 : -1);
                Collider* cb = ColliderOf(ob, ob->getUserIndex() == 1 ? pt.m_index1 : -1);
                if (!ca || !cb || ca == cb) continue;
                bool swap = SerialOf(ca) > SerialOf(cb);
                Collider* x = swap ? cb : ca;
                Collider* y = swap ? ca : cb;
                uint64_t kx = SerialOf(x), ky = SerialOf(y);
                auto pit = std::find_if(found.begin(), found.end(),
                                        [&](const Pending& p) { return p.ka == kx && p.kb == ky; });
                if (pit == found.end()) {
                    found.push_back({kx, ky, {}});
                    pit = found.end() - 1;
                    pit->c.a = x;
                    pit->c.b = y;
                    Vector3 va = VelocityAt(swap ? ob : oa, V(pt.getPositionWorldOnA()));
                    Vector3 vb = VelocityAt(swap ? oa : ob, V(pt.getPositionWorldOnB()));
                    pit->c.relativeVelocity = vb - va;
                }
                Vector3 nB = V(pt.m_normalWorldOnB);  // points from B towards A
                Vector3 normal = swap ? -nB : nB;     // seen from x: away from y
                pit->c.points.push_back({V(swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA()),
                                         normal, pt.getDistance(), x, y});
                pit->c.impulse += normal * pt.getAppliedImpulse();
            }
        }
        std::sort(found.begin(), found.end(), [](const Pending& p, const Pending& q) {
            return p.ka != q.ka ? p.ka < q.ka : p.kb < q.kb;
        });
        for (auto& p : found) out.push_back(std::move(p.c));
    }

    Vector3 VelocityAt(const btCollisionObject* o, Vector3 p) const {
        const btRigidBody* r = btRigidBody::upcast(o);
        if (!r || r->getInvMass() == 0) return {};
        return V(r->getVelocityInLocalPoint(B(p) - r->getCenterOfMassPosition()));
    }

    void Overlap(btCollisionShape& shape, Vector3 center, Quaternion rot, int mask,
                 std::vector<Collider*>& out) {
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(btTransform(B(rot), B(center)));
        struct Cb : btCollisionWorld::ContactResultCallback {
            BulletPhysicsBackend* self;
            int mask;
            std::vector<Collider*> hits;
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int ia,
                                     const btCollisionObjectWrapper* b, int, int ib) override {
                const btCollisionObject* o = b->getCollisionObject();
                int idx = ib;
                if (a->getCollisionObject()->getUserPointer() != nullptr) {
                    o = a->getCollisionObject();
                    idx = ia;
                }
                if (cp.getDistance() > 0) return 0;
                Collider* c = self->ColliderOf(o, o->getUserIndex() == 1 ? idx : -1);
                if (c && InMask(c, mask) && std::find(hits.begin(), hits.end(), c) == hits.end())
                    hits.push_back(c);
                return 0;
            }
        } cb;
        cb.self = this;
        cb.mask = mask;
        cb.m_collisionFilterGroup = kGroupQuery;
        cb.m_collisionFilterMask = kGroupStatic | kGroupDynamic | kGroupTrigger;
        world_.contactTest(&probe, cb);
        std::sort(cb.hits.begin(), cb.hits.end(),
                  [&](Collider* x, Collider* y) { return SerialOf(x) < SerialOf(y); });
        out.insert(out.end(), cb.hits.begin(), cb.hits.end());
    }

    btDefaultCollisionConfiguration config_;
    OwnedDispatcher dispatcher_;
    btManifoldArray nearManifolds_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    MovingBodiesWorld world_;
    // Kept in registration order, so two runs of the same scene build and step alike.
    std::map<uint64_t, std::unique_ptr<ColliderRec>> colliders_;
    std::map<uint64_t, std::unique_ptr<BodyRec>> bodies_;
    std::unordered_map<Collider*, ColliderRec*> colliderIndex_;
    std::unordered_map<Rigidbody*, BodyRec*> bodyIndex_;
    std::unordered_map<WheelCollider*, WheelRec> wheels_;
    std::vector<std::pair<WheelCollider*, WheelRec*>> wheelRun_;
    uint64_t wheelPass_ = 0;
    std::vector<BodyRec*> wheelBodies_;  // the bodies the wheels push in this pass
    uint64_t wheelRunWorld_ = 0;         // the world version wheelRun_ was listed at
    uint64_t serial_ = 0;
    bool structureDirty_ = true;
    // The records in registration order, for the per-step passes; relisted when one comes or goes.
    std::vector<ColliderRec*> colliderList_;
    std::vector<BodyRec*> bodyList_;
    bool listsDirty_ = true;
    bool groundDirty_ = true;
    uint64_t worldVersion_ = 1;  // bumped whenever what hangs on which body may have changed
    wheels::GroundGrid ground_;
    // The world's boxes for short rays: statics filed with the ground, bodies once a step.
    std::vector<Boxed> rayStatics_, rayBodies_;
    std::unordered_map<int64_t, std::vector<uint32_t>> rayCells_;
    std::vector<uint32_t> rayWide_, bodyWide_;
    std::vector<std::pair<int64_t, uint32_t>> bodyCells_;  // sorted by cell
    uint64_t steps_ = 0, bodyGridStep_ = ~0ull, bodyGridWorld_ = 0;
    uint32_t rayStamp_ = 0;
    std::vector<Boxed*> candidates_;  // what the rays being answered may meet
};

}  // namespace

std::unique_ptr<PhysicsBackend> CreateBulletPhysicsBackend() {
    return std::make_unique<BulletPhysicsBackend>();
}

}  // namespace kavrel
