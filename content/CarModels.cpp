// The garage car models. Every model is fully equipped: all rims, spoilers, covers, ornaments,
// police bars and body-kit parts are in it, hidden, and the dressers show the car's own.
//
//   <garageCarName>(Clone)        CarController, CarGarage, CarRig, Rigidbody
//     Chassis
//       Model                     the model root
//         Body / Body_0, ExtraBody / ExtraBody_0
//         Window / Exterior / Glass
//         DashboardHigh / DashboardHigh_0, ExtraDashboard, SteeringWheel (+ SteeringCover),
//                         EmojiPos, CoverPos, InteriorColorPos, InteriorCanvas
//         SpoilerPos / Spoiler0..9
//         Extra / PoliceLights / Bar0..3
//         BodyKit / FBumper, RBumper, Skirt, Hood, Wing (Variant0..3)
//         FrontPlate, RearPlate   CarPlate
//         Stickers                StickerScript, one area per sticker slot; StickerCanvas
//     WheelColliders / FrontLeft.. (WheelCollider) / <wheel model>: StockRim, Rims / Rim1..27
//     Point                       the city map marker, hidden
//     Canvas / HotSpots / Spoiler, Color, ...   world-space hot spots
#include "content/CarModels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "car/CarGarage.hpp"
#include "car/CarModelParts.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "car/StickerScript.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/CarArt.hpp"
#include "content/PlateArt.hpp"
#include "content/Widgets.hpp"
#include "garage/CarGarageCanvas.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {

using carmodel::kBodyKitVariants;
using carmodel::kCoverCount;
using carmodel::kEmojiSlots;
using carmodel::kEmojiVariants;
using carmodel::kPoliceBarCount;
// The wheel model hangs this far under its collider, and the chassis height and the frame count it
// in as well. They all have to use the same value, or the tyres no longer stand on the road.
constexpr float kSuspension = 0.1f;  // wheel travel below the collider

const char* const kPaintShader = "Beffio/Car Paint Opaque";
const char* const kGlassShader = "Beffio/Car Paint Transparent";
const char* const kPlainShader = "Standard";

// Art shared by every copy of every model: meshes never change once built.
struct SharedArt {
    std::vector<std::shared_ptr<Mesh>> rims;  // unit size, one per rim of the catalogue
    std::shared_ptr<Mesh> tyre;
    std::shared_ptr<Mesh> cover, emojiBall, emojiCube, plateBase, glyph, stickerQuad, marker, hotSpot;
    std::array<std::shared_ptr<Mesh>, kPoliceBarCount> bars;
    MaterialPtr tyreMat, plateMat, glyphMat, markerMat;
    std::array<MaterialPtr, kCoverCount> coverMats;
    std::array<MaterialPtr, kEmojiVariants> emojiMats;
    MaterialPtr policeRed, policeBlue;
    MaterialPtr trimMat;                  // every car's trim draws from one palette
    std::shared_ptr<Cubemap> reflection;  // until the scene's own cube map is given
};

// What one car's models share: its meshes, its frame and its catalogue entry.
struct CarArt {
    CarModelData shape;
    std::vector<SpoilerLook> spoilerLooks;
    carart::CarFrame frame;
    float chassisY = 0;
    std::shared_ptr<Mesh> body, extraBody, glass, trim, dash, seats, steering;
    std::vector<std::shared_ptr<Mesh>> spoilers;
    // Indexed by group, then variant, in the numbering of BodyKitMesh.
    std::array<std::array<std::shared_ptr<Mesh>, kBodyKitVariants>, 5> kits;
    // Keeps the shared art alive as long as the art of a car that uses it.
    std::shared_ptr<const SharedArt> shared;
};

// Makes a new material on each call, so an object with a call of its own can be recoloured alone.
// To put one paint on several objects, make it once and pass the pointer round, as BuildWheels
// does with the rims.
MaterialPtr Paint(const char* shader, std::string name, Color base) {
    auto m = std::make_shared<Material>(shader, std::move(name));
    m->SetColor("_BaseColor", base);
    return m;
}

