#include "platform/core/Registries.hpp"

#include <type_traits>

#include "platform/audio/Audio.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {
constexpr uint32_t kNoIndex = static_cast<uint32_t>(-1);
}

template <class T>
bool Registry<T>::contains(const T* c) const {
    if (!c) return false;
    uint32_t i = static_cast<const Component*>(c)->registrySlot_;
    return i != kNoIndex && i < items_.size() && items_[i] == c;
}

template class Registry<Renderer>;
template class Registry<Light>;
template class Registry<Camera>;
template class Registry<Collider>;
template class Registry<Rigidbody>;
template class Registry<WheelCollider>;
template class Registry<AudioSource>;
template class Registry<NetworkIdentity>;
template class Registry<Canvas>;
template class Registry<Projector>;
template class Registry<LensFlare>;

namespace {

template <class Fn>
bool WithList(Registries& r, RegistryKind kind, Fn fn) {
    switch (kind) {
        case RegistryKind::Renderer:
            return fn(r.renderers);
        case RegistryKind::Light:
            return fn(r.lights);
        case RegistryKind::Camera:
            return fn(r.cameras);
        case RegistryKind::Collider:
            return fn(r.colliders);
        case RegistryKind::Rigidbody:
            return fn(r.rigidbodies);
        case RegistryKind::WheelCollider:
            return fn(r.wheelColliders);
        case RegistryKind::AudioSource:
            return fn(r.audioSources);
        case RegistryKind::NetworkIdentity:
            return fn(r.networkIdentities);
        case RegistryKind::Canvas:
            return fn(r.canvases);
        case RegistryKind::Projector:
            return fn(r.projectors);
        case RegistryKind::LensFlare:
            return fn(r.lensFlares);
        case RegistryKind::None:
            break;
    }
    return false;
}

}  // namespace

bool Registries::Add(Component& c) {
    if (c.registeredIn_ != RegistryKind::None) return false;
    RegistryKind kind = c.registryKind();
    auto join = [&](auto& list) {
        using T = std::remove_pointer_t<typename std::remove_reference_t<decltype(list.items_)>::value_type>;
        if (c.registrySlot_ != kNoIndex) return false;
        c.registrySlot_ = static_cast<uint32_t>(list.items_.size());
        list.items_.push_back(static_cast<T*>(&c));
        return true;
    };
    if (!WithList(*this, kind, join)) return false;
    c.registeredIn_ = kind;
    return true;
}

bool Registries::Remove(Component& c) {
    auto leave = [&](auto& list) {
        using T = std::remove_pointer_t<typename std::remove_reference_t<decltype(list.items_)>::value_type>;
        auto& items = list.items_;
        uint32_t i = c.registrySlot_;
        if (i == kNoIndex || i >= items.size() || items[i] != static_cast<T*>(&c)) return false;
        T* last = items.back();
        items[i] = last;
        static_cast<Component*>(last)->registrySlot_ = i;
        items.pop_back();
        c.registrySlot_ = kNoIndex;
        return true;
    };
    if (!WithList(*this, c.registeredIn_, leave)) return false;
    c.registeredIn_ = RegistryKind::None;
    return true;
}

size_t Registries::total() const {
    return renderers.size() + lights.size() + cameras.size() + colliders.size() + rigidbodies.size() +
           wheelColliders.size() + audioSources.size() + networkIdentities.size() + canvases.size() +
           projectors.size() + lensFlares.size();
}

}  // namespace kavrel
