// The platform components a scene file can hold: the plain state of renderers, cameras,
// lights, colliders, bodies and sound sources. Runtime state the simulation writes (wheel rpm,
// contacts, particles alive) and the driving inputs are not scene data and stay out.
#include "platform/audio/Audio.hpp"
#include "platform/core/ComponentTypes.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

constexpr FieldRange kPositive{0, 3.0e38};
constexpr FieldRange kUnit{0, 1};
constexpr FieldRange kLayerMask{-2147483648.0, 2147483647.0};

template <class T>
ComponentType<T>& RendererFields(ComponentType<T>& t) {
    return t.field("sharedMaterials", &Renderer::sharedMaterials)
        .field("castShadows", &Renderer::castShadows)
        .field("receiveShadows", &Renderer::receiveShadows)
        .field("sortingOrder", &Renderer::sortingOrder);
}

template <class T>
ComponentType<T>& ColliderFields(ComponentType<T>& t) {
    return t.field("isTrigger", &Collider::isTrigger)
        .field("friction", &Collider::friction, kPositive)
        .field("bounciness", &Collider::bounciness, kUnit);
}

// A nested field "outer.inner" of a struct member.
template <class T, class S, class V>
void Nested(ComponentType<T>& t, std::string name, S T::*outer, V S::*inner, FieldRange range = {}) {
    t.template property<V>(
        std::move(name), [outer, inner](const T& c) { return c.*outer.*inner; },
        [outer, inner](T& c, V v) { c.*outer.*inner = v; }, range);
}

// The same for a tracked struct member: reads the value, writes through edit() so the change counts.
template <class T, class S, class V>
void Nested(ComponentType<T>& t, std::string name, Tracked<S> T::*outer, V S::*inner, FieldRange range = {}) {
    t.template property<V>(
        std::move(name), [outer, inner](const T& c) { return (c.*outer)().*inner; },
        [outer, inner](T& c, V v) { (c.*outer).edit().*inner = v; }, range);
}

template <class T, class Curve>
void FrictionCurve(ComponentType<T>& t, const std::string& name, Curve T::*curve) {
    Nested(t, name + ".extremumSlip", curve, &WheelFrictionCurve::extremumSlip, kPositive);
    Nested(t, name + ".extremumValue", curve, &WheelFrictionCurve::extremumValue, kPositive);
    Nested(t, name + ".asymptoteSlip", curve, &WheelFrictionCurve::asymptoteSlip, kPositive);
    Nested(t, name + ".asymptoteValue", curve, &WheelFrictionCurve::asymptoteValue, kPositive);
    Nested(t, name + ".stiffness", curve, &WheelFrictionCurve::stiffness, kPositive);
}

