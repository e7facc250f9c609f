#pragma once
// The operations every car dresser is built from (the garage, the city and multiplayer): the
// car-model layout lookups, then one function per dressing step. They touch only the car they
// are given; missing optional parts are skipped without a message, and a stored index beyond
// the model's part group falls back to the stock part (ClampIndex).
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class CarPlate;
class Cubemap;
class Material;
class StickerScript;
class Texture;
class WheelCollider;
using MaterialPtr = std::shared_ptr<Material>;

namespace dressing {

// --- the car-model layout -----------------------------------------------------------------

// Paint shader properties; the dressers write no others.
inline constexpr std::string_view kBaseColor = "_BaseColor";
inline constexpr std::string_view kDiffuseMap = "_DiffuseMap";
inline constexpr std::string_view kDiffuseColor = "_DiffuseColor";
inline constexpr std::string_view kReflectionMap = "_ReflectionMap";
inline constexpr std::string_view kReflectionColor = "_ReflectionColor";
inline constexpr std::string_view kReflectionStrength = "_ReflectionStrength";

// The model root: the chassis object's first child. `car` is the car's root object (the one
// carrying the car controller). Null when the car has no chassis or the chassis is empty.
GameObject* ModelRoot(GameObject& car);
GameObject* Body(GameObject& modelRoot);        // "Body", the first child
GameObject* Body0(GameObject& modelRoot);       // "Body"/"Body_0"
GameObject* ExtraBody0(GameObject& modelRoot);  // "Body"/"ExtraBody"/"ExtraBody_0"
GameObject* GlassMesh(GameObject& modelRoot);   // first child of "Window"/"Exterior"
GameObject* Dashboard(GameObject& modelRoot);   // "DashboardHigh"
GameObject* SpoilerPos(GameObject& modelRoot);
GameObject* PoliceLights(GameObject& modelRoot);         // "Extra"/"PoliceLights", optional
GameObject* EmojiPos(GameObject& modelRoot);             // "DashboardHigh"/"EmojiPos", optional
GameObject* SteeringCoverHolder(GameObject& modelRoot);  // the SteeringCover under "DashboardHigh"

// Wheels: child 0 the stock rim, child 1 the container of the other rims (rim r is child r-1).
GameObject* RimContainer(GameObject& wheel);
GameObject* RimObject(GameObject& wheel, int rimId);  // null when the wheel lacks it
// Rim-object path to the paint mesh: first child, its second child, that one's first child.
GameObject* RimPaintObject(GameObject& rimObject);

// First material of the object's renderer (shared, not copied), or null.
MaterialPtr FirstMaterial(GameObject* obj);
// First material of the first renderer at or under the object (hidden ones included).
MaterialPtr FirstMaterialInChildren(GameObject* obj);
// Every CarPlate in the car, in tree order.
std::vector<CarPlate*> Plates(GameObject& car);
StickerScript* StickerHolder(GameObject& car);

// Shows child `index` of a group (clamped to the group) and returns it, or null when empty.
GameObject* ShowChild(GameObject& group, int index);
void HideChildren(GameObject& group);

// --- lists stored as text -----------------------------------------------------------------

// Splits at `sep`; "" gives no entries.
std::vector<std::string> Split(std::string_view text, char sep);
// A decimal entry, or 0 when it is not a whole number.
int ParseEntry(std::string_view entry);

// --- rims ---------------------------------------------------------------------------------

using Wheels = std::array<GameObject*, 4>;  // front left, front right, rear left, rear right

// Hides the stock rim and every container child, then shows the chosen rim on all four
// wheels. A wheel whose container is empty keeps its stock rim.
void ShowRim(const Wheels& wheels, int rimId);
// City and multiplayer: wheel models back to their local origin.
void ZeroWheelPositions(const Wheels& wheels);
// City and multiplayer: each wheel's own copy of the shown rim's paint material.
std::array<MaterialPtr, 4> TakeRimMaterials(const Wheels& wheels, int rimId);
// The rim colour on each wheel's rim paint.
void PaintRims(std::span<const MaterialPtr> rimMaterials, Color rimColor);

// --- spoiler (city and multiplayer) -------------------------------------------------------

// Hides child 0 of "SpoilerPos", shows spoiler k painted with `color`; returns its material.
MaterialPtr ShowSpoiler(GameObject& spoilerPos, int spoilerId, Color color);

// --- body, glass and interior paint -------------------------------------------------------

// "Poosteh/Poosteh<wrapId>", loaded by name each time; null when there is no such texture.
std::shared_ptr<Texture> WrapTexture(int wrapId);
void PaintBody(Material& body, Color bodyColor, int wrapId, Color wrapColor, std::shared_ptr<Cubemap> cube);
void PaintGlass(Material& glass, Color glassColor, std::shared_ptr<Cubemap> cube);
void PaintInterior(std::span<const MaterialPtr> interiors, Color interiorColor);

// --- plates, stickers, emojis, cover, police lights, body kit -----------------------------

void ApplyPlates(std::span<CarPlate* const> plates, const std::string& text, bool nullPelak);
// Exactly one entry per area: entry i of the list, or "0" past its end.
std::string StickerIdsFor(std::string_view stickerList, int areas);
void ApplyStickers(StickerScript& holder, std::string_view stickerList);
// Fills `slots` with the children of "EmojiPos" and shows entry i's variant in slot i.
void ShowEmojis(GameObject& emojiPos, std::string_view emojiList, std::vector<Ref<GameObject>>& slots);
void ShowEmojis(GameObject& emojiPos, std::string_view emojiList);
// Show the chosen child; the others are left as they are.
void ShowSteeringCover(GameObject& modelRoot, int index);
void ShowPoliceLight(GameObject& modelRoot, int index);
// Only when the car has an FBumper group: the five parsed numbers pick the variant of the
// FBumper, RBumper, Skirt, Hood and Wing groups.
void ShowBodyKit(GameObject& car, std::string_view customData);

// --- stance: ride height and camber -------------------------------------------------------

using WheelColliders = std::array<WheelCollider*, 4>;
void ApplyStance(const WheelColliders& colliders, float frontHeight, float rearHeight, float frontCamber,
                 float rearCamber);

// --- dashboard needle limits --------------------------------------------------------------

// The needle angles of a car, taken from its model before anything changes them.
struct NeedleAngles {
    float min = 0, step1 = 0, step2 = 0, step3 = 0, max = 0;
    float speedmin = 0, speedstep1 = 0, speedstep2 = 0, speedstep3 = 0, speedmax = 0;
    float speedRemap = 0;

