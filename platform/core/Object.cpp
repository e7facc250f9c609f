#include "platform/core/Object.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/detail/EngineInternal.hpp"

namespace kavrel {

// ---------------------------------------------------------------- Transform

Transform* Transform::parent() const {
    GameObject* p = owner_->parent();
    return p ? &p->transform() : nullptr;
}

void Transform::Recompute() const {
    const GameObject* p = owner_->parent();
    Matrix3x4 local = Matrix3x4::TRS(localPosition_, localRotation_, localScale_);
    if (!p) {
        world_ = {local, localRotation_, localScale_};
    } else {
        const World& pw = p->transform().world();
        world_ = {pw.matrix * local, pw.rotation * localRotation_, Vector3::Scale(pw.scale, localScale_)};
    }
    dirty_ = false;
}

void Transform::Invalidate() {
    // Already dirty: changed since anyone last read it, so the version has moved since then too.
    if (dirty_) return;
    dirty_ = true;
    ++version_;
    for (auto& c : owner_->children_) c->transform_.Invalidate();
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Through the world matrix already kept (its inverse by cofactors): a wheel placed every
    // frame deep in a car model would otherwise undo each level of the model in turn.
    const Matrix3x4& m = this->world().matrix;
    Vector3 r0 = Vector3::Cross(m.c1, m.c2), r1 = Vector3::Cross(m.c2, m.c0), r2 = Vector3::Cross(m.c0, m.c1);
    float det = Vector3::Dot(m.c0, r0);
    if (std::fabs(det) > 1e-24f && std::isfinite(det)) {
        Vector3 d = world - m.t;
        float inv = 1 / det;
        return {Vector3::Dot(r0, d) * inv, Vector3::Dot(r1, d) * inv, Vector3::Dot(r2, d) * inv};
    }
    // A level scaled flat has no inverse: undone level by level, the flat axis gives 0.
    Transform* p = parent();
    Vector3 inParent = p ? p->InverseTransformPoint(world) : world;
    Vector3 v = localRotation_.inverse() * (inParent - localPosition_);
    auto inv = [](float s) { return std::fabs(s) > 1e-9f ? 1.0f / s : 0.0f; };
    return {v.x * inv(localScale_.x), v.y * inv(localScale_.y), v.z * inv(localScale_.z)};
}

void Transform::setPosition(Vector3 world) {
    Transform* p = parent();
    setLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

void Transform::setRotation(Quaternion world) {
    Transform* p = parent();
    setLocalRotation(p ? p->rotation().inverse() * world : world);
}

void Transform::Rotate(Vector3 e) {
    setLocalRotation(localRotation_ * Quaternion::Euler(e));
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float deg) {
    Quaternion q = Quaternion::AngleAxis(deg, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 up) {
    Vector3 d = target - position();
    if (d.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(d, up));
}

// ---------------------------------------------------------------- Component

Component::~Component() {
    life_->alive = false;
    detail::ComponentDeleted(*this);
}

Transform& Component::transform() const {
    return object_->transform();
}
const std::string& Component::name() const {
    return object_->name();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    bool was = enabled_;
    enabled_ = on;
    detail::EnabledChanged(*this, was);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
    life_->alive = false;
    // Children and components go with us; the engine has already run their callbacks.
    children_.clear();
    components_.clear();
}

void GameObject::RefreshActive() {
    bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees
    activeInHierarchy_ = now;
    for (auto& c : children_) c->RefreshActive();
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    bool was = activeInHierarchy();
    activeSelf_ = on;
    RefreshActive();
    detail::ActiveChanged(*this, was);
}

Scene* GameObject::scene() const {
    const GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

GameObject& GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

GameObject& GameObject::child(std::string_view name) {
    if (GameObject* c = findChild(name)) return *c;
    return add(std::string(name));
}

GameObject* GameObject::findChild(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name && !c->pendingDestroy_) return c.get();
    return nullptr;
}

GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            cur = cur->findChild(part);
            if (!cur) return nullptr;
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

GameObject* GameObject::findDeep(std::string_view name, bool includeInactive) const {
    for (auto& c : children_) {
        if (c->pendingDestroy_) continue;
        if (!includeInactive && !c->activeSelf_) continue;
        if (c->name_ == name) return c.get();
        if (GameObject* f = c->findDeep(name, includeInactive)) return f;
    }
    return nullptr;
}

int GameObject::siblingIndex() const {
    if (!parent_) {
        if (scene_) {
            auto& r = scene_->roots_;
            for (size_t i = 0; i < r.size(); ++i)
                if (r[i].get() == this) return static_cast<int>(i);
        }
        return 0;
    }
    auto& v = parent_->children_;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].get() == this) return static_cast<int>(i);
    return 0;
}

void GameObject::setSiblingIndex(int index) {
    auto& v = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : children_);
    if (&v == &children_) return;
    int cur = siblingIndex();
    auto item = std::move(v[cur]);
    v.erase(v.begin() + cur);
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, std::move(item));
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

GameObject& GameObject::add(std::string name) {
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *obj;
    adopt(std::move(obj));
    return ref;
}

void GameObject::adopt(std::unique_ptr<GameObject> child, int index) {
    child->parent_ = this;
    child->scene_ = nullptr;
    child->RefreshActive();
    child->transform_.Invalidate();
    GameObject& ref = *child;
    if (index < 0 || index > static_cast<int>(children_.size()))
        children_.push_back(std::move(child));
    else
        children_.insert(children_.begin() + index, std::move(child));
    if (detail::IsLive(*this)) detail::SubtreeBecameLive(ref);
}

std::unique_ptr<GameObject> GameObject::release(GameObject* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            auto out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            out->RefreshActive();
            out->transform_.Invalidate();
            return out;
        }
    }
    return nullptr;
}

void GameObject::setParent(GameObject* newParent, bool keepWorld) {
    if (newParent == parent_ || newParent == this) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) {
            Log::Error("setParent: an object cannot become a child of its own descendant: " + path());
            return;
        }
    Vector3 wp = transform_.position();
    Quaternion wr = transform_.rotation();
    bool wasActive = activeInHierarchy();
    std::unique_ptr<GameObject> self;
    if (parent_) {
        self = parent_->release(this);
    } else if (scene_) {
        auto& r = scene_->roots_;
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it->get() == this) {
                self = std::move(*it);
                r.erase(it);
                break;
            }
        scene_ = nullptr;
    }
    if (!self) {
        Log::Error("setParent: object is not owned by a scene or parent: " + name_);
        return;
    }
    if (newParent) {
        self->parent_ = newParent;
        newParent->children_.push_back(std::move(self));
        RefreshActive();
        transform_.Invalidate();
    } else {
        Scene* s = SceneManager::GetActiveScene();
        if (!s) {
            Log::Error("setParent: no active scene to hold root " + name_);
            return;
        }
        self->scene_ = s;
        s->roots_.push_back(std::move(self));
    }
    if (keepWorld) {
        transform_.setPosition(wp);
        transform_.setRotation(wr);
    }
    if (activeInHierarchy() != wasActive) detail::ActiveChanged(*this, wasActive);
}

void GameObject::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    detail::ComponentAttached(ref);
}

void Destroy(GameObject& obj) {
    detail::QueueDestroy(obj, 0);
}
void Destroy(GameObject& obj, float delay) {
    detail::QueueDestroy(obj, delay);
}
void Destroy(Component& c) {
    detail::QueueDestroy(c);
}

}  // namespace kavrel