// Each call gives a separate paint over the same shared reflection map. The wrap texture is looked
// up by name, so the wraps have to be registered before a model is built, an order
// RegisterCarModels keeps.
MaterialPtr BodyPaint(std::string name, Color base, const SharedArt& s) {
    auto m = Paint(kPaintShader, std::move(name), base);
    m->SetCubemap("_ReflectionMap", s.reflection);
    m->SetColor("_DiffuseColor", Color::black());
    m->SetTexture("_DiffuseMap", Resources::Load<Texture>("Poosteh/Poosteh0"));
    m->SetColor("_ReflectionColor", Color::white());
    m->SetFloat("_ReflectionStrength", 0.5f);
    return m;
}

// The renderer takes a pointer to the mesh, so all copies of a car draw the same one, and it gets
// exactly one material.
MeshRenderer& Draw(GameObject& obj, std::shared_ptr<Mesh> mesh, MaterialPtr mat) {
    auto& r = obj.add<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.sharedMaterials = {std::move(mat)};
    return r;
}

// Adds a child placed relative to its parent. The angles are in degrees and are set only when they
// are not zero.
GameObject& At(GameObject& parent, std::string name, Vector3 pos, Vector3 euler = {}) {
    GameObject& o = parent.add(std::move(name));
    o.transform().setLocalPosition(pos);
    if (euler != Vector3{}) o.transform().setLocalEulerAngles(euler);
    return o;
}

std::shared_ptr<const SharedArt> BuildSharedArt(const CatalogueData& cat) {
    auto a = std::make_shared<SharedArt>();
    for (const auto& look : cat.rimLooks) a->rims.push_back(carart::RimMesh(look));
    a->tyre = carart::TyreMesh();
    a->cover = carart::SteeringWheelMesh(0.2f);
    a->emojiBall = Mesh::Sphere(0.035f, 10, 6);
    a->emojiCube = carart::BoxMesh({}, {0.06f, 0.06f, 0.06f});
    a->plateBase = carart::BoxMesh({}, {0.52f, 0.12f, 0.01f});
    a->glyph = Mesh::Quad(0.05f, 0.08f);
    a->stickerQuad = Mesh::Quad(0.45f, 0.45f);
    a->marker = Mesh::Quad(1.5f, 1.5f);
    a->hotSpot = Mesh::Sphere(0.06f, 8, 4);
    a->bars[0] = nullptr;
    a->bars[1] = carart::BoxMesh({}, {1.1f, 0.09f, 0.22f});
    a->bars[2] = carart::BoxMesh({}, {0.5f, 0.08f, 0.16f});
    a->bars[3] = carart::BoxMesh({}, {0.2f, 0.12f, 0.2f});
    a->tyreMat = Paint(kPlainShader, "Tyre", Color(0.06f, 0.06f, 0.06f, 1));
    a->plateMat = Paint(kPlainShader, "Plate", Color::white());
    a->glyphMat = Paint(kPlainShader, "PlateGlyph", Color::black());
    a->markerMat = Paint(kPlainShader, "MapMarker", Color::white());
    const Color coverColors[kCoverCount] = {Color::black(),
                                            Color(0.55f, 0.05f, 0.05f, 1),
                                            Color(0.1f, 0.1f, 0.1f, 1),
                                            Color(0.4f, 0.26f, 0.13f, 1),
                                            Color(0.9f, 0.9f, 0.9f, 1),
                                            Color(0.05f, 0.2f, 0.55f, 1)};
    for (int i = 0; i < kCoverCount; ++i)
        a->coverMats[i] = Paint(kPlainShader, "Cover" + std::to_string(i), coverColors[i]);
    for (int i = 0; i < kEmojiVariants; ++i)
        a->emojiMats[i] = Paint(kPlainShader, "Emoji" + std::to_string(i),
                                Color::HSVToRGB(static_cast<float>(i) / kEmojiVariants, 0.8f, 1));
    a->reflection = Cubemap::Solid(4, {128, 128, 132, 255});
    a->policeRed = Paint(kPlainShader, "PoliceRed", Color(1, 0.05f, 0.05f, 1));
    a->policeBlue = Paint(kPlainShader, "PoliceBlue", Color(0.05f, 0.2f, 1, 1));
    a->trimMat = Paint(kPlainShader, "Trim", Color::white());
    a->trimMat->SetTexture("_MainTex", carart::TrimPalette());
    return a;
}