    // rpmEndAngle / speedEndAngle: the dashboard's end angles as modelled;
    // maxUpRpm / maxUpSpeed: the needle driver's angles of a fully upgraded car.
    static NeedleAngles From(float rpmEndAngle, float maxUpRpm, float speedEndAngle, float maxUpSpeed);
    // The RPM end angle for "RPM_Step" 0..4; any other step keeps `current`.
    float RpmEndAngle(int rpmStep, float current) const;
    // The speed end angle for "SPEED_Step" 0..4 (other steps keep `current`); a remapped
    // engine always gives speedRemap.
    float SpeedEndAngle(int speedStep, bool remap, float current) const;
};

// --- driving limits -----------------------------------------------------------------------

// Below 200 km/h the needle's maximum is used as is; from 200 on an all-wheel-drive car keeps
// it and any other layout gets 15% more.
float ControllerMaxSpeed(float needleMaxSpeed, bool allWheelDrive);
void ApplyDrivingLimits(CarController& car, float needleMaxSpeed, float needleMaxRpm);

// --- extras and engine --------------------------------------------------------------------

struct CarExtras {
    bool nitro = false, backfire = false, smoker = false, turbo = false;
    static CarExtras Read(int carId);  // "UseNitro", "UseBackFire", "UseSmoker", "UseTurbo"
};
// Nitro, backfire and turbo switches, ABS threshold 0.5 and torque = maximum speed x 14. The
// smoker switch and the engine sound belong to the car's own additions and are the caller's.
void ApplyExtras(CarController& car, const CarExtras& extras);

}  // namespace dressing
}  // namespace kavrel
