#include "car/CarDressing.hpp"

#include <charconv>

#include "car/CarModelParts.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel::dressing {

// --- layout -------------------------------------------------------------------------------

GameObject* ModelRoot(GameObject& car) {
    // This first-child choice stands only when the car has no controller or its controller names
    // no chassis, so a car with a named chassis may have other children before it.
    GameObject* chassis = car.childAt(0);
    // The car controller names its chassis; fall back to the layout's first child.
    if (auto* cc = car.get<CarController>())
        if (cc->chassis) chassis = cc->chassis.get();
    return chassis ? chassis->childAt(0) : nullptr;
}

GameObject* Body(GameObject& modelRoot) {
    return modelRoot.childAt(0);
}

GameObject* Body0(GameObject& modelRoot) {
    GameObject* body = Body(modelRoot);
    return body ? body->childAt(0) : nullptr;
}

// Each step of the path is tested before the next one, so a model without an extra body gives
// null, and FirstMaterial accepts that null in turn.
GameObject* ExtraBody0(GameObject& modelRoot) {
    GameObject* body = Body(modelRoot);
    GameObject* extra = body ? body->childAt(1) : nullptr;
    return extra ? extra->childAt(0) : nullptr;
}

GameObject* GlassMesh(GameObject& modelRoot) {
    GameObject* exterior = modelRoot.find("Window/Exterior");
    return exterior ? exterior->childAt(0) : nullptr;
}

GameObject* Dashboard(GameObject& modelRoot) {
    return modelRoot.findChild("DashboardHigh");
}
GameObject* SpoilerPos(GameObject& modelRoot) {
    return modelRoot.findChild("SpoilerPos");
}
GameObject* PoliceLights(GameObject& modelRoot) {
    return modelRoot.find("Extra/PoliceLights");
}

GameObject* EmojiPos(GameObject& modelRoot) {
    GameObject* dash = Dashboard(modelRoot);
    return dash ? dash->findChild("EmojiPos") : nullptr;
}

GameObject* SteeringCoverHolder(GameObject& modelRoot) {
    GameObject* dash = Dashboard(modelRoot);
    if (!dash) return nullptr;
    // The holder is found by its component, not by a child name, and the search includes hidden
    // objects, so a switched-off cover group is still found.
    auto* cover = dash->getInChildren<SteeringCover>(true);
    return cover ? &cover->object() : nullptr;
}

GameObject* RimContainer(GameObject& wheel) {
    return wheel.childAt(1);
}

// Id 0 means the stock rim, so container ids start at 1: id 3 gives container child 2. Negative
// ids also give the stock rim. There is no upper clamp here, so ShowRim and TakeRimMaterials limit
// the id before they call.
GameObject* RimObject(GameObject& wheel, int rimId) {
    if (rimId <= 0) return wheel.childAt(0);
    GameObject* container = RimContainer(wheel);
    return container ? container->childAt(static_cast<size_t>(rimId - 1)) : nullptr;
}

GameObject* RimPaintObject(GameObject& rimObject) {
    GameObject* a = rimObject.childAt(0);
    GameObject* b = a ? a->childAt(1) : nullptr;
    return b ? b->childAt(0) : nullptr;
}

MaterialPtr FirstMaterial(GameObject* obj) {
    if (!obj) return nullptr;
    auto* r = obj->get<Renderer>();
    // Other renderers may use this same material, so painting it recolours every object that
    // shares it.
    return r ? r->sharedMaterial() : nullptr;
}

MaterialPtr FirstMaterialInChildren(GameObject* obj) {
    if (!obj) return nullptr;
    auto* r = obj->getInChildren<Renderer>(true);
    return r ? r->sharedMaterial() : nullptr;
}

std::vector<CarPlate*> Plates(GameObject& car) {
    return car.getAllInChildren<CarPlate>(true);
}

StickerScript* StickerHolder(GameObject& car) {
    return car.getInChildren<StickerScript>(true);
}

GameObject* ShowChild(GameObject& group, int index) {
    // This test has to come first, because child() returns a reference and needs an object to
    // refer to. Siblings are not hidden, so a caller that wants a single visible variant calls
    // HideChildren beforehand, as ShowEmojis does.
    if (group.childCount() == 0) return nullptr;
    GameObject& c = group.child(static_cast<size_t>(ClampIndex(index, group.childCount())));
    c.SetActive(true);
    return &c;
}

void HideChildren(GameObject& group) {
    for (size_t i = 0; i < group.childCount(); ++i) group.child(i).SetActive(false);
}