std::shared_ptr<const CarArt> BuildCarArt(const CatalogueData& cat, int index,
                                          std::shared_ptr<const SharedArt> shared) {
    auto a = std::make_shared<CarArt>();
    a->shape = cat.Models[index];
    a->spoilerLooks = cat.spoilerLooks;
    a->shared = std::move(shared);
    const CarModelData& m = a->shape;
    float dh = cat.Cars[index].defaultHeight;
    // The chassis sits so that at the stock ride height the tyres touch y = 0.
    a->chassisY = m.wheelRadius + kSuspension - dh;
    // The stance can lift the wheels into the body by up to the highest ride height.
    a->frame = carart::FrameFor(m, dh - kSuspension, cat.Cars[index].maxHeight - dh);
    a->body = carart::BodyMesh(m, a->frame);
    a->extraBody = carart::ExtraBodyMesh(m, a->frame);
    a->glass = carart::GlassMesh(m, a->frame);
    a->trim = carart::TrimMesh(m, a->frame);
    a->dash = carart::DashboardMesh(m, a->frame);
    a->seats = carart::SeatsMesh(m, a->frame);
    a->steering = carart::SteeringWheelMesh(0.18f);
    for (size_t i = 0; i < a->spoilerLooks.size(); ++i)
        a->spoilers.push_back(carart::SpoilerMesh(a->spoilerLooks[i], m.width, i == 0));
    for (int g = 0; g < 5; ++g)
        for (int v = 0; v < kBodyKitVariants; ++v) a->kits[g][v] = carart::BodyKitMesh(g, v, m, a->frame);
    return a;
}

// A rim object: "Wheel" (turned for the car's side, scaled to the wheel), holding the tyre and
// "Rim"/"RimPaint", the path the dressers follow to the rim paint.
GameObject& AddRimObject(GameObject& parent, std::string name, const CarArt& art, int rim, bool left,
                         const MaterialPtr& rimMat) {
    const SharedArt& s = *art.shared;
    GameObject& obj = parent.add(std::move(name));
    // The rim mesh faces +x, which points out of the car on the right side. Half a turn makes a
    // left wheel face outward too.
    GameObject& wheel = At(obj, "Wheel", {}, left ? Vector3{0, 180, 0} : Vector3{});
    float R = art.shape.wheelRadius;
    wheel.transform().setLocalScale({R, R, R});
    GameObject& tyre = wheel.add("Tyre");
    // The parent already scales everything by R, so the width is divided by R to come out in
    // metres: 0.235 / 0.3 is 0.783, and times 0.3 it is 0.235 again.
    tyre.transform().setLocalScale({art.frame.tyreWidth / R, 1, 1});
    Draw(tyre, s.tyre, s.tyreMat);
    GameObject& rimGroup = wheel.add("Rim");
    // rim must be a valid index into the catalogue's rim looks. The material is passed on as it
    // is, so the caller decides which wheels share a paint.
    Draw(rimGroup.add("RimPaint"), s.rims[rim], rimMat);
    return obj;
}

void BuildBody(GameObject& model, const CarArt& art, CarRig& rig) {
    const CarModelData& m = art.shape;
    GameObject& body = model.add("Body");
    rig.body = BodyPaint("Body", m.bodyColor, *art.shared);
    Draw(body.add("Body_0"), art.body, rig.body);
    GameObject& extra = body.add("ExtraBody");
    rig.extraBody = BodyPaint("Body2", m.bodyColor, *art.shared);
    Draw(extra.add("ExtraBody_0"), art.extraBody, rig.extraBody);

    GameObject& exterior = model.add("Window").add("Exterior");
    rig.glass = Paint(kGlassShader, "Glass", m.glassColor);
    rig.glass->SetFloat("_ReflectionStrength", 0.6f);
    rig.glass->SetCubemap("_ReflectionMap", art.shared->reflection);
    Draw(exterior.add("Glass"), art.glass, rig.glass);
    Draw(model.add("Trim"), art.trim, art.shared->trimMat);
    rig.ownBody = m.bodyColor;
    rig.ownGlass = m.glassColor;
}

