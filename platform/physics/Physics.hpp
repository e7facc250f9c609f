#pragma once
// Physics state: bodies, colliders, wheel colliders and the collision report. The simulation
// backend reads and writes these fields each fixed step; without it they hold what was set.
// Settings a backend builds a body or shape from are Tracked: changing one bumps the owner's
// settingsVersion(), which is all the backend compares to know it must rebuild.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

// A value that counts its changes in its owner's version. Reads like the value; assigning, or
// editing a part through edit(), bumps the version.
template <class T>
class Tracked {
  public:
    Tracked(uint64_t& version, T value) : value_(std::move(value)), version_(&version) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked& o) { return *this = o.value_; }
    Tracked& operator=(const T& v) {
        value_ = v;
        ++*version_;
        return *this;
    }
    operator const T&() const { return value_; }
    const T& operator()() const { return value_; }
    const T* operator->() const { return &value_; }
    T& edit() {
        ++*version_;
        return value_;
    }

  private:
    T value_;
    uint64_t* version_;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// Bit flags of Rigidbody::constraints.
struct RigidbodyConstraints {
    enum : int {
        None = 0,
        FreezePositionX = 1 << 1,
        FreezePositionY = 1 << 2,
        FreezePositionZ = 1 << 3,
        FreezeRotationX = 1 << 4,
        FreezeRotationY = 1 << 5,
        FreezeRotationZ = 1 << 6,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation,
    };
};

class Rigidbody : public Component {
  protected:
    uint64_t settingsVersion_ = 1;  // before the settings, which point at it

  public:
    Tracked<float> mass{settingsVersion_, 1};
    Tracked<float> drag{settingsVersion_, 0};
    Tracked<float> angularDrag{settingsVersion_, 0.05f};
    Vector3 velocity{};
    Vector3 angularVelocity{};  // radians per second
    Tracked<bool> isKinematic{settingsVersion_, false};
    Tracked<bool> useGravity{settingsVersion_, true};
    Tracked<Vector3> centerOfMass{settingsVersion_, {}};  // local
    Tracked<int> constraints{settingsVersion_, RigidbodyConstraints::None};
    Tracked<float> maxAngularVelocity{settingsVersion_, 7};
    // Drawn between physics steps: the transform shows the pose blended from the last two steps,
    // so motion looks smooth at any frame rate while the simulation keeps its fixed tick.
    bool interpolate = false;
    // Left awake while still (cars: a sleeping body would not feel its wheels' inputs).
    Tracked<bool> neverSleep{settingsVersion_, false};
    uint64_t settingsVersion() const { return settingsVersion_; }

    // Impulse and VelocityChange act at once on velocity; Force and Acceleration gather into
    // pendingAcceleration for the next step. Kinematic bodies ignore forces.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void MovePosition(Vector3 world);
    void MoveRotation(Quaternion world);
    void Sleep() { sleeping_ = true; }
    void WakeUp() { sleeping_ = false; }
    bool IsSleeping() const { return sleeping_; }
    Vector3 worldCenterOfMass() const;

    Vector3 pendingAcceleration{};  // m/s², consumed by the backend
    Vector3 pendingAngularAcceleration{};

  private:
    RegistryKind registryKind() const override { return RegistryKind::Rigidbody; }
    bool sleeping_ = false;
};

class Collider : public Component {
  protected:
    uint64_t settingsVersion_ = 1;  // before the settings, which point at it

  public:
    Tracked<bool> isTrigger{settingsVersion_, false};
    Tracked<float> friction{settingsVersion_, 0.6f}, bounciness{settingsVersion_, 0};
    uint64_t settingsVersion() const { return settingsVersion_; }
    // The body this collider moves with: the nearest Rigidbody on it or above it.
    Rigidbody* attachedRigidbody() const;
    virtual Bounds bounds() const;  // world box

  private:
    RegistryKind registryKind() const override { return RegistryKind::Collider; }
};

class BoxCollider : public Collider {
  public:
    Tracked<Vector3> center{settingsVersion_, {}};
    Tracked<Vector3> size{settingsVersion_, {1, 1, 1}};
    Bounds bounds() const override;
};

class SphereCollider : public Collider {
  public:
    Tracked<Vector3> center{settingsVersion_, {}};
    Tracked<float> radius{settingsVersion_, 0.5f};
    Bounds bounds() const override;
};

