#pragma once
// The object model: a tree of named objects, each with a transform and components.
//
// Lifecycle of a component: Awake and OnEnable when its object first becomes live and active,
// Start before its first FixedUpdate/Update, then FixedUpdate/Update/LateUpdate each frame
// while it is enabled and its object active in the hierarchy; OnDisable when it stops being so,
// OnDestroy when it is destroyed. Destroy is deferred to the end of the frame; Ref<T> reads as
// empty from then on.
//
// While a component is enabled on an active object (OnEnable has run, OnDisable has not), a
// renderer, light, camera, collider, body, wheel, audio source or network identity is listed in
// the engine's registries, which is all the backends look at. Only the callbacks a component's
// type overrides are called each frame; the rest cost nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Registries.hpp"

namespace kavrel {

class GameObject;
class Component;
class Scene;
class Collider;
struct Collision;
class Routine;
struct RoutineHandle;

namespace detail {
// Shared between an object and every Ref to it; cleared when the object is destroyed.
struct Life {
    bool alive = true;
};
}  // namespace detail

// A reference that reads as empty once its target is destroyed (or was never set).
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T& t) : ptr_(&t), life_(t.lifeToken()) {}
    Ref(T* t) : ptr_(t), life_(t ? t->lifeToken() : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.get() ? o.get()->lifeToken() : nullptr) {}

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

  private:
    T* ptr_ = nullptr;
    std::shared_ptr<detail::Life> life_;
};

// Local position, rotation and scale, and the world pose they make with the parents'. The world
// pose is cached and recomputed on the first read after this or a parent changed.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    const Vector3& localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p) {
        localPosition_ = p;
        ++localVersion_;
        Invalidate();
    }
    const Quaternion& localRotation() const { return localRotation_; }
    void setLocalRotation(Quaternion q) {
        localRotation_ = q;
        ++localVersion_;
        Invalidate();
    }
    const Vector3& localScale() const { return localScale_; }
    void setLocalScale(Vector3 s) {
        localScale_ = s;
        ++localVersion_;
        Invalidate();
    }

    Vector3 position() const { return world().matrix.t; }  // world
    void setPosition(Vector3 world);
    Quaternion rotation() const { return world().rotation; }  // world
    void setRotation(Quaternion world);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 e) { setLocalRotation(Quaternion::Euler(e)); }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const { return world().scale; }
    const Matrix3x4& localToWorldMatrix() const { return world().matrix; }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 TransformPoint(Vector3 local) const { return world().matrix.MultiplyPoint(local); }
    Vector3 InverseTransformPoint(Vector3 world) const;
    void Rotate(Vector3 eulerDeg);                              // local axes
    void RotateAround(Vector3 point, Vector3 axis, float deg);  // world axes
    void LookAt(Vector3 worldTarget, Vector3 up = Vector3::up());

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const;

    // Moves whenever the world pose may have changed (this one's or a parent's): a copy of the
    // pose taken at a version is current while the version stands.
    uint64_t version() const { return version_; }
    // Moves whenever this transform's own local pose is set, whatever its parents do.
    uint64_t localVersion() const { return localVersion_; }

  private:
    friend class GameObject;
    struct World {
        Matrix3x4 matrix;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
    };
    const World& world() const {
        if (dirty_) Recompute();
        return world_;
    }
    void Recompute() const;
    // Marks this and everything below as needing a new world pose. A dirty transform's
    // children are always dirty too, so the walk stops at the first one already marked.
    void Invalidate();

    GameObject* owner_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    mutable World world_;
    mutable bool dirty_ = true;
    uint64_t version_ = 0;
    uint64_t localVersion_ = 0;
};

