#pragma once
// What the backends serve: dense lists of the components that are enabled on active objects,
// kept by the engine as components are enabled, disabled and destroyed. A backend reads these
// and never walks the object tree.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavrel {

class Component;
class Renderer;
class Light;
class Camera;
class Collider;
class Rigidbody;
class WheelCollider;
class AudioSource;
class NetworkIdentity;
class Canvas;
class Projector;
class LensFlare;

// The list a component type belongs to. A wheel collider is served by the vehicle simulation,
// so it is listed with the wheels, not with the other colliders.
enum class RegistryKind : int8_t {
    None = -1,
    Renderer,
    Light,
    Camera,
    Collider,
    Rigidbody,
    WheelCollider,
    AudioSource,
    NetworkIdentity,
    Canvas,
    Projector,
    LensFlare,
};

// One dense list. Order is not meaningful: a leaving component's place goes to the last one.
template <class T>
class Registry {
  public:
    const std::vector<T*>& items() const { return items_; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool contains(const T* c) const;

  private:
    friend struct Registries;
    std::vector<T*> items_;
};

struct Registries {
    Registry<Renderer> renderers;
    Registry<Light> lights;
    Registry<Camera> cameras;
    Registry<Collider> colliders;
    Registry<Rigidbody> rigidbodies;
    Registry<WheelCollider> wheelColliders;
    Registry<AudioSource> audioSources;
    Registry<NetworkIdentity> networkIdentities;
    Registry<Canvas> canvases;  // the interface is drawn canvas by canvas
    Registry<Projector> projectors;
    Registry<LensFlare> lensFlares;

    // The engine's side: `c` joins or leaves the list of its kind; false when nothing changed.
    bool Add(Component& c);
    bool Remove(Component& c);
    size_t total() const;
};

// What every backend shares: it hears as components join and leave its lists, so it can set up
// and let go of what it keeps for them (an upload, a body).
class Backend {
  public:
    virtual ~Backend() = default;
    virtual void Registered(Component& c, RegistryKind kind) {}
    virtual void Unregistered(Component& c, RegistryKind kind) {}
};

}  // namespace kavrel