// --- lists --------------------------------------------------------------------------------

std::vector<std::string> Split(std::string_view text, char sep) {
    // Neighbouring separators keep an empty entry, so positions stay aligned: "3,,5" gives "3", ""
    // and "5", and "3," gives "3" and "".
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t end = text.find(sep, start);
        out.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // The last entry has no separator after it, so it must be added before this test ends the
        // loop.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

int ParseEntry(std::string_view entry) {
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    // Both tests are needed. The error code catches text that doesn't start with a number and
    // values too large for an int; the pointer catches leftovers, as in "12x", where from_chars
    // stops after 12. Negative numbers pass, so "-2" gives -2 and the result still has to be
    // clamped before it is used as an index.
    if (ec != std::errc{} || ptr != entry.data() + entry.size()) return 0;
    return value;
}

// --- rims ---------------------------------------------------------------------------------

void ShowRim(const Wheels& wheels, int rimId) {
    for (GameObject* w : wheels) {
        if (!w) continue;
        GameObject* stock = w->childAt(0);
        GameObject* container = RimContainer(*w);
        if (!container) continue;
        // The stock rim is switched off inside this loop, so it is hidden only when the container
        // has at least one rim to replace it.
        for (size_t i = 0; i < container->childCount(); ++i) {
            if (stock) stock->SetActive(false);
            container->child(i).SetActive(false);
        }
    }
    for (GameObject* w : wheels) {
        if (!w) continue;
        GameObject* container = RimContainer(*w);
        // The count includes the stock rim: a container of 4 allows ids 0 to 4, and id 4 is
        // container child 3. A wheel without a container counts 1, which leaves only the stock
        // rim.
        size_t rims = 1 + (container ? container->childCount() : 0);
        if (GameObject* rim = RimObject(*w, ClampIndex(rimId, rims))) rim->SetActive(true);
    }
}

void ZeroWheelPositions(const Wheels& wheels) {
    for (GameObject* w : wheels)
        if (w) w->transform().setLocalPosition(Vector3::zero());
}

std::array<MaterialPtr, 4> TakeRimMaterials(const Wheels& wheels, int rimId) {
    std::array<MaterialPtr, 4> out;
    for (size_t i = 0; i < 4; ++i) {
        GameObject* w = wheels[i];
        if (!w) continue;
        GameObject* container = RimContainer(*w);
        // The id is clamped exactly as in ShowRim, so the material comes from the rim that ShowRim
        // made visible.
        size_t rims = 1 + (container ? container->childCount() : 0);
        GameObject* rim = RimObject(*w, ClampIndex(rimId, rims));
        GameObject* paint = rim ? RimPaintObject(*rim) : nullptr;
        // A missing wheel, rim or paint mesh leaves its entry null, so index i still means wheel
        // i, and PaintRims skips the gap.
        if (auto* r = paint ? paint->get<Renderer>() : nullptr) out[i] = r->material();
    }
    return out;
}

void PaintRims(std::span<const MaterialPtr> rimMaterials, Color rimColor) {
    for (const auto& m : rimMaterials)
        if (m) m->SetColor(kDiffuseColor, rimColor);
}

// --- spoiler ------------------------------------------------------------------------------

MaterialPtr ShowSpoiler(GameObject& spoilerPos, int spoilerId, Color color) {
    if (spoilerPos.childCount() == 0) return nullptr;
    // Hiding must come before showing: with id 0 the same object is switched off here and on again
    // below.
    spoilerPos.childAt(0)->SetActive(false);
    GameObject& sp = spoilerPos.child(static_cast<size_t>(ClampIndex(spoilerId, spoilerPos.childCount())));
    // The paint is read from the spoiler's first child, not from the spoiler object itself. If
    // there is no renderer there, the spoiler is still shown, but nothing is coloured and null is
    // returned.
    MaterialPtr mat = FirstMaterial(sp.childAt(0));
    sp.SetActive(true);
    if (mat) mat->SetColor(kDiffuseColor, color);
    return mat;
}

// --- body, glass and interior paint -------------------------------------------------------

std::shared_ptr<Texture> WrapTexture(int wrapId) {
    return Resources::Load<Texture>("Poosteh/Poosteh" + std::to_string(wrapId));
}

// The paint and the wrap are separate settings of one material: the base colour carries the body
// colour, while the diffuse map and diffuse colour carry the wrap and its tint. A wrap id without
// a texture passes null to SetTexture.
void PaintBody(Material& body, Color bodyColor, int wrapId, Color wrapColor, std::shared_ptr<Cubemap> cube) {
    body.SetColor(kBaseColor, bodyColor);
    body.SetTexture(kDiffuseMap, WrapTexture(wrapId));
    body.SetColor(kDiffuseColor, wrapColor);
    body.SetCubemap(kReflectionMap, std::move(cube));
}

void PaintGlass(Material& glass, Color glassColor, std::shared_ptr<Cubemap> cube) {
    glass.SetColor(kBaseColor, glassColor);
    glass.SetCubemap(kReflectionMap, std::move(cube));
}

// Null entries are allowed, because a caller can pass a fixed set of materials, as the garage does
// with three, even when the model lacks some of them.
void PaintInterior(std::span<const MaterialPtr> interiors, Color interiorColor) {
    for (const auto& m : interiors)
        if (m) m->SetColor(kBaseColor, interiorColor);
}

// --- plates, stickers, emojis, cover, police lights, body kit -----------------------------

void ApplyPlates(std::span<CarPlate* const> plates, const std::string& text, bool nullPelak) {
    for (CarPlate* p : plates) {
        if (!p) continue;
        p->fullPelakText = text;
        p->nullPelak = nullPelak;
        // SetPelak takes no arguments, so both fields have to be set before this call.
        p->SetPelak();
    }
}

std::string StickerIdsFor(std::string_view stickerList, int areas) {
    auto entries = Split(stickerList, ',');
    std::string ids;
    // The loop runs over areas, not entries: "3,5" for four areas gives "3,5,0,0", and entries
    // beyond the last area are dropped. Entries are copied as text without parsing, so an empty
    // one stays empty.
    for (int i = 0; i < areas; ++i) {
        if (i > 0) ids += ",";
        ids += i < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(i)] : std::string("0");
    }
    return ids;
}

