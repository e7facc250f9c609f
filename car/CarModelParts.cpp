#include "car/CarModelParts.hpp"

#include "car/CarDressing.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

void RCMaterials::Start() {
    if (auto* r = getComponent<Renderer>()) ownMaterial = r->sharedMaterial();
    if (GameObject* model = dressing::ModelRoot(object().root()))
        bodyMaterial = dressing::FirstMaterial(dressing::Body0(*model));
    CopyNow();
    InvokeRepeating([this] { CopyNow(); }, 0.05f, 0.05f);
}

void RCMaterials::CopyNow() {
    if (ownMaterial && bodyMaterial && ownMaterial != bodyMaterial)
        ownMaterial->CopyPropertiesFromMaterial(*bodyMaterial);
}

const char* MaterialFixShader::ShaderName(int id) {
    switch (id) {
        case 0:
            return "Beffio/Car Paint Opaque (Simplified)";
        case 1:
            return "Beffio/Car Paint Opaque";
        case 2:
            return "Beffio/Car Paint Transparent (Simplified)";
        case 3:
            return "Beffio/Car Paint Transparent";
        default:
            return nullptr;
    }
}

void MaterialFixShader::Awake() {
    const char* shader = ShaderName(shaderId);
    auto* r = getComponent<Renderer>();
    if (shader && r && r->sharedMaterial()) r->sharedMaterial()->shader = shader;
}

void EffectsShaderFix::Awake() {
    for (auto* r : object().getAllInChildren<ParticleSystemRenderer>(true))
        if (r->sharedMaterial()) r->sharedMaterial()->shader = "EGA/Particles/FireSphere";
}

void ScrollMaterials::Start() {
    renderer_ = getComponent<Renderer>();
}

void ScrollMaterials::Update() {
    if (!renderer_) return;
    if (auto m = renderer_->material())
        m->SetTextureOffset("_MainTex", {static_cast<float>(Time::time()) * scrollSpeed, 0});
}

void SuspentionCars::Update() {
    if (!targetPoint) return;
    float d = Vector3::Distance(transform().position(), targetPoint->transform().position());
    transform().setLocalScale({1, 4 * d, 1});
}

void CarReplacer::Start() {
    if (!replaceWith) return;
    for (auto& model : allModels) {
        if (!model) continue;
        GameObject& copy = Resources::Instantiate(*replaceWith, model->transform().position(),
                                                  model->transform().rotation());
        copy.setName(replaceWith->name);
    }
}

}  // namespace kavrel