class CapsuleCollider : public Collider {
  public:
    Tracked<Vector3> center{settingsVersion_, {}};
    Tracked<float> radius{settingsVersion_, 0.5f};
    Tracked<float> height{settingsVersion_, 2};
    Tracked<int> direction{settingsVersion_, 1};  // 0 x, 1 y, 2 z
    Bounds bounds() const override;
};

// The mesh's own version tells a backend when the shape's triangles changed.
class MeshCollider : public Collider {
  public:
    Tracked<std::shared_ptr<Mesh>> sharedMesh{settingsVersion_, nullptr};
    Tracked<bool> convex{settingsVersion_, false};
    Bounds bounds() const override;
};

struct JointSpring {
    float spring = 35000;
    float damper = 4500;
    float targetPosition = 0.5f;  // 0 fully extended .. 1 fully compressed
};

struct WheelFrictionCurve {
    float extremumSlip = 0.4f, extremumValue = 1;
    float asymptoteSlip = 0.8f, asymptoteValue = 0.5f;
    float stiffness = 1;
};

struct WheelHit {
    Vector3 point{}, normal{};
    Vector3 forwardDir{}, sidewaysDir{};
    float force = 0, forwardSlip = 0, sidewaysSlip = 0;
    Collider* collider = nullptr;
};

// A ray-cast wheel with suspension. The backend fills rpm, isGrounded, compression and the
// ground hit; GetWorldPose places the visual wheel from them.
class WheelCollider : public Collider {
  public:
    Tracked<float> radius{settingsVersion_, 0.5f};
    Tracked<float> suspensionDistance{settingsVersion_, 0.3f};
    Tracked<Vector3> center{settingsVersion_, {}};
    Tracked<float> mass{settingsVersion_, 20};
    Tracked<float> wheelDampingRate{settingsVersion_, 0.25f};
    Tracked<float> forceAppPointDistance{settingsVersion_, 0};
    Tracked<JointSpring> suspensionSpring{settingsVersion_, {}};
    Tracked<WheelFrictionCurve> forwardFriction{settingsVersion_, {}};
    Tracked<WheelFrictionCurve> sidewaysFriction{settingsVersion_, {0.2f, 1, 0.5f, 0.75f, 1}};
    // Inputs and results of each step, not settings.
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;  // degrees about the body's up axis
    float camber = 0;      // degrees the wheel leans; the car controller's alignment applies it
    float gripFactor = 1;  // sideways grip multiplier of this step (drift presets, handbrake)

    // Set by the simulation.
    float rpm = 0;
    bool isGrounded = false;
    float compression = 0;    // 0 hanging at full suspension travel .. 1 fully compressed
    float rotationAngle = 0;  // degrees turned about the axle, for the visual wheel
    WheelHit groundHit;

    // World position and rotation of the wheel's centre as drawn.
    void GetWorldPose(Vector3& pos, Quaternion& rot) const;
    Vector3 GetWorldPosition() const;  // the pose's position alone
    bool GetGroundHit(WheelHit& hit) const;
    Bounds bounds() const override;

  private:
    RegistryKind registryKind() const override { return RegistryKind::WheelCollider; }
};

struct ContactPoint {
    Vector3 point{};
    Vector3 normal{};
    float separation = 0;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback receives. `collider` is the other side's collider.
struct Collision {
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // the other side's body, if any
    Vector3 relativeVelocity{};
    Vector3 impulse{};
    std::vector<ContactPoint> contacts;

    GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
    int contactCount() const { return static_cast<int>(contacts.size()); }
};

struct RaycastHit {
    Vector3 point{};
    Vector3 normal{};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

// Scene queries, answered by the physics backend (without a simulation nothing is ever hit).
// Directions need not be unit length; a zero or non-finite query hits nothing.
class Physics {
  public:
    static inline Vector3 gravity{0, -9.81f, 0};
    static constexpr int kAllLayers = -1;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kAllLayers);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                        int layerMask = kAllLayers);
    // Rays from several origins along one direction, each answered as Raycast answers it, into
    // hits[i] with found[i] telling whether it met anything: a driver's rays ahead meet the
    // same few things, which are then looked for once.
    static void Raycasts(std::span<const Vector3> origins, Vector3 direction, std::span<RaycastHit> hits,
                         std::span<bool> found, float maxDistance = kInfinity, int layerMask = kAllLayers);
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = kAllLayers);
    static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                             Quaternion orientation = Quaternion::identity(),
                                             int layerMask = kAllLayers);
};

}  // namespace kavrel