void ApplyStickers(StickerScript& holder, std::string_view stickerList) {
    holder.stickerIds.clear();
    holder.stickerIds = StickerIdsFor(stickerList, holder.areaCount());
    holder.LoadData();
}

void ShowEmojis(GameObject& emojiPos, std::string_view emojiList, std::vector<Ref<GameObject>>& slots) {
    // The slots are collected afresh, so the caller may pass the same vector again for another
    // model.
    slots.clear();
    for (size_t i = 0; i < emojiPos.childCount(); ++i) slots.emplace_back(emojiPos.child(i));
    auto entries = Split(emojiList, ',');
    for (size_t i = 0; i < slots.size(); ++i) {
        GameObject* slot = slots[i].get();
        if (!slot) continue;
        // ShowChild leaves siblings alone, so the slot is emptied first. With three slots, the
        // list "2,1" asks for variants 2, 1 and 0, each clamped to its own slot's children.
        HideChildren(*slot);
        ShowChild(*slot, i < entries.size() ? ParseEntry(entries[i]) : 0);
    }
}

void ShowEmojis(GameObject& emojiPos, std::string_view emojiList) {
    std::vector<Ref<GameObject>> slots;
    ShowEmojis(emojiPos, emojiList, slots);
}

void ShowSteeringCover(GameObject& modelRoot, int index) {
    if (GameObject* holder = SteeringCoverHolder(modelRoot)) ShowChild(*holder, index);
}

void ShowPoliceLight(GameObject& modelRoot, int index) {
    if (GameObject* bars = PoliceLights(modelRoot)) ShowChild(*bars, index);
}

void ShowBodyKit(GameObject& car, std::string_view customData) {
    auto* front = car.getInChildren<FBumper>(true);
    if (!front) return;
    auto parts = Split(customData, ':');
    // The numbers are positional and separated by colons: "2:0:1" asks for FBumper 2, RBumper 0
    // and Skirt 1, while Hood and Wing get 0 because their entries are missing.
    auto pick = [&](size_t i) { return i < parts.size() ? ParseEntry(parts[i]) : 0; };
    // The order here must match the order of the numbers in customData, since one index selects
    // both. A group the car lacks stays null, and its number is skipped without shifting the
    // others.
    GameObject* groups[5] = {&front->object(), nullptr, nullptr, nullptr, nullptr};
    if (auto* g = car.getInChildren<RBumper>(true)) groups[1] = &g->object();
    if (auto* g = car.getInChildren<Skirt>(true)) groups[2] = &g->object();
    if (auto* g = car.getInChildren<Hood>(true)) groups[3] = &g->object();
    if (auto* g = car.getInChildren<Wing>(true)) groups[4] = &g->object();
    for (size_t i = 0; i < 5; ++i)
        if (groups[i]) ShowChild(*groups[i], pick(i));
}