void BuildInterior(GameObject& model, const CarArt& art, CarRig& rig) {
    const SharedArt& s = *art.shared;
    const carart::CarFrame& f = art.frame;
    const CarModelData& m = art.shape;
    GameObject& dash = model.add("DashboardHigh");
    rig.dashboard = dash;
    rig.ownInterior = m.interiorColor;
    rig.interior[0] = Paint(kPlainShader, "Interior", m.interiorColor);
    Draw(dash.add("DashboardHigh_0"), art.dash, rig.interior[0]);
    GameObject& extra = dash.add("ExtraDashboard");
    rig.interior[1] = Paint(kPlainShader, "Interior2", m.interiorColor);
    Draw(extra.add("ExtraDashboard_0"), art.seats, rig.interior[1]);

    // Left-hand drive, as the cars on Iranian roads.
    Vector3 wheelPos{-f.halfWidth * 0.45f, f.belt + 0.02f, f.cabinFront - 0.5f};
    GameObject& steering = At(dash, "SteeringWheel", wheelPos, {-20, 0, 0});
    rig.interior[2] = Paint(kPlainShader, "Interior3", m.interiorColor);
    Draw(steering.add("SteeringWheel_0"), art.steering, rig.interior[2]);
    if (m.steeringCover) {
        GameObject& covers = steering.add("Covers");
        covers.add<SteeringCover>();
        rig.covers.emplace_back(covers.add("Cover0"));
        for (int i = 1; i < kCoverCount; ++i) {
            GameObject& c = covers.add("Cover" + std::to_string(i));
            Draw(c, s.cover, s.coverMats[i]);
            c.SetActive(false);
            rig.covers.emplace_back(c);
        }
    }

    // As many emoji positions as the car's data gives, spread across the dashboard.
    GameObject& emojis = dash.add("EmojiPos");
    const int slots = std::min(m.emojiSlots, kEmojiSlots);
    for (int slot = 0; slot < slots; ++slot) {
        float x = (slot - (slots - 1) * 0.5f) * f.halfWidth * 0.3f;
        GameObject& sl = At(emojis, "Slot" + std::to_string(slot), {x, f.belt + 0.09f, f.cabinFront - 0.16f});
        rig.emojiSlots.emplace_back(sl);
        sl.add("Emoji0");
        for (int v = 1; v < kEmojiVariants; ++v) {
            GameObject& e = sl.add("Emoji" + std::to_string(v));
            Draw(e, v % 2 ? s.emojiBall : s.emojiCube, s.emojiMats[v]);
            e.SetActive(false);
        }
    }
    if (m.steeringCover) At(dash, "CoverPos", wheelPos + Vector3{0, 0.05f, -0.1f});
    // Kept but switched off where the car offers no interior colour: the view asks for an active one.
    At(dash, "InteriorColorPos", {0, f.belt - 0.1f, f.cabinFront - 0.6f}).SetActive(m.interiorColorArrow);
    GameObject& canvas = At(dash, "InteriorCanvas", {0, f.belt + 0.2f, f.cabinFront - 0.6f});
    canvas.add<RectTransform>();
    auto& c = canvas.add<Canvas>();
    c.renderMode = Canvas::RenderMode::WorldSpace;
}

void BuildSpoilers(GameObject& model, const CarArt& art, CarRig& rig) {
    const carart::CarFrame& f = art.frame;
    GameObject& pos = At(model, "SpoilerPos", {0, f.bootY, f.bootZ});
    for (size_t i = 0; i < art.spoilers.size(); ++i) {
        GameObject& sp = pos.add("Spoiler" + std::to_string(i));
        auto mat = Paint(kPaintShader, "Spoiler" + std::to_string(i), art.shape.bodyColor);
        mat->SetColor("_DiffuseColor", Color::white());
        Draw(sp.add("Spoiler" + std::to_string(i) + "_0"), art.spoilers[i], mat);
        sp.SetActive(i == 0);
        rig.spoilers.emplace_back(sp);
        rig.spoilerPaints.push_back(mat);
    }
}

void BuildPoliceLights(GameObject& model, const CarArt& art, CarRig& rig) {
    const SharedArt& s = *art.shared;
    const carart::CarFrame& f = art.frame;
    GameObject& bars = model.add("Extra").add("PoliceLights");
    rig.policeBars.emplace_back(bars.add("Bar0"));
    const Vector3 places[kPoliceBarCount] = {{},
                                             {0, f.roof + 0.05f, f.cabinFront * 0.4f},
                                             {0, f.roof + 0.04f, f.cabinFront * 0.5f},
                                             {-f.halfWidth * 0.4f, f.roof + 0.06f, f.cabinFront * 0.2f}};
    for (int i = 1; i < kPoliceBarCount; ++i) {
        GameObject& bar = At(bars, "Bar" + std::to_string(i), places[i]);
        GameObject& red = At(bar, "Red", {i == 3 ? 0 : -0.2f, 0, 0});
        Draw(red, s.bars[i], s.policeRed);
        if (i != 3) Draw(At(bar, "Blue", {0.2f, 0, 0}), s.bars[i], s.policeBlue);
        bar.SetActive(false);
        rig.policeBars.emplace_back(bar);
    }
}

