#include "car/CarGarage.hpp"

#include <string>
#include <utility>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "customize/CustomizeHooks.hpp"
#include "garage/SharedData.hpp"
#include "platform/Physics.hpp"
#include "platform/Render.hpp"
#include "platform/Scene.hpp"
#include "platform/UI.hpp"
#include "platform/Vehicle.hpp"

namespace kavrel {

namespace {

SharedData* FindShared(Ref<SharedData>& shared) {
    if (!shared) shared = SharedData::instance;
    if (!shared) shared = FindObjectOfType<SharedData>(true);
    return shared.get();
}

template <class T>
T* At(std::vector<T>& list, int index) {
    if (list.empty()) return nullptr;
    return &list[static_cast<size_t>(ClampIndex(index, list.size()))];
}

}  // namespace

void CarGarage::StartThis() {
    SharedData* sd = FindShared(shared);
    if (!sd) return;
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
    SpoilerManager* spoiler = At(sd->Spoilers, sd->Spoiler_Id);
    RimManager* rim = At(sd->Rims, sd->Rim_Id);
    DecalManager* decal = At(sd->Decals, sd->Decal_Id);
    Spoiler_Mat = spoiler ? spoiler->SpoilerMaterial : nullptr;
    Rim_Mat = rim ? rim->RimMaterial : nullptr;
    Plates.clear();
    for (CarPlate* p : dressing::Plates(root)) Plates.emplace_back(*p);

    // The fitted spoiler.
    for (auto& s : Spoilers)
        if (s) s->SetActive(false);
    if (!Spoilers.empty())
        if (auto& s = Spoilers[static_cast<size_t>(ClampIndex(sd->Spoiler_Id, Spoilers.size()))])
            s->SetActive(true);

    // The fitted rim on all four wheels.
    dressing::Wheels wheels{};
    for (int w = 0; w < 4; ++w) wheels[w] = WheelsModels[w].get();
    dressing::ShowRim(wheels, sd->Rim_Id);

    // Paint.
    for (auto* body : {Body_Mat.get(), Body_Mat2.get()}) {
        if (!body) continue;
        body->SetColor(dressing::kBaseColor, sd->BodyColor);
        body->SetCubemap(dressing::kReflectionMap, sd->garageCubemap);
        body->SetColor(dressing::kReflectionColor, Color::white());
    }
    if (Glass_Mat) dressing::PaintGlass(*Glass_Mat, sd->GlassColor, sd->garageCubemap);
    const MaterialPtr interiors[3] = {Interior_Mat, Interior_Mat2, Interior_Mat3};
    dressing::PaintInterior(interiors, sd->InteriorColor);
    if (Spoiler_Mat && spoiler) Spoiler_Mat->SetColor(dressing::kDiffuseColor, spoiler->spoiler_Color);
    // One paint for the four wheels' rim, so all of them change.
    if (Rim_Mat && rim) Rim_Mat->SetColor(dressing::kDiffuseColor, rim->rim_Color);
    auto wrap = dressing::WrapTexture(sd->Decal_Id);
    for (auto* body : {Body_Mat.get(), Body_Mat2.get()}) {
        if (!body) continue;
        if (decal) body->SetColor(dressing::kDiffuseColor, decal->decal_Color);
        body->SetTexture(dressing::kDiffuseMap, wrap);
    }

    // Lights read these.
    frontLightColor = sd->frontLightColor;
    flusherLightColor = sd->flusherLightColor;

    std::vector<CarPlate*> plates;
    for (auto& p : Plates)
        if (p) plates.push_back(p.get());
    dressing::ApplyPlates(plates, sd->Plate, sd->nullPelak);

    sticker = dressing::StickerHolder(root);
    if (sticker) dressing::ApplyStickers(*sticker, sd->stickerDefault);

    CheckWheels();
}

void CarGarage::CheckWheels() {
    SharedData* sd = FindShared(shared);
    if (!sd) return;
    dressing::WheelColliders colliders{};
    for (int w = 0; w < 4; ++w) colliders[w] = WheelsColliders[w].get();
    dressing::ApplyStance(colliders, sd->Front_Height, sd->Rear_Height, sd->Front_Camber, sd->Rear_Camber);
    if (car) car->AlignWheels();
}

void CarGarage::CanvasGetButtons() {
    SharedData* sd = FindShared(shared);
    if (!CustomizeCanvas || !sd) return;
    GameObject* spots = CustomizeCanvas->childAt(0);
    if (!spots) return;
    // Opening customisation again must not stack a second handler on every hot spot.
    for (auto& [button, id] : hotSpotListeners_)
        if (button) button->onClick.RemoveListener(id);
    hotSpotListeners_.clear();

    Ref<SharedData> garage = *sd;
    auto wire = [&](const char* name, std::function<void(GameObject&)> handler) {
        GameObject* child = spots->findChild(name);
        Button* button = child ? child->getInChildren<Button>(true) : nullptr;
        if (!button) return;
        int id = button->onClick.AddListener([garage, handler] {
            if (garage) handler(garage->object());
        });
        hotSpotListeners_.emplace_back(*button, id);
    };
    for (const char* name : {"Spoiler", "Color", "Interior", "Glass", "Decal", "Rim", "Spring", "Pelak",
                             "FrontLight", "Sticker", "PoliceLights"}) {
        std::string spot = name;
        wire(name, [spot](GameObject& g) { CustomizeHooks::HotSpot(g, spot); });
    }
    const char* kitSpots[5] = {"FBumper", "RBumper", "Skirt", "Hood", "Wings"};
    for (int part = 0; part < 5; ++part)
        wire(kitSpots[part], [part](GameObject& g) { CustomizeHooks::CustomizeVoid(g, part); });
}

}  // namespace kavrel
