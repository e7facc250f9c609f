#pragma once
// Physics state: bodies, colliders, wheel colliders and the collision report. The simulation
// backend reads and writes these fields each fixed step; without it they hold what was set.
#include <memory>
#include <vector>

#include "platform/Math.hpp"
#include "platform/Object.hpp"
#include "platform/Render.hpp"

namespace kavrel {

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
  public:
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    Vector3 velocity{};
    Vector3 angularVelocity{};  // radians per second
    bool isKinematic = false;
    bool useGravity = true;
    Vector3 centerOfMass{};  // local
    int constraints = RigidbodyConstraints::None;
    float maxAngularVelocity = 7;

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
    bool sleeping_ = false;
};

class Collider : public Component {
  public:
    bool isTrigger = false;
    float friction = 0.6f, bounciness = 0;
    // The body this collider moves with: the nearest Rigidbody on it or above it.
    Rigidbody* attachedRigidbody() const;
    virtual Bounds bounds() const;  // world box
};

class BoxCollider : public Collider {
  public:
    Vector3 center{};
    Vector3 size{1, 1, 1};
    Bounds bounds() const override;
};

class SphereCollider : public Collider {
  public:
    Vector3 center{};
    float radius = 0.5f;
    Bounds bounds() const override;
};

class CapsuleCollider : public Collider {
  public:
    Vector3 center{};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z
    Bounds bounds() const override;
};

class MeshCollider : public Collider {
  public:
    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;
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
    float radius = 0.5f;
    float suspensionDistance = 0.3f;
    Vector3 center{};
    float mass = 20;
    float wheelDampingRate = 0.25f;
    float forceAppPointDistance = 0;
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1, 0.5f, 0.75f, 1};
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;  // degrees about the body's up axis
    float camber = 0;      // degrees the wheel leans; the car controller's alignment applies it

    // Set by the simulation.
    float rpm = 0;
    bool isGrounded = false;
    float compression = 0;    // 0 hanging at full suspension travel .. 1 fully compressed
    float rotationAngle = 0;  // degrees turned about the axle, for the visual wheel
    WheelHit groundHit;

    // World position and rotation of the wheel's centre as drawn.
    void GetWorldPose(Vector3& pos, Quaternion& rot) const;
    bool GetGroundHit(WheelHit& hit) const;
    Bounds bounds() const override;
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

class Physics {
  public:
    static inline Vector3 gravity{0, -9.81f, 0};
};

}  // namespace kavrel