class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    // --- lifecycle, overridden by game components ---
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& c) {}
    virtual void OnCollisionStay(const Collision& c) {}
    virtual void OnCollisionExit(const Collision& c) {}

    GameObject& object() const { return *object_; }
    GameObject& gameObject() const { return *object_; }
    bool attached() const { return object_ != nullptr; }  // false only while being made
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool destroyed() const { return !life_->alive || pendingDestroy_; }

    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;

    // --- routines (see Routine.hpp); they stop when this component is destroyed ---
    RoutineHandle StartRoutine(Routine r);
    void StopRoutine(RoutineHandle h);
    void StopAllRoutines();

    // --- timers on scaled game time; time scale 0 holds them ---
    void Invoke(std::function<void()> fn, float delay);
    void InvokeRepeating(std::function<void()> fn, float delay, float period);
    void CancelInvoke();
    bool IsInvoking() const;

    const std::shared_ptr<detail::Life>& lifeToken() const { return life_; }

    // Which callbacks a component's type overrides, so the frame loop and the physics
    // dispatch visit only those that have something to do.
    enum Callback : uint32_t {
        kFixedUpdate = 1u << 0,
        kUpdate = 1u << 1,
        kLateUpdate = 1u << 2,
        kTriggerEnter = 1u << 3,
        kTriggerStay = 1u << 4,
        kTriggerExit = 1u << 5,
        kCollisionEnter = 1u << 6,
        kCollisionStay = 1u << 7,
        kCollisionExit = 1u << 8,
        kAllCallbacks = (1u << 9) - 1,
    };
    uint32_t callbacks() const { return callbacks_; }
    template <class T>
    static constexpr uint32_t CallbacksOf();

  private:
    friend class GameObject;
    friend class Engine;
    friend struct Registries;
    template <class T>
    friend class Registry;
    // The backend list this type is served from; the engine asks once, when it is attached.
    virtual RegistryKind registryKind() const { return RegistryKind::None; }
    GameObject* object_ = nullptr;
    std::shared_ptr<detail::Life> life_ = std::make_shared<detail::Life>();
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
    bool pendingDestroy_ = false;
    bool destroyCalled_ = false;
    size_t slot_ = static_cast<size_t>(-1);  // index in the engine's component list
    // Index in the engine's FixedUpdate, Update and LateUpdate lists, and in its typed registry.
    uint32_t callbackSlot_[3] = {kNoIndex, kNoIndex, kNoIndex};
    uint32_t registrySlot_ = kNoIndex;
    uint32_t unstartedSlot_ = kNoIndex;
    RegistryKind registeredIn_ = RegistryKind::None;  // kept, as a destructor can no longer ask
    // Unknown types (made without add<T>) are assumed to override everything.
    uint32_t callbacks_ = kAllCallbacks;
    static constexpr uint32_t kNoIndex = static_cast<uint32_t>(-1);
};

template <class T>
constexpr uint32_t Component::CallbacksOf() {
    // A type that does not override a callback names the base's member; one that does (itself
    // or through a base between) names a member of another class.
    using Plain = void (Component::*)();
    using WithCollider = void (Component::*)(Collider&);
    using WithCollision = void (Component::*)(const Collision&);
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), Plain>) m |= kFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::Update), Plain>) m |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Plain>) m |= kLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), WithCollider>) m |= kTriggerEnter;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), WithCollider>) m |= kTriggerStay;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerExit), WithCollider>) m |= kTriggerExit;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), WithCollision>) m |= kCollisionEnter;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionStay), WithCollision>) m |= kCollisionStay;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionExit), WithCollision>) m |= kCollisionExit;
    return m;
}

class GameObject {
  public:
    explicit GameObject(std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // --- hierarchy ---
    GameObject* parent() const { return parent_; }
    Scene* scene() const;
    GameObject& root();
    size_t childCount() const { return children_.size(); }
    GameObject& child(size_t index) const { return *children_.at(index); }  // throws on a bad index
    GameObject& child(int index) const { return child(static_cast<size_t>(index)); }
    GameObject* childAt(size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    // Builder convenience: the first direct child of that name, created if there is none.
    GameObject& child(std::string_view name);
    GameObject* findChild(std::string_view name) const;  // direct child, or null
    // Path of child names "A/B/C" below this object, or null.
    GameObject* find(std::string_view path) const;
    // First object of that name anywhere below (depth first), or null.
    GameObject* findDeep(std::string_view name, bool includeInactive = true) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    std::string path() const;  // "Root/Child/..." for logs and dumps

    GameObject& add(std::string name);  // new child at the end
    void setParent(GameObject* newParent, bool keepWorld = false);

    // --- components ---
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        static_cast<Component&>(ref).callbacks_ = Component::CallbacksOf<T>();
        attach(std::move(c));
        return ref;
    }
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    T& getOrAdd() {
        if (T* p = get<T>()) return *p;
        return add<T>();
    }
    template <class T>
    T* getInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* p = get<T>()) return p;
        for (auto& ch : children_)
            if (T* p = ch->getInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T>
    void getAllInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (auto& ch : children_) ch->getAllInChildren<T>(out, includeInactive);
    }
    template <class T>
    std::vector<T*> getAllInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        getAllInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* getInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (T* p = o->get<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool destroyed() const { return !life_->alive || pendingDestroy_; }
    const std::shared_ptr<detail::Life>& lifeToken() const { return life_; }

  private:
    friend class Engine;
    friend class Scene;
    friend class SceneManager;
    friend class Resources;
    friend class Component;
    friend class Transform;
    void attach(std::unique_ptr<Component> c);
    // Brings the cached active-in-hierarchy flag of this subtree in line with its parent.
    void RefreshActive();
    void adopt(std::unique_ptr<GameObject> child, int index = -1);
    std::unique_ptr<GameObject> release(GameObject* child);

    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // set on roots; children ask their root
    Transform transform_{*this};
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<detail::Life> life_ = std::make_shared<detail::Life>();
};

// Inline: the frame asks it of every component it runs, several times a frame.
inline bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed() && object_ && object_->activeInHierarchy();
}

template <class T>
T* Component::getComponent() const {
    return object_->get<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return object_->getInChildren<T>(includeInactive);
}

// Deferred to the end of the frame (or of the scene build). Safe on anything already destroyed.
void Destroy(GameObject& obj);
void Destroy(Component& c);
void Destroy(GameObject& obj, float delaySeconds);

}  // namespace kavrel