void RegisterRenderTypes() {
    auto mesh = ComponentTypes::Register<MeshRenderer>("MeshRenderer");
    RendererFields(mesh).field("mesh", &MeshRenderer::mesh);

    auto skinned = ComponentTypes::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    RendererFields(skinned)
        .field("sharedMesh", &SkinnedMeshRenderer::sharedMesh)
        .field("rootBone", &SkinnedMeshRenderer::rootBone);

    auto sprite = ComponentTypes::Register<SpriteRenderer>("SpriteRenderer");
    RendererFields(sprite)
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY);

    auto line = ComponentTypes::Register<LineRenderer>("LineRenderer");
    RendererFields(line)
        .field("positions", &LineRenderer::positions)
        .field("startWidth", &LineRenderer::startWidth, kPositive)
        .field("endWidth", &LineRenderer::endWidth, kPositive)
        .field("startColor", &LineRenderer::startColor)
        .field("endColor", &LineRenderer::endColor)
        .field("useWorldSpace", &LineRenderer::useWorldSpace)
        .field("loop", &LineRenderer::loop);

    auto trail = ComponentTypes::Register<TrailRenderer>("TrailRenderer");
    RendererFields(trail)
        .field("time", &TrailRenderer::time, kPositive)
        .field("startWidth", &TrailRenderer::startWidth, kPositive)
        .field("endWidth", &TrailRenderer::endWidth, kPositive)
        .field("startColor", &TrailRenderer::startColor)
        .field("endColor", &TrailRenderer::endColor)
        .field("emitting", &TrailRenderer::emitting);

    auto particlesRenderer = ComponentTypes::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
    RendererFields(particlesRenderer);

    ComponentTypes::Register<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView, {1, 179})
        .field("nearClipPlane", &Camera::nearClipPlane, kPositive)
        .field("farClipPlane", &Camera::farClipPlane, kPositive)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize, kPositive)
        .choice("clearFlags", &Camera::clearFlags,
                {{"Skybox", Camera::Clear::Skybox},
                 {"SolidColor", Camera::Clear::SolidColor},
                 {"Depth", Camera::Clear::Depth},
                 {"Nothing", Camera::Clear::Nothing}})
        .field("backgroundColor", &Camera::backgroundColor)
        .field("depth", &Camera::depth)
        .field("cullingMask", &Camera::cullingMask, kLayerMask)
        .field("viewport", &Camera::viewport);

    ComponentTypes::Register<Light>("Light")
        .choice("type", &Light::type,
                {{"Directional", Light::Type::Directional},
                 {"Point", Light::Type::Point},
                 {"Spot", Light::Type::Spot}})
        .field("color", &Light::color)
        .field("intensity", &Light::intensity, kPositive)
        .field("range", &Light::range, kPositive)
        .field("spotAngle", &Light::spotAngle, {1, 179})
        .choice(
            "shadows", &Light::shadows,
            {{"None", Light::Shadows::None}, {"Hard", Light::Shadows::Hard}, {"Soft", Light::Shadows::Soft}})
        .field("cullingMask", &Light::cullingMask, kLayerMask);

    ComponentTypes::Register<Projector>("Projector")
        .field("material", &Projector::material)
        .field("fieldOfView", &Projector::fieldOfView, {1, 179})
        .field("aspectRatio", &Projector::aspectRatio, kPositive)
        .field("nearClipPlane", &Projector::nearClipPlane, kPositive)
        .field("farClipPlane", &Projector::farClipPlane, kPositive)
        .field("orthographic", &Projector::orthographic)
        .field("orthographicSize", &Projector::orthographicSize, kPositive)
        .field("ignoreLayers", &Projector::ignoreLayers, kLayerMask);

    ComponentTypes::Register<LensFlare>("LensFlare")
        .field("flare", &LensFlare::flare)
        .field("brightness", &LensFlare::brightness, kPositive)
        .field("color", &LensFlare::color)
        .field("fadeSpeed", &LensFlare::fadeSpeed, kPositive);

    auto particles = ComponentTypes::Register<ParticleSystem>("ParticleSystem");
    using Main = ParticleSystem::MainModule;
    using Emission = ParticleSystem::EmissionModule;
    Nested(particles, "main.duration", &ParticleSystem::main, &Main::duration, kPositive);
    Nested(particles, "main.loop", &ParticleSystem::main, &Main::loop);
    Nested(particles, "main.startLifetime", &ParticleSystem::main, &Main::startLifetime, kPositive);
    Nested(particles, "main.startSpeed", &ParticleSystem::main, &Main::startSpeed);
    Nested(particles, "main.startSize", &ParticleSystem::main, &Main::startSize, kPositive);
    Nested(particles, "main.startColor", &ParticleSystem::main, &Main::startColor);
    Nested(particles, "main.simulationSpeed", &ParticleSystem::main, &Main::simulationSpeed, kPositive);
    Nested(particles, "main.playOnAwake", &ParticleSystem::main, &Main::playOnAwake);
    Nested(particles, "main.maxParticles", &ParticleSystem::main, &Main::maxParticles, {0, 1000000});
    Nested(particles, "emission.enabled", &ParticleSystem::emission, &Emission::enabled);
    Nested(particles, "emission.rateOverTime", &ParticleSystem::emission, &Emission::rateOverTime, kPositive);
}

