#pragma once
// What one frame draws, as plain values: per view the meshes (opaque ones grouped by material,
// see-through ones back to front), the light and its shadow, the sky, and the interface as
// batched quads. The engine builds it after LateUpdate and hands it to the render backend,
// which needs nothing else: meshes, pictures and materials come by handle, a mesh or picture
// with a version that the backend uploads again when it moves. The arrays a mesh or picture
// points at belong to the engine and hold only while Draw runs; a backend copies what it keeps.
#include <array>
#include <cstdint>
#include <vector>

namespace kavrel {

struct Float2 {
    float x = 0, y = 0;
};
struct Float3 {
    float x = 0, y = 0, z = 0;
};
struct DrawColor {
    float r = 0, g = 0, b = 0, a = 1;
};
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Column-major 4x4, as OpenGL takes it.
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator()(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
    float operator()(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
    Matrix4 operator*(const Matrix4& o) const {
        Matrix4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += (*this)(row, k) * o(k, c);
                r(row, c) = s;
            }
        return r;
    }
    static Matrix4 Orthographic(float l, float r, float b, float t, float n, float f) {
        Matrix4 o;
        o(0, 0) = 2 / (r - l);
        o(1, 1) = 2 / (t - b);
        o(2, 2) = -2 / (f - n);
        o(0, 3) = -(r + l) / (r - l);
        o(1, 3) = -(t + b) / (t - b);
        o(2, 3) = -(f + n) / (f - n);
        return o;
    }
};

// A mesh by handle. Handles are never reused, so a backend's upload for one stays right until
// the version moves. Positions and normals are three floats a vertex, uvs two.
struct MeshData {
    uint64_t handle = 0, version = 0;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* uvs = nullptr;
    uint32_t vertexCount = 0, normalCount = 0, uvCount = 0;
    const uint32_t* indices = nullptr;  // three a triangle
    uint32_t indexCount = 0;
    bool valid = true;  // its counts and parts agree; the backend still checks each index
};

enum class TextureWrap : uint8_t { Repeat, Clamp };
enum class TextureFilter : uint8_t { Point, Bilinear, Trilinear };

// A picture by handle: RGBA8, row 0 at the bottom.
struct TextureData {
    uint64_t handle = 0, version = 0;
    int width = 0, height = 0;
    const uint8_t* rgba = nullptr;
    TextureWrap wrap = TextureWrap::Repeat;
    TextureFilter filter = TextureFilter::Bilinear;
};

// Six square faces (+x, -x, +y, -y, +z, -z); a face that is missing or not square has size 0
// and is drawn grey.
struct CubemapData {
    uint64_t handle = 0, version = 0;
    std::array<const uint8_t*, 6> faces{};
    std::array<int, 6> faceSize{};
};

// The text's glyph coverage, one byte a texel, row 0 at the top.
struct GlyphAtlasData {
    uint64_t version = 0;
    int width = 0, height = 0;
    const uint8_t* coverage = nullptr;
};

// A material as the mesh shader takes it.
struct SurfaceDraw {
    DrawColor base{1, 1, 1, 1};
    DrawColor diffuse{0, 0, 0, 1};
    int texMode = 0;       // 0 none, 1 multiplies, 2 a wrap over the paint, 3 the diffuse colour alone
    int32_t texture = -1;  // into DrawList::textures
    float uvScaleOffset[4] = {1, 1, 0, 0};
    bool reflects = false;
    DrawColor reflectionColor{1, 1, 1, 1};
    float reflectionStrength = 0;  // the scene's reflection intensity applied
    int32_t cubemap = -1;          // into DrawList::cubemaps; -1: a plain grey one
    Float3 emission{};
    bool emissionMasked = false;  // the emission only where the texture is see-through (lit windows)
    bool ground = false;          // a road or floor: it takes the rain's wet look
    bool worldUv = false;         // its texture laid by world position (uvScaleOffset's scale a metre)
    bool unlit = false;
};

struct MeshDraw {
    uint32_t mesh = 0;      // into DrawList::meshes
    int32_t material = -1;  // into DrawList::surfaces; -1: the default white
    int32_t sprite = -1;    // into DrawList::textures: a sprite's picture, drawn unlit (an empty one white)
    uint32_t indexStart = 0, indexCount = 0;
    Matrix4 model;
    float distance = 0;  // from the camera, for sorting
    bool castShadows = true;
    DrawColor tint{1, 1, 1, 1};  // sprites and particles
    // More than one: the same mesh and material drawn once for each of the matrices
    // DrawList::instances[instanceFirst, instanceFirst + instanceCount), and `model` unused.
    uint32_t instanceFirst = 0, instanceCount = 1;
};

enum class ClearMode : uint8_t { Skybox, SolidColor, Depth, Nothing };

struct ViewDraw {
    Matrix4 view, projection;
    Float3 eye;
    PixelRect viewport;
    ClearMode clear = ClearMode::Skybox;
    int cullingMask = -1;
    DrawColor background;
    std::vector<MeshDraw> opaque;       // sorted by material
    std::vector<MeshDraw> transparent;  // back to front
};

// A point light, or with a cone a spot light (spot lights and projectors).
struct PointLightDraw {
    Float3 position;
    DrawColor color;
    float range = 10;
    Float3 direction{0, 0, 1};
    float coneCos = -2;  // cosine of the half angle; below -1: no cone
};

struct LightingDraw {
    bool hasSun = false;
    Float3 sunDirection{0, -1, 0};  // the way the light travels
    DrawColor sunColor{1, 1, 1, 1};
    bool shadows = false;
    int shadowSize = 0;  // texels a side
    Matrix4 shadowViewProjection;
    std::vector<MeshDraw> casters;
    std::vector<PointLightDraw> points;  // at most kMaxPointLights, the nearest to the eye
    DrawColor ambient;                   // from the sky; surfaces facing down get ambientGround
    DrawColor ambientGround{0.1f, 0.1f, 0.1f, 1};
    int32_t reflection = -1;  // the scene's cube map, into DrawList::cubemaps
    float reflectionIntensity = 1;
    DrawColor skyTop{0.36f, 0.52f, 0.72f, 1}, skyHorizon{0.78f, 0.84f, 0.9f, 1},
        skyGround{0.32f, 0.3f, 0.28f, 1};
    bool fog = false;
    DrawColor fogColor;
    float fogDensity = 0;
    // The sky's sun disc by day; at night (1) stars and the moon instead.
    float night = 0;
    Float3 moonDirection{0.3f, 0.55f, 0.78f};  // towards the moon
    float exposure = 1;                        // before the tone curve
    float wetness = 0;                         // rain on the ground: darker, mirror-like floors
    bool bloom = false;                        // lamps and windows glow (the highest tier)
};

inline constexpr size_t kMaxPointLights = 8;

struct UiVertex {
    float x, y;  // pixels, origin lower-left
    float u, v;  // picture or glyph atlas coordinates
    uint8_t r, g, b, a;
    float clip[4];  // x0, y0, x1, y1 in pixels
    float mode;     // 0 colour, 1 picture, 2 glyph coverage
};

struct UiBatch {
    int32_t texture = -1;           // the picture the batch samples, into DrawList::textures; -1: none
    uint32_t first = 0, count = 0;  // vertices
};

// A world-space canvas: its quads (in canvas units) are the interface batches
// [firstBatch, firstBatch + batchCount), drawn into every view that sees its layer, after the
// opaque geometry and depth-tested against it.
struct WorldCanvasDraw {
    Matrix4 model;  // canvas units to world
    int layer = 0;
    uint32_t firstBatch = 0, batchCount = 0;
};

struct FrameCost {
    int drawCalls = 0;
    int stateChanges = 0;  // shader, material, texture or blend switches
    long long triangles = 0;
    int meshesCulled = 0;
};

struct DrawList {
    uint64_t serial = 0;  // no two builds share one
    Float2 size;          // pixels
    int tier = 2;         // the graphics tier 0..2: the lowest draws the world at three quarters size
    std::vector<ViewDraw> views;
    LightingDraw lighting;
    std::vector<UiVertex> ui;
    std::vector<UiBatch> uiBatches;
    std::vector<WorldCanvasDraw> worldCanvases;
    uint32_t screenBatches = 0;  // the first batch of the screen interface
    bool uiUsesGlyphs = false;
    GlyphAtlasData glyphs;  // filled when the interface uses glyphs
    // What the draws above point into.
    std::vector<MeshData> meshes;
    std::vector<TextureData> textures;
    std::vector<CubemapData> cubemaps;
    std::vector<SurfaceDraw> surfaces;
    std::vector<Matrix4> instances;  // the matrices of instanced draws
    FrameCost cost;                  // what drawing this list takes
    void Clear() {
        for (auto& v : views) {
            v.opaque.clear();
            v.transparent.clear();
        }
        views.clear();
        // The rest of the lighting is written by every build.
        lighting.casters.clear();
        lighting.points.clear();
        ui.clear();
        uiBatches.clear();
        worldCanvases.clear();
        screenBatches = 0;
        uiUsesGlyphs = false;
        glyphs = {};
        meshes.clear();
        textures.clear();
        cubemaps.clear();
        surfaces.clear();
        instances.clear();
        cost = {};
    }
};

}  // namespace kavrel