void BuildBodyKit(GameObject& model, const CarArt& art, CarRig& rig) {
    if (!art.shape.bodyKit) return;
    GameObject& kit = model.add("BodyKit");
    const char* names[5] = {"FBumper", "RBumper", "Skirt", "Hood", "Wing"};
    for (int g = 0; g < 5; ++g) {
        GameObject& group = kit.add(names[g]);
        switch (g) {
            case 0:
                group.add<FBumper>();
                break;
            case 1:
                group.add<RBumper>();
                break;
            case 2:
                group.add<Skirt>();
                break;
            case 3:
                group.add<Hood>();
                break;
            default:
                group.add<Wing>();
                break;
        }
        for (int v = 0; v < kBodyKitVariants; ++v) {
            GameObject& part = group.add("Variant" + std::to_string(v));
            // Its own paint, kept a copy of the body's by RCMaterials.
            Draw(part, art.kits[g][v],
                 BodyPaint(std::string(names[g]) + std::to_string(v), art.shape.bodyColor, *art.shared));
            part.add<RCMaterials>();
            part.SetActive(v == 0);
            rig.bodyKit[static_cast<size_t>(g)].emplace_back(part);
        }
    }
}

void BuildPlates(GameObject& model, const CarArt& art, CarRig& rig) {
    const SharedArt& s = *art.shared;
    const carart::CarFrame& f = art.frame;
    struct Place {
        const char* name;
        Vector3 pos;
        float yaw;
    };
    for (const Place& p : {Place{"FrontPlate", {0, f.sill + 0.22f, f.halfLength + 0.02f}, 180.f},
                           Place{"RearPlate", {0, f.sill + 0.32f, -f.halfLength - 0.02f}, 0.f}}) {
        GameObject& plate = At(model, p.name, p.pos, {0, p.yaw, 0});
        auto& cp = plate.add<CarPlate>();
        rig.plates.emplace_back(cp);
        const PlateGlyphs& glyphs = PlateGlyphSprites();
        cp.numbersSprites = glyphs.numbers;
        cp.alphasSprites = glyphs.letters;
        Draw(plate.add("Base"), s.plateBase, s.plateMat);
        for (int g = 0; g < 8; ++g) {
            GameObject& glyph = At(plate, "Glyph" + std::to_string(g), {(g - 3.5f) * 0.055f, 0, -0.006f});
            auto& sr = glyph.add<SpriteRenderer>();
            sr.color = Color::black();
            cp.pelakSprites[g] = sr;
        }
    }
}

void BuildStickers(GameObject& model, const CarArt& art, CarRig& rig) {
    const SharedArt& s = *art.shared;
    const carart::CarFrame& f = art.frame;
    GameObject& holder = model.add("Stickers");
    rig.stickers = holder.add<StickerScript>();
    int n = art.shape.stickerAreas;
    float y = (f.sill + f.belt) * 0.5f;
    for (int i = 0; i < n; ++i) {
        // Areas run from the nose to the tail on both sides at once.
        float z =
            f.halfLength * 0.8f - (f.halfLength * 1.6f) * (n == 1 ? 0.5f : static_cast<float>(i) / (n - 1));
        GameObject& area = At(holder, "Area" + std::to_string(i), {0, y, z});
        for (int side = 0; side < 2; ++side) {
            float sx = side == 0 ? -1.f : 1.f;
            GameObject& q =
                At(area, side == 0 ? "Left" : "Right", {sx * (f.halfWidth + 0.005f), 0, 0}, {0, sx * -90, 0});
            auto mat = std::make_shared<Material>(kGlassShader, "Sticker");
            mat->SetColor("_BaseColor", Color::white());
            Draw(q, s.stickerQuad, mat);
        }
    }
    At(model, "StickerCanvas", {0, f.roof + 0.2f, 0}).add<RectTransform>();
}