void RegisterPhysicsTypes() {
    ComponentTypes::Register<Rigidbody>("Rigidbody")
        .field("mass", &Rigidbody::mass, {1e-6, 1e9})
        .field("drag", &Rigidbody::drag, kPositive)
        .field("angularDrag", &Rigidbody::angularDrag, kPositive)
        .field("velocity", &Rigidbody::velocity)
        .field("angularVelocity", &Rigidbody::angularVelocity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity)
        .field("centerOfMass", &Rigidbody::centerOfMass)
        .field("constraints", &Rigidbody::constraints, {0, RigidbodyConstraints::FreezeAll})
        .field("maxAngularVelocity", &Rigidbody::maxAngularVelocity, kPositive);

    auto box = ComponentTypes::Register<BoxCollider>("BoxCollider");
    ColliderFields(box).field("center", &BoxCollider::center).field("size", &BoxCollider::size);

    auto sphere = ComponentTypes::Register<SphereCollider>("SphereCollider");
    ColliderFields(sphere)
        .field("center", &SphereCollider::center)
        .field("radius", &SphereCollider::radius, kPositive);

    auto capsule = ComponentTypes::Register<CapsuleCollider>("CapsuleCollider");
    ColliderFields(capsule)
        .field("center", &CapsuleCollider::center)
        .field("radius", &CapsuleCollider::radius, kPositive)
        .field("height", &CapsuleCollider::height, kPositive)
        .field("direction", &CapsuleCollider::direction, {0, 2});

    auto meshCollider = ComponentTypes::Register<MeshCollider>("MeshCollider");
    ColliderFields(meshCollider)
        .field("sharedMesh", &MeshCollider::sharedMesh)
        .field("convex", &MeshCollider::convex);

    auto wheel = ComponentTypes::Register<WheelCollider>("WheelCollider");
    ColliderFields(wheel)
        .field("radius", &WheelCollider::radius, kPositive)
        .field("suspensionDistance", &WheelCollider::suspensionDistance, kPositive)
        .field("center", &WheelCollider::center)
        .field("mass", &WheelCollider::mass, {1e-6, 1e9})
        .field("wheelDampingRate", &WheelCollider::wheelDampingRate, kPositive)
        .field("forceAppPointDistance", &WheelCollider::forceAppPointDistance)
        .field("camber", &WheelCollider::camber, {-90, 90});
    Nested(wheel, "suspensionSpring.spring", &WheelCollider::suspensionSpring, &JointSpring::spring,
           kPositive);
    Nested(wheel, "suspensionSpring.damper", &WheelCollider::suspensionSpring, &JointSpring::damper,
           kPositive);
    Nested(wheel, "suspensionSpring.targetPosition", &WheelCollider::suspensionSpring,
           &JointSpring::targetPosition, kUnit);
    FrictionCurve(wheel, "forwardFriction", &WheelCollider::forwardFriction);
    FrictionCurve(wheel, "sidewaysFriction", &WheelCollider::sidewaysFriction);
}

void RegisterAudioTypes() {
    ComponentTypes::Register<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .property<float>(
            "volume", [](const AudioSource& s) { return s.volume(); },
            [](AudioSource& s, float v) { s.setVolume(v); }, kUnit)
        .field("pitch", &AudioSource::pitch, {-3, 3})
        .field("spatialBlend", &AudioSource::spatialBlend, kUnit)
        .field("minDistance", &AudioSource::minDistance, kPositive)
        .field("maxDistance", &AudioSource::maxDistance, kPositive)
        .choice(
            "rolloffMode", &AudioSource::rolloffMode,
            {{"Logarithmic", AudioSource::Rolloff::Logarithmic}, {"Linear", AudioSource::Rolloff::Linear}})
        .field("ignoreListenerPause", &AudioSource::ignoreListenerPause);

    ComponentTypes::Register<AudioListener>("AudioListener");
}

}  // namespace

void detail::RegisterPlatformComponentTypes() {
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    RegisterAudioTypes();
}

}  // namespace kavrel