// --- stance -------------------------------------------------------------------------------

void ApplyStance(const WheelColliders& colliders, float frontHeight, float rearHeight, float frontCamber,
                 float rearCamber) {
    for (size_t i = 0; i < 4; ++i) {
        WheelCollider* c = colliders[i];
        if (!c) continue;
        // The array must list the two front wheels first. Only the local height and the camber
        // change; x and z are written back as they were read.
        bool front = i < 2;
        Vector3 p = c->transform().localPosition();
        c->transform().setLocalPosition({p.x, front ? frontHeight : rearHeight, p.z});
        c->camber = front ? frontCamber : rearCamber;
    }
}

// --- dashboard needle limits --------------------------------------------------------------

NeedleAngles NeedleAngles::From(float rpmEndAngle, float maxUpRpm, float speedEndAngle, float maxUpSpeed) {
    NeedleAngles a;
    a.min = rpmEndAngle;
    a.max = maxUpRpm;
    // The steps divide the range into four equal parts: from 200 to 240, mid is 220, step1 is 210
    // and step3 is 230. The averages work equally well when the upgraded angle is the smaller one.
    float mid = (a.min + a.max) / 2;
    a.step1 = (a.min + mid) / 2;
    a.step2 = mid;
    a.step3 = (mid + a.max) / 2;
    a.speedmin = speedEndAngle;
    a.speedmax = maxUpSpeed;
    float smid = (a.speedmin + a.speedmax) / 2;
    a.speedstep1 = (a.speedmin + smid) / 2;
    a.speedstep2 = smid;
    a.speedstep3 = (smid + a.speedmax) / 2;
    // This lies as far beyond the fully upgraded angle as that lies beyond the middle: for 200 and
    // 240 it is 2 x 240 - 220 = 260.
    a.speedRemap = 2 * a.speedmax - a.speedstep2;
    return a;
}

float NeedleAngles::RpmEndAngle(int rpmStep, float current) const {
    switch (rpmStep) {
        case 0:
            return min;
        case 1:
            return step1;
        case 2:
            return step2;
        case 3:
            return step3;
        case 4:
            return max;
        default:
            return current;
    }
}

float NeedleAngles::SpeedEndAngle(int speedStep, bool remap, float current) const {
    // The remap is tested before the step, so it wins even when the step is outside 0 to 4.
    if (remap) return speedRemap;
    switch (speedStep) {
        case 0:
            return speedmin;
        case 1:
            return speedstep1;
        case 2:
            return speedstep2;
        case 3:
            return speedstep3;
        case 4:
            return speedmax;
        default:
            return current;
    }
}

// --- driving limits, extras and engine ----------------------------------------------------

float ControllerMaxSpeed(float needleMaxSpeed, bool allWheelDrive) {
    // The boundary itself gets the raise: without all-wheel drive 199 stays 199, but 200 becomes
    // 230.
    if (needleMaxSpeed < 200 || allWheelDrive) return needleMaxSpeed;
    return needleMaxSpeed * 1.15f;
}

void ApplyDrivingLimits(CarController& car, float needleMaxSpeed, float needleMaxRpm) {
    // The wheel layout is read from the controller, so it must be set before this call. Only the
    // speed goes through the 15% rule; the RPM limit is copied unchanged.
    car.maxspeed = ControllerMaxSpeed(needleMaxSpeed, car.wheelTypeChoise == CarController::WheelType::AWD);
    car.maxEngineRPM = needleMaxRpm;
}

CarExtras CarExtras::Read(int carId) {
    CarExtras e;
    e.nitro = PlayerStore::GetBool(Keys::UseNitro(carId));
    e.backfire = PlayerStore::GetBool(Keys::UseBackFire(carId));
    e.smoker = PlayerStore::GetBool(Keys::UseSmoker(carId));
    e.turbo = PlayerStore::GetBool(Keys::UseTurbo(carId));
    return e;
}

void ApplyExtras(CarController& car, const CarExtras& extras) {
    car.useNOS = extras.nitro;
    car.useExhaustFlame = extras.backfire;
    car.useTurbo = extras.turbo;
    car.ABSThreshold = 0.5f;
    // The speed limit must already be this car's own. Its 15% raise carries into the torque: a
    // needle maximum of 200 gives 230 x 14 = 3220, against 2800 with all-wheel drive.
    car.engineTorque = car.maxspeed * 14;
}

}  // namespace kavrel::dressing