void BuildWheels(GameObject& root, CarController& controller, CarGarage& garage, CarRig& rig,
                 const CarArt& art, const CatalogueData& cat, int index) {
    const carart::CarFrame& f = art.frame;
    const CarModelData& m = art.shape;
    float dh = cat.Cars[index].defaultHeight;
    GameObject& group = At(root, carmodel::kWheelColliders, {0, art.chassisY, 0});
    // One paint per rim, shared by the four wheels: painting a rim paints all four.
    std::vector<MaterialPtr> rimMats;
    for (size_t r = 0; r < cat.rimLooks.size(); ++r) {
        auto mat = Paint(kPaintShader, "Rim" + std::to_string(r), Color(0.75f, 0.75f, 0.78f, 1));
        mat->SetColor("_DiffuseColor", Color::white());
        rimMats.push_back(mat);
    }
    for (int w = 0; w < 4; ++w) {
        bool left = w == 0 || w == 2, front = w < 2;
        Vector3 pos{left ? -f.trackHalf : f.trackHalf, dh, front ? m.wheelbase * 0.5f : -m.wheelbase * 0.5f};
        GameObject& colObj = At(group, carmodel::kWheelNames[w], pos);
        auto& col = colObj.add<WheelCollider>();
        col.radius = m.wheelRadius;
        col.suspensionDistance = kSuspension;
        col.mass = 20 + m.wheelRadius * 20;

        GameObject& wheel = At(colObj, std::string(carmodel::kWheelNames[w]) + "Wheel", {0, -kSuspension, 0});
        CarRig::Wheel& rw = rig.wheels[static_cast<size_t>(w)];
        rw.model = wheel;
        rw.collider = col;
        rw.rims.emplace_back(AddRimObject(wheel, "StockRim", art, 0, left, rimMats[0]));
        GameObject& rims = wheel.add("Rims");
        for (size_t r = 1; r < rimMats.size(); ++r) {
            GameObject& rim =
                AddRimObject(rims, "Rim" + std::to_string(r), art, static_cast<int>(r), left, rimMats[r]);
            rim.SetActive(false);
            rw.rims.emplace_back(rim);
        }
        rw.rimPaints = rimMats;

        controller.wheelColliders[w] = col;
        controller.wheelModels[w] = wheel;
        garage.WheelsColliders[w] = col;
        garage.WheelsModels[w] = wheel;
    }
}

