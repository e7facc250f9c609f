#include "car/CarRig.hpp"

#include <cmath>
#include <string>

#include "car/CarAdditions.hpp"
#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

constexpr float kHeightRange = 2;   // metres either way
constexpr float kCamberRange = 30;  // degrees either way

// Shows variant `index` of a group (the stock one when it lies beyond) and hides the others.
void ShowOnly(const std::vector<Ref<GameObject>>& group, int index) {
    if (group.empty()) return;
    const size_t shown = static_cast<size_t>(ClampIndex(index, group.size()));
    for (size_t i = 0; i < group.size(); ++i)
        if (group[i]) group[i]->SetActive(i == shown);
}

// A damaged save must never flip a car into the sky: a number no car uses falls back, with a
// warning naming what it was.
float Sane(float v, float fallback, float range, const std::string& key) {
    if (std::isfinite(v) && std::fabs(v) <= range) return v;
    float used = std::isfinite(v) ? (v < 0 ? -range : range) : fallback;
    Log::Warning("Stored " + key + " is out of range (" + std::to_string(v) + "); using " +
                 std::to_string(used));
    return used;
}

void DressRims(CarRig& rig, const CarLook& look) {
    for (CarRig::Wheel& w : rig.wheels) {
        // A wheel without other rims keeps its stock one.
        if (w.rims.size() < 2) continue;
        const size_t shown = static_cast<size_t>(ClampIndex(look.RimSelected, w.rims.size()));
        for (size_t r = 0; r < w.rims.size(); ++r)
            if (w.rims[r]) w.rims[r]->SetActive(r == shown);
        if (shown < w.rimPaints.size() && w.rimPaints[shown])
            w.rimPaints[shown]->SetColor(dressing::kDiffuseColor, look.Rim_Color);
    }
}

void DressPaint(CarRig& rig, const CarLook& look, Color body) {
    auto wrap = dressing::WrapTexture(look.DecalSelected);
    for (Material* m : {rig.body.get(), rig.extraBody.get()}) {
        if (!m) continue;
        m->SetColor(dressing::kBaseColor, body);
        m->SetTexture(dressing::kDiffuseMap, wrap);
        m->SetColor(dressing::kDiffuseColor, look.PoostehColor);
        if (rig.reflection) m->SetCubemap(dressing::kReflectionMap, rig.reflection);
    }
    if (rig.glass) {
        rig.glass->SetColor(dressing::kBaseColor,
                            IsModelsOwn(look.GlassColor) ? rig.ownGlass : look.GlassColor);
        if (rig.reflection) rig.glass->SetCubemap(dressing::kReflectionMap, rig.reflection);
    }
    const Color interior = IsModelsOwn(look.InteriorColor) ? rig.ownInterior : look.InteriorColor;
    for (const MaterialPtr& m : rig.interior)
        if (m) m->SetColor(dressing::kBaseColor, interior);
}

void DressSpoiler(CarRig& rig, const CarLook& look, Color body) {
    if (rig.spoilers.empty()) return;
    const int k = ClampIndex(look.SpoilerSelected, rig.spoilers.size());
    ShowOnly(rig.spoilers, k);
    // No spoiler wears the body's paint.
    Color paint = k == 0 || IsModelsOwn(look.Spoiler_Color) ? body : look.Spoiler_Color;
    if (static_cast<size_t>(k) < rig.spoilerPaints.size() && rig.spoilerPaints[static_cast<size_t>(k)])
        rig.spoilerPaints[static_cast<size_t>(k)]->SetColor(dressing::kDiffuseColor, paint);
}

void DressInside(CarRig& rig, const CarLook& look) {
    auto emojis = dressing::Split(look.Emojies, ',');
    for (size_t i = 0; i < rig.emojiSlots.size(); ++i) {
        GameObject* slot = rig.emojiSlots[i].get();
        if (!slot) continue;
        dressing::HideChildren(*slot);
        dressing::ShowChild(*slot, i < emojis.size() ? dressing::ParseEntry(emojis[i]) : 0);
    }
    ShowOnly(rig.covers, look.CoverSteeringBought);
    ShowOnly(rig.policeBars, look.PoliceLightSelected);
    if (!rig.bodyKit[CarRig::FrontBumper].empty()) {
        auto parts = dressing::Split(look.CustomData, ':');
        for (size_t g = 0; g < rig.bodyKit.size(); ++g)
            ShowOnly(rig.bodyKit[g], g < parts.size() ? dressing::ParseEntry(parts[g]) : 0);
    }
}

void DressStance(CarRig& rig, const CarLook& look) {
    const int car = look.Car_Id;
    for (size_t w = 0; w < rig.wheels.size(); ++w) {
        WheelCollider* c = rig.wheels[w].collider.get();
        if (!c) continue;
        const bool front = w < 2;
        Vector3 p = c->transform().localPosition();
        float height = front ? look.FrontHeight : look.RearHeight;
        // 0 is a stance never set: the model's own.
        if (height != 0)
            p.y = Sane(height, p.y, kHeightRange, front ? Keys::FrontHeight(car) : Keys::RearHeight(car));
        c->transform().setLocalPosition(p);
        c->camber = Sane(front ? look.FrontCamber : look.RearCamber, 0, kCamberRange,
                         front ? Keys::FCamber(car) : Keys::RCamber(car));
    }
    if (rig.controller) rig.controller->AlignWheels();
}

}  // namespace

void Dress(CarRig& rig, const CarLook& look) {
    const Color body = IsModelsOwn(look.BodyColor) ? rig.ownBody : look.BodyColor;
    DressRims(rig, look);
    DressSpoiler(rig, look, body);
    DressPaint(rig, look, body);

    // Only the plate panel's form reaches the model; anything else shows no plate.
    const bool plateText = look.IranianPelak.empty() || CarPlate::IsPlateText(look.IranianPelak);
    if (!plateText && !rig.plates.empty())
        Log::Error("Car " + std::to_string(look.Car_Id) +
                   " has a stored plate that is not a plate text; showing none");
    for (const Ref<CarPlate>& p : rig.plates) {
        if (!p) continue;
        p->fullPelakText = plateText ? look.IranianPelak : std::string();
        p->nullPelak = look.WithoutPelak;
        p->SetPelak();
    }
    if (rig.stickers) dressing::ApplyStickers(*rig.stickers, look.Stickers);
    DressInside(rig, look);
    DressStance(rig, look);

    // The lights read their colours from the car.
    if (auto* add = rig.object().get<CarAdditions>()) {
        add->LightColor = look.FrontLightColor;
        add->FlusherColor = look.FlusherLightColor;
    }
    if (auto* garage = rig.object().get<CarGarage>()) {
        garage->frontLightColor = look.FrontLightColor;
        garage->flusherLightColor = look.FlusherLightColor;
    }
}

CarLook ModelLook(const CarRig& rig) {
    CarLook look;
    look.Car_Id = 0;
    look.BodyColor = look.GlassColor = look.InteriorColor = Color::clear();
    look.FrontLightColor = look.FlusherLightColor = Color::white();
    look.Rim_Color = Color::white();
    look.Spoiler_Color = Color::clear();
    look.PoostehColor = Color::black();
    for (size_t w = 0; w < rig.wheels.size(); ++w)
        if (WheelCollider* c = rig.wheels[w].collider.get())
            (w < 2 ? look.FrontCamber : look.RearCamber) = c->camber;
    for (const Ref<CarPlate>& p : rig.plates)
        if (p) {
            look.IranianPelak = p->fullPelakText;
            look.WithoutPelak = p->nullPelak;
            break;
        }
    return look;
}

}  // namespace kavrel
