#include "car/CarGarage.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "car/CarDressing.hpp"
#include "car/CarEvents.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "car/StickerScript.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Clamp.hpp"

namespace kavrel {

void CarGarage::StartThis(const CarLook& look, std::shared_ptr<Cubemap> reflection) {
    car = getComponent<CarController>();
    CustomizeCanvas = object().findChild("Canvas");
    CarRig* rig = getComponent<CarRig>();
    if (!rig) return;

    // The parts and paints the customisation screens try things on.
    for (size_t w = 0; w < 4; ++w) {
        WheelsModels[w] = rig->wheels[w].model;
        WheelsColliders[w] = rig->wheels[w].collider;
    }
    for (size_t i = 0; i < Spoilers.size(); ++i)
        Spoilers[i] = i < rig->spoilers.size() ? rig->spoilers[i] : Ref<GameObject>();
    Body_Mat = rig->body;
    Body_Mat2 = rig->extraBody;
    Glass_Mat = rig->glass;
    Interior_Mat = rig->interior[0];
    Interior_Mat2 = rig->interior[1];
    Interior_Mat3 = rig->interior[2];
    auto paintOf = [](const std::vector<MaterialPtr>& paints, int id) {
        return paints.empty() ? nullptr : paints[static_cast<size_t>(ClampIndex(id, paints.size()))];
    };
    Spoiler_Mat = paintOf(rig->spoilerPaints, look.SpoilerSelected);
    // One paint for the four wheels' rim, so a trial on it shows on all of them.
    Rim_Mat = paintOf(rig->wheels[0].rimPaints, look.RimSelected);
    Plates = rig->plates;
    sticker = rig->stickers;

    rig->reflection = std::move(reflection);
    Dress(*rig, look);
    // The garage's light on the paint.
    for (auto* body : {Body_Mat.get(), Body_Mat2.get()})
        if (body) body->SetColor(dressing::kReflectionColor, Color::white());
}

void CarGarage::CheckWheels(const CarLook& look) {
    dressing::WheelColliders colliders{};
    for (int w = 0; w < 4; ++w) colliders[w] = WheelsColliders[w].get();
    // The stance is written to the colliders first, so AlignWheels runs with the new heights and
    // cambers. This uses the references stored by StartThis, which must have run before.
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
        wire(name, [spot](GameObject& g) { CarEvents::hotSpotPressed.Invoke(HotSpotPressed{g, spot}); });
    }
}

}  // namespace kavrel