void BuildHotSpots(GameObject& root, const CarArt& art) {
    const SharedArt& s = *art.shared;
    const carart::CarFrame& f = art.frame;
    const CarModelData& m = art.shape;
    // Each hot spot is a small canvas of its own at its marker, turned to the orbit camera, so
    // the square a finger taps is drawn over the marker from every side.
    GameObject& canvasObj = At(root, "Canvas", {0, art.chassisY, f.midZ});
    GameObject& spots = canvasObj.add("HotSpots");
    struct Spot {
        const char* name;
        Vector3 pos;
    };
    // In the body's frame, where the wheels sit off its middle.
    float side = f.halfWidth + 0.15f, wz = m.wheelbase * 0.5f - f.midZ, rz = -m.wheelbase * 0.5f - f.midZ;
    std::vector<Spot> list = {
        // Over the boot, high enough to stand clear above the roof's markers seen from the front.
        {"Spoiler", {0, std::max(f.bootY + 0.3f, f.roof + 0.85f), f.bootZ}},
        // Spots on one side sit at different heights, so none hides another from the front or back.
        {"Color", {side, f.belt - 0.05f, 0}},
        // The two roof markers stand apart across the roof and in height, so neither covers
        // the other from any angle the orbit allows.
        {"Interior", {f.halfWidth * 0.3f, f.roof + 0.2f, (f.cabinFront + f.cabinRear) * 0.5f}},
        {"Glass", {side - 0.1f, (f.belt + f.roof) * 0.5f, (f.cabinFront + f.cabinRear) * 0.5f}},
        {"Decal", {side, f.sill + 0.08f, -f.halfLength * 0.4f}},
        {"Rim", {side + 0.1f, f.ground + m.wheelRadius, wz}},
        {"Spring", {side + 0.45f, f.ground + m.wheelRadius, rz}},
        // Over the front plate: the plate panel's shot looks at it from ahead and to one side.
        {"Pelak", {0, f.sill + 0.4f, f.halfLength + 0.2f}},
        {"FrontLight", {f.halfWidth * 0.6f, f.belt - 0.1f, f.halfLength + 0.2f}},
        {"Sticker", {-side, (f.sill + f.belt) * 0.5f, f.halfLength * 0.3f}},
        {"PoliceLights", {-f.halfWidth * 0.3f, f.roof + 0.55f, (f.cabinFront + f.cabinRear) * 0.5f}},
    };
    if (m.bodyKit) {
        list.push_back({"FBumper", {0, f.sill + 0.1f, f.halfLength + 0.25f}});
        list.push_back({"RBumper", {0, f.sill + 0.1f, -f.halfLength - 0.25f}});
        list.push_back({"Skirt", {-side, f.sill, 0}});
        list.push_back({"Hood", {0, f.belt + 0.1f, (f.halfLength + f.cabinFront) * 0.5f}});
        list.push_back({"Wings", {-side, f.ground + m.wheelRadius * 2, wz}});
    }
    // The points the overview's screen arrows follow, each facing out of the car.
    GameObject& arrows = At(root, "CustomizeArrowPos", {0, art.chassisY, f.midZ});
    arrows.setTag("CustomizeArrowPos");
    const std::pair<const char*, const char*> arrowSpots[] = {
        {"Rim", "Rim"},      {"Spoiler", "Spoiler"},  {"Decal", "Decal"},
        {"Color", "Color"},  {"Plate", "Pelak"},      {"Suspention", "Spring"},
        {"Window", "Glass"}, {"Intrior", "Interior"}, {"Lining", "FrontLight"}};
    for (auto [arrow, spot] : arrowSpots)
        for (const Spot& sp : list)
            if (std::string_view(sp.name) == spot) {
                Vector3 out{sp.pos.x, 0, sp.pos.z};
                float yaw = out.magnitude() > 1e-3f ? std::atan2(out.x, out.z) * 180.0f / 3.14159265f : 0.0f;
                At(arrows, arrow, sp.pos, {0, yaw, 0});
            }

    for (const Spot& sp : list) {
        GameObject& o = At(spots, sp.name, sp.pos);
        o.add<RectTransform>().sizeDelta = {0.25f, 0.25f};
        o.add<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        o.add<CarGarageCanvas>();
        // A round badge in the interface's accent behind the marker, not a bare square.
        static const std::shared_ptr<Sprite> badge = widgets::Disc("HotSpot", {255, 255, 255, 255}, false);
        auto& img = o.add<Image>();
        img.sprite = badge;
        img.color = Color(widgets::kAccent.r, widgets::kAccent.g, widgets::kAccent.b, 0.9f);
        auto& btn = o.add<Button>();
        btn.targetGraphic = img;
        Draw(At(o, "Marker", {}), s.hotSpot, s.markerMat);
    }
    // Shown only while the customisation screen has the car; the hub and the shop show none.
    canvasObj.SetActive(false);
}

void BuildModel(GameObject& root, const CarArt& art, const CatalogueData& cat, int index) {
    const SharedArt& s = *art.shared;
    const CarModelData& m = art.shape;
    const CarManager& entry = cat.Cars[index];

    auto& controller = root.add<CarController>();
    auto& garage = root.add<CarGarage>();
    auto& rig = root.add<CarRig>();
    rig.controller = controller;
    garage.Car_Id = m.carId;
    garage.Spoilers.resize(art.spoilers.size());
    auto& body = root.add<Rigidbody>();
    body.mass = 400 * m.length * m.width * (m.style == BodyStyle::Suv ? 1.2f : 1.0f) / 1.7f;
    body.isKinematic = true;  // the garage floor holds it; the city models carry the physics

    controller.wheelTypeChoise = m.drive == DriveLayout::AWD   ? CarController::WheelType::AWD
                                 : m.drive == DriveLayout::FWD ? CarController::WheelType::FWD
                                                               : CarController::WheelType::RWD;
    controller.maxspeed = static_cast<float>(entry.DefaultSpeed);
    controller.maxEngineRPM = static_cast<float>(entry.DefaultRPM);
    controller.engineTorque = controller.maxspeed * 14;
    controller.brakeTorque = 1500 + (entry.MaxSpeed - 150) * 20.0f;

    GameObject& chassis = At(root, carmodel::kChassis, {0, art.chassisY, 0});
    auto& box = chassis.add<BoxCollider>();
    box.center = {0, (art.frame.sill + art.frame.roof) * 0.5f, art.frame.midZ};
    box.size = {m.width, art.frame.roof - art.frame.sill, m.length};
    controller.chassis = chassis;

    GameObject& model = chassis.add(carmodel::kModel);
    model.transform().setLocalPosition({0, 0, art.frame.midZ});
    rig.modelRoot = model;
    BuildBody(model, art, rig);
    BuildInterior(model, art, rig);
    BuildSpoilers(model, art, rig);
    BuildPoliceLights(model, art, rig);
    BuildBodyKit(model, art, rig);
    BuildPlates(model, art, rig);
    BuildStickers(model, art, rig);

    BuildWheels(root, controller, garage, rig, art, cat, index);

    GameObject& point = At(root, "Point", {0, 6, 0}, {90, 0, 0});
    Draw(point, s.marker, s.markerMat);
    point.SetActive(false);
    rig.point = point;

    BuildHotSpots(root, art);
    garage.CustomizeCanvas = root.findChild("Canvas");
}

}  // namespace

