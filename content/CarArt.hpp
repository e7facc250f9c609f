#pragma once
// The art the car models are made of, drawn in code: body, glass, interior and part meshes
// from a car's size and style, rim and tyre meshes, wrap textures and the car-list logos.
// Only the car-model builder uses it.
#include <memory>
#include <string>

#include "platform/core/Math.hpp"

namespace kavrel {

class Mesh;
class Texture;
struct CarMaker;
struct CarModelData;
struct RimLook;
struct SpoilerLook;
struct WrapLook;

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
};
CarFrame FrameFor(const CarModelData& m, float wheelCentreY);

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
