#include "content/ExhaustEffects.hpp"

#include <memory>

#include "car/SmokerEmitter.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

std::shared_ptr<Material> EffectMaterial(const char* name, Color c, Color glow) {
    auto m = std::make_shared<Material>("Standard", name);
    m->SetColor("_BaseColor", c);
    m->SetColor("_EmissionColor", glow);
    return m;
}

ParticleSystem& Emitter(GameObject& o, const std::shared_ptr<Material>& material) {
    auto& ps = o.add<ParticleSystem>();
    ps.main.playOnAwake = false;
    o.add<ParticleSystemRenderer>().sharedMaterials = {material};
    return ps;
}

}  // namespace

void FitExhaustEffects(GameObject& carRoot) {
    if (carRoot.findDeep("SmokerEffect")) return;
    // The rear of the body, low: where a pipe would end.
    Vector3 pipe{0.35f, 0.3f, -2.1f};
    if (GameObject* body = carRoot.findDeep("Body_0"))
        if (auto* r = body->get<MeshRenderer>(); r && r->mesh) {
            const Bounds& b = r->mesh->bounds;
            Vector3 local = body->transform().localPosition();
            pipe = {b.center.x + b.extents().x * 0.45f, local.y + b.min().y + 0.3f,
                    local.z + b.min().z - 0.05f};
        }
    static const auto smoke =
        EffectMaterial("SmokerSmoke", Color(0.85f, 0.85f, 0.88f, 0.55f), Color(0, 0, 0, 1));
    static const auto fire =
        EffectMaterial("BackfireFlame", Color(1, 0.55f, 0.1f, 0.9f), Color(1, 0.45f, 0.05f, 1));

    GameObject& smokeObj = carRoot.add("SmokerEffect");
    smokeObj.transform().setLocalPosition(pipe);
    ParticleSystem& s = Emitter(smokeObj, smoke);
    s.main.startLifetime = 1.6f;
    s.main.startSpeed = 4;
    s.main.startSize = 1.2f;
    s.main.startColor = Color(0.95f, 0.95f, 0.97f, 0.9f);
    s.emission.rateOverTime = 60;
    smokeObj.add<SmokerEmitter>();

    GameObject& flameObj = carRoot.add("BackfireFlame");
    flameObj.transform().setLocalPosition(pipe);
    flameObj.transform().setLocalEulerAngles({0, 180, 0});
    ParticleSystem& f = Emitter(flameObj, fire);
    f.main.startLifetime = 0.2f;
    f.main.startSpeed = 3;
    f.main.startSize = 0.55f;
    f.main.startColor = Color(1, 0.6f, 0.15f, 1);
    f.emission.rateOverTime = 400;
    auto& pop = flameObj.add<AudioSource>();
    pop.playOnAwake = false;
    pop.spatialBlend = 1;
    auto& flame = flameObj.add<ExhaustFlame>();
    flame.pop = pop;
}

}  // namespace kavrel