std::vector<CarLampPlace> CarLampPlaces(const CatalogueData& catalogue, int index) {
    std::vector<CarLampPlace> out;
    if (index < 0 || index >= static_cast<int>(catalogue.Cars.size())) return out;
    const CarModelData& m = catalogue.Models[static_cast<size_t>(index)];
    float dh = catalogue.Cars[static_cast<size_t>(index)].defaultHeight;
    carart::CarFrame f =
        carart::FrameFor(m, dh - kSuspension, catalogue.Cars[static_cast<size_t>(index)].maxHeight - dh);
    for (const carart::LampPlace& l : carart::LampPlaces(m, f))
        out.push_back({l.front, l.centre, l.look.width, l.look.height,
                       carart::LampMesh(l.look, l.front, false), carart::LampMesh(l.look, l.front, true)});
    return out;
}

// Builds one car straight away, without a prefab. The shared art is made anew on each call, so two
// cars built this way share no meshes. The renderers hold their own pointers, which keep the
// meshes alive once the temporary art is gone. An index out of range is logged and leaves root as
// it was.
void BuildGarageCarModel(GameObject& root, const CatalogueData& catalogue, int index) {
    if (index < 0 || index >= static_cast<int>(catalogue.Cars.size())) {
        Log::Error("No car model for catalogue index " + std::to_string(index));
        return;
    }
    BuildModel(root, *BuildCarArt(catalogue, index, BuildSharedArt(catalogue)), catalogue, index);
}

void RegisterCarModels() {
    const CatalogueData& loaded = Catalogue::Get();
    // After a failed load nothing is registered, neither textures nor prefabs.
    if (!loaded.ok) {
        Log::Error("Car models were not registered: the garage catalogue did not load");
        return;
    }
    // The prefabs keep their own copy, so a later reload of the data files cannot pull the
    // ground from under models already registered.
    auto cat = std::make_shared<const CatalogueData>(loaded);

    // The number in the name is the wrap's place in the catalogue. The wraps go in before the car
    // prefabs because BodyPaint loads Poosteh0 by name.
    for (size_t i = 0; i < cat->wrapLooks.size(); ++i) {
        auto tex = carart::WrapTexture(cat->wrapLooks[i]);
        Resources::Register("Poosteh/Poosteh" + std::to_string(i), tex);
    }
    for (size_t i = 0; i < cat->Cars.size(); ++i) {
        const CarModelData& m = cat->Models[i];
        // A car whose maker is not found still gets a logo, drawn from a default CarMaker, so
        // every car index has an entry.
        const CarMaker* maker = cat->makerOf(m);
        auto tex = carart::LogoTexture(maker ? *maker : CarMaker{}, m.bodyColor);
        Resources::Register("CarsLogo/" + std::to_string(i),
                            Sprite::FromTexture(tex, "CarsLogo" + std::to_string(i)));
    }

    RegisterPlateAndStickerArt();

    // One set for all the cars, and each CarArt keeps a pointer to it.
    auto shared = BuildSharedArt(*cat);
    for (size_t i = 0; i < cat->Cars.size(); ++i) {
        int index = static_cast<int>(i);
        // The meshes of each car are built once, here. The prefab function captures the art and
        // the catalogue as shared pointers by value, so both outlive this function and every
        // instance draws the same meshes.
        auto art = BuildCarArt(*cat, index, shared);
        Resources::RegisterPrefab(
            "GarageCars/" + cat->Cars[i].garageCarName,
            [art, cat, index](GameObject& root) { BuildModel(root, *art, *cat, index); });
    }
}

}  // namespace kavrel
