#pragma once
// The art the car models are made of, drawn in code: body, glass, interior and part meshes
// from a car's size and style, rim and tyre meshes, wrap textures and the car-list logos.
// Only the car-model builder uses it.
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "platform/core/Math.hpp"

namespace kavrel {

class Mesh;
class Texture;

namespace carart {

// Where a car's parts sit, in the chassis frame (x right, y up, z forward), metres.
struct CarFrame {
    float ground = 0;  // y of the road under the wheels at the stock ride height
    float sill = 0;    // bottom of the body
    float belt = 0;    // top of the lower body, where the glass starts
    float roof = 0;    // top of the roof
    float halfLength = 0, halfWidth = 0;
    float cabinFront = 0, cabinRear = 0;  // z of the greenhouse's ends at the belt line
    float trackHalf = 0;                  // x of the wheel centres
    float tyreWidth = 0;
    float bootZ = 0;  // z where the spoiler sits (rear deck or cab roof)
    float bootY = 0;
    float noseY = 0, tailY = 0;         // top of the flat nose and tail faces
    float frontAxle = 0, rearAxle = 0;  // z of the axles in the body's frame
    float midZ = 0;                     // where the body's frame sits along the chassis
    float wheelY = 0;                   // y of the wheel centres at the stock ride height
    float archRadius = 0;               // the arch's lip round the wheel centre
    float wellRadius = 0, wellY = 0;    // the wheel well's roof, round a centre raised for the lowest stance
};
// `liftRange`: how far above the stock ride height the stance can lift the wheels into the body.
CarFrame FrameFor(const CarModelData& m, float wheelCentreY, float liftRange);

// Where a car's lamps sit (the right-hand one; the left mirrors it), in the body's frame.
struct LampPlace {
    bool front = true;
    LampLook look;
    Vector3 centre;
};
std::vector<LampPlace> LampPlaces(const CarModelData& m, const CarFrame& f);
// A lamp lens of its shape centred on the origin, for the car's front or rear, left or right.
std::shared_ptr<Mesh> LampMesh(const LampLook& look, bool front, bool left);
// Bumper lips, grille, lamp lenses, door lines and handles: one mesh on one palette texture.
std::shared_ptr<Mesh> TrimMesh(const CarModelData& m, const CarFrame& f);
std::shared_ptr<Texture> TrimPalette();

// Body_0: the lower body and the roof. Wrap uvs run along the car.
std::shared_ptr<Mesh> BodyMesh(const CarModelData& m, const CarFrame& f);
// ExtraBody_0: mirrors and the boot lid, the second body paint.
std::shared_ptr<Mesh> ExtraBodyMesh(const CarModelData& m, const CarFrame& f);
// The greenhouse between the belt line and the roof.
std::shared_ptr<Mesh> GlassMesh(const CarModelData& m, const CarFrame& f);
std::shared_ptr<Mesh> DashboardMesh(const CarModelData& m, const CarFrame& f);
std::shared_ptr<Mesh> SeatsMesh(const CarModelData& m, const CarFrame& f);
std::shared_ptr<Mesh> SteeringWheelMesh(float radius);
// Rim faces and tyres for a wheel of radius 1 along x; the models scale them.
std::shared_ptr<Mesh> RimMesh(const RimLook& look);
std::shared_ptr<Mesh> TyreMesh();
// A spoiler for a car of that width, with its struts.
std::shared_ptr<Mesh> SpoilerMesh(const SpoilerLook& look, float carWidth, bool stockLip);
// Body-kit variants: group 0 front bumper .. 4 wing, variant 0 the stock part.
std::shared_ptr<Mesh> BodyKitMesh(int group, int variant, const CarModelData& m, const CarFrame& f);
std::shared_ptr<Mesh> BoxMesh(Vector3 centre, Vector3 size);

// "Poosteh/Poosteh<n>": a white pattern on clear, tinted by the paint's wrap colour.
std::shared_ptr<Texture> WrapTexture(const WrapLook& look, int size = 256);
// "CarsLogo/<i>": the maker's badge letters on its colour, with a band of the car's paint.
std::shared_ptr<Texture> LogoTexture(const CarMaker& maker, Color carColor, int size = 128);

}  // namespace carart
}  // namespace kavrel
