#include "car/CarGarage.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Clamp.hpp"

namespace kavrel {

std::function<void(GameObject&, std::string_view)> CarGarage::hotSpotPressed;

void CarGarage::StartThis(const CarLook& look, std::shared_ptr<Cubemap> reflection) {
    GameObject& root = object();
    GameObject* modelRoot = dressing::ModelRoot(root);

    // Find the parts.
    car = getComponent<CarController>();
    CustomizeCanvas = root.findChild("Canvas");
    if (car)
        for (int w = 0; w < 4; ++w) {
            WheelsModels[w] = car->wheelModels[w];
            WheelsColliders[w] = car->wheelColliders[w];
        }
    GameObject* spoilerPos = modelRoot ? dressing::SpoilerPos(*modelRoot) : nullptr;
    for (size_t i = 0; i < Spoilers.size(); ++i) Spoilers[i] = spoilerPos ? spoilerPos->childAt(i) : nullptr;

    // Its paints.
    if (modelRoot) {
        Body_Mat = dressing::FirstMaterial(dressing::Body0(*modelRoot));
        Body_Mat2 = dressing::FirstMaterial(dressing::ExtraBody0(*modelRoot));
        Glass_Mat = dressing::FirstMaterial(dressing::GlassMesh(*modelRoot));
        GameObject* dash = dressing::Dashboard(*modelRoot);
        GameObject* extraDash = dash ? dash->findChild("ExtraDashboard") : nullptr;
        GameObject* steering = dash ? dash->findChild("SteeringWheel") : nullptr;
        Interior_Mat = dressing::FirstMaterial(dash ? dash->childAt(0) : nullptr);
        Interior_Mat2 = dressing::FirstMaterial(extraDash ? extraDash->childAt(0) : nullptr);
        Interior_Mat3 = dressing::FirstMaterial(steering ? steering->childAt(0) : nullptr);
    }
    // The fitted spoiler's and rim's paints; the rim's is shared by the four wheels.
    Spoiler_Mat = spoilerPaint(spoilerPos, look.SpoilerSelected);
    Rim_Mat = rimPaint(look.RimSelected);
    Plates.clear();
    for (CarPlate* p : dressing::Plates(root)) Plates.emplace_back(*p);

    // The fitted spoiler.
    for (auto& s : Spoilers)
        if (s) s->SetActive(false);
    if (!Spoilers.empty())
        if (auto& s = Spoilers[static_cast<size_t>(ClampIndex(look.SpoilerSelected, Spoilers.size()))])
            s->SetActive(true);

    // The fitted rim on all four wheels.
    dressing::Wheels wheels{};
    for (int w = 0; w < 4; ++w) wheels[w] = WheelsModels[w].get();
    dressing::ShowRim(wheels, look.RimSelected);

    // Paint.
    for (auto* body : {Body_Mat.get(), Body_Mat2.get()}) {
        if (!body) continue;
        body->SetColor(dressing::kBaseColor, look.BodyColor);
        body->SetCubemap(dressing::kReflectionMap, reflection);
        body->SetColor(dressing::kReflectionColor, Color::white());
    }
    if (Glass_Mat) dressing::PaintGlass(*Glass_Mat, look.GlassColor, reflection);
    const MaterialPtr interiors[3] = {Interior_Mat, Interior_Mat2, Interior_Mat3};
    dressing::PaintInterior(interiors, look.InteriorColor);
    if (Spoiler_Mat) Spoiler_Mat->SetColor(dressing::kDiffuseColor, look.Spoiler_Color);
    // One paint for the four wheels' rim, so all of them change.
    if (Rim_Mat) Rim_Mat->SetColor(dressing::kDiffuseColor, look.Rim_Color);
    auto wrap = dressing::WrapTexture(look.DecalSelected);
    for (auto* body : {Body_Mat.get(), Body_Mat2.get()}) {
        if (!body) continue;
        body->SetColor(dressing::kDiffuseColor, look.PoostehColor);
        body->SetTexture(dressing::kDiffuseMap, wrap);
    }

    // Lights read these.
    frontLightColor = look.FrontLightColor;
    flusherLightColor = look.FlusherLightColor;

    std::vector<CarPlate*> plates;
    for (auto& p : Plates)
        if (p) plates.push_back(p.get());
    dressing::ApplyPlates(plates, look.IranianPelak, look.WithoutPelak);

    sticker = dressing::StickerHolder(root);
    if (sticker) dressing::ApplyStickers(*sticker, look.Stickers);

    CheckWheels(look);
}

namespace {

// The memo's entry for `index` among `count` variants, or null past the last one.
std::pair<bool, MaterialPtr>* MemoSlot(std::vector<std::pair<bool, MaterialPtr>>& memo, int index,
                                       size_t count) {
    if (index < 0 || static_cast<size_t>(index) >= count) return nullptr;
    if (memo.size() < count) memo.resize(count);
    return &memo[static_cast<size_t>(index)];
}

}  // namespace

MaterialPtr CarGarage::spoilerPaint(GameObject* spoilerPos, int spoilerId) {
    if (!spoilerPos) return nullptr;
    auto* slot = MemoSlot(spoilerPaints_, std::max(0, spoilerId), spoilerPos->childCount());
    if (!slot) return nullptr;
    if (!slot->first)
        *slot = {true, dressing::FirstMaterialInChildren(
                           spoilerPos->childAt(static_cast<size_t>(std::max(0, spoilerId))))};
    return slot->second;
}

MaterialPtr CarGarage::rimPaint(int rimId) {
    GameObject* wheel = WheelsModels[0].get();
    if (!wheel) return nullptr;
    GameObject* container = dressing::RimContainer(*wheel);
    auto* slot = MemoSlot(rimPaints_, std::max(0, rimId), 1 + (container ? container->childCount() : 0));
    if (!slot) return nullptr;
    if (!slot->first) {
        GameObject* rim = dressing::RimObject(*wheel, rimId);
        *slot = {true, rim ? dressing::FirstMaterial(dressing::RimPaintObject(*rim)) : nullptr};
    }
    return slot->second;
}

void CarGarage::CheckWheels(const CarLook& look) {
    dressing::WheelColliders colliders{};
    for (int w = 0; w < 4; ++w) colliders[w] = WheelsColliders[w].get();
    dressing::ApplyStance(colliders, look.FrontHeight, look.RearHeight, look.FrontCamber, look.RearCamber);
    if (car) car->AlignWheels();
}

void CarGarage::CanvasGetButtons(GameObject& garageObject) {
    if (!CustomizeCanvas) return;
    GameObject* spots = CustomizeCanvas->childAt(0);
    if (!spots) return;
    // Opening customisation again must not stack a second handler on every hot spot.
    for (auto& [button, id] : hotSpotListeners_)
        if (button) button->onClick.RemoveListener(id);
    hotSpotListeners_.clear();

    Ref<GameObject> garage = garageObject;
    auto wire = [&](const char* name, std::function<void(GameObject&)> handler) {
        GameObject* child = spots->findChild(name);
        Button* button = child ? child->getInChildren<Button>(true) : nullptr;
        if (!button) return;
        int id = button->onClick.AddListener([garage, handler] {
            if (garage) handler(*garage);
        });
        hotSpotListeners_.emplace_back(*button, id);
    };
    for (const char* name :
         {"Spoiler", "Color", "Interior", "Glass", "Decal", "Rim", "Spring", "Pelak", "FrontLight", "Sticker",
          "PoliceLights", "FBumper", "RBumper", "Skirt", "Hood", "Wings"}) {
        std::string spot = name;
        wire(name, [spot](GameObject& g) {
            if (hotSpotPressed) hotSpotPressed(g, spot);
        });
    }
}

}  // namespace kavrel
