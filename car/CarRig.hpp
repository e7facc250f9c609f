#pragma once
// The dressable parts of one car model, bound by the model builder as it builds them: the
// paints, the wheels with every rim, the part groups whose children are variants, the plates,
// the sticker holder, the lamps and the gauges. A dresser never looks a part up by position
// or name; it dresses the rig. A part the model lacks stays empty and is skipped.
#include <array>
#include <memory>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class CarController;
class CarDashboard;
class CarPlate;
class Cubemap;
class DashboardHandController;
class EngineSound;
class Material;
class StickerScript;
class WheelCollider;
using MaterialPtr = std::shared_ptr<Material>;

class CarRig : public Component {
  public:
    struct Wheel {
        Ref<GameObject> model;  // the wheel model the controller turns
        Ref<WheelCollider> collider;
        std::vector<Ref<GameObject>> rims;   // rim r; 0 the stock rim
        std::vector<MaterialPtr> rimPaints;  // rim r's paint
    };
    enum BodyKitGroup { FrontBumper, RearBumper, SideSkirt, Hood, Wing, kBodyKitGroups };

    Ref<CarController> controller;
    Ref<GameObject> modelRoot;    // "Model"
    MaterialPtr body, extraBody;  // "Body_0", "ExtraBody_0"
    MaterialPtr glass;            // "Window"/"Exterior"'s glass
    // "DashboardHigh_0", "ExtraDashboard"'s and "SteeringWheel"'s meshes.
    std::array<MaterialPtr, 3> interior;
    Ref<GameObject> dashboard;              // "DashboardHigh"
    std::array<Wheel, 4> wheels;            // front left, front right, rear left, rear right
    std::vector<Ref<GameObject>> spoilers;  // spoiler k; 0 the stock one
    std::vector<MaterialPtr> spoilerPaints;
    std::vector<Ref<CarPlate>> plates;
    std::vector<Ref<GameObject>> policeBars;  // bar k; 0 none
    std::vector<Ref<GameObject>> emojiSlots;  // each slot's children are its emojis, 0 the empty one
    std::vector<Ref<GameObject>> covers;      // steering-wheel cover k; 0 the bare wheel
    std::array<std::vector<Ref<GameObject>>, kBodyKitGroups> bodyKit;  // variant k of each group
    Ref<StickerScript> stickers;
    std::vector<Ref<GameObject>> lamps;  // city models
    Ref<GameObject> point;               // the city map marker
    Ref<CarDashboard> gauges;            // city models of the player's kind
    Ref<DashboardHandController> hands;
    Ref<EngineSound> engineSound;

    // The model's own paints, taken as it was built: what a record that never set them shows.
    Color ownBody = Color::white(), ownGlass = Color::clear(), ownInterior = Color::white();

    // The reflection map of the scene the car stands in, given to the paints and the glass.
    std::shared_ptr<Cubemap> reflection;

    // A model's rig, or null when the model was built without one.
    static CarRig* Of(GameObject& car) { return car.get<CarRig>(); }
};

// Dresses the car with `look`, all of it at once: the rim on every wheel and its paint, the
// spoiler and its paint, body and wrap, glass and interior paints, plates, stickers, emojis,
// steering cover, police bar, body kit, ride height and camber, and the light colours. An
// index beyond its part group shows the stock part; the model's own values stay where the
// look says so (IsModelsOwn, a ride height of 0). Dressing again with another look replaces
// every part of the last one.
void Dress(CarRig& rig, const CarLook& look);

// The look the model brings itself: stock parts, its own paints and stance, its plates as set.
CarLook ModelLook(const CarRig& rig);

}  // namespace kavrel
