#pragma once
// What one frame draws, decided before anything is drawn: per camera the visible meshes
// (opaque ones grouped by material, see-through ones back to front), the light and its
// shadow, the sky, and the interface as batched quads. Building it touches no graphics API, so
// a test or a benchmark can build frames without a GPU, and counts what they would cost.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/RenderBackend.hpp"
#include "platform/render/UiLayout.hpp"

namespace kavrel {

// Column-major 4x4, as OpenGL takes it.
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    Matrix4 operator*(const Matrix4& o) const;
    Vector3 MultiplyPoint(Vector3 p) const;  // with the divide by w
    static Matrix4 From(const Matrix3x4& a);
    static Matrix4 InverseRigid(const Matrix3x4& a);  // a view from a camera's world matrix
    static Matrix4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    static Matrix4 Orthographic(float l, float r, float b, float t, float n, float f);
    static Matrix4 LookAlong(Vector3 eye, Vector3 forward, Vector3 up);
};

struct MeshDraw {
    std::shared_ptr<Mesh> mesh;
    const Material* material = nullptr;  // null: the default grey
    int subMesh = 0;
    Matrix3x4 model;
    float distance = 0;  // from the camera, for sorting
    bool castShadows = true;
    Color tint = Color::white();      // sprites
    std::shared_ptr<Texture> sprite;  // sprites and particles: their picture
};

struct ViewDraw {
    Matrix4 view, projection;
    Vector3 eye;
    Rect viewport;  // pixels
    Camera::Clear clear = Camera::Clear::Skybox;
    int cullingMask = -1;
    Color background;
    std::vector<MeshDraw> opaque;       // sorted by material
    std::vector<MeshDraw> transparent;  // back to front
};

// A point light, or with a cone a spot light (spot lights and projectors).
struct PointLightDraw {
    Vector3 position;
    Color color;
    float range = 10;
    Vector3 direction{0, 0, 1};
    float coneCos = -2;  // cosine of the half angle; below -1: no cone
};

struct LightingDraw {
    bool hasSun = false;
    Vector3 sunDirection{0, -1, 0};  // the way the light travels
    Color sunColor = Color::white();
    bool shadows = false;
    int shadowSize = 0;  // texels a side
    Matrix4 shadowViewProjection;
    std::vector<MeshDraw> casters;
    std::vector<PointLightDraw> points;  // at most four: point and spot lights, projectors
    Color ambient;
    std::shared_ptr<Cubemap> reflection;  // the scene's cube map
    float reflectionIntensity = 1;
    Color skyTop{0.36f, 0.52f, 0.72f, 1}, skyHorizon{0.78f, 0.84f, 0.9f, 1}, skyGround{0.32f, 0.3f, 0.28f, 1};
    bool fog = false;
    Color fogColor;
    float fogDensity = 0;
};

struct UiVertex {
    float x, y;  // pixels, origin lower-left
    float u, v;  // picture or glyph atlas coordinates
    uint8_t r, g, b, a;
    float clip[4];  // x0, y0, x1, y1 in pixels
    float mode;     // 0 colour, 1 picture, 2 glyph coverage
};

struct UiBatch {
    std::shared_ptr<Texture> texture;  // the picture the batch samples; null: none
    uint32_t first = 0, count = 0;     // vertices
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
    Vector2 size;  // pixels
    std::vector<ViewDraw> views;
    LightingDraw lighting;
    std::vector<UiVertex> ui;
    std::vector<UiBatch> uiBatches;
    std::vector<WorldCanvasDraw> worldCanvases;
    uint32_t screenBatches = 0;  // the first batch of the screen interface
    bool uiUsesGlyphs = false;
    FrameCost cost;  // what drawing this list takes
    void Clear();
};

// Turns the gathered frame into a draw list; keeps its buffers between frames so a steady
// frame allocates nothing.
class DrawListBuilder {
  public:
    // `quality` is the graphics tier 0..2: shadow resolution, particle counts.
    void Build(const FrameList& frame, const Registries& registries, Vector2 size, int quality,
               DrawList& out);
    const UiLayout& layout() const { return layout_; }
    // The interface alone, for a frame without cameras and for the benchmark.
    void BuildInterface(const Registries& registries, Vector2 size, DrawList& out);

    // The page small interface pictures are packed into, so they share batches; null until
    // the first one is packed.
    const std::shared_ptr<Texture>& spritePage() const { return page_; }

  private:
    // The layout and the world canvases' quads; then the screen interface's quads and the cost.
    void BeginInterface(const Registries& registries, Vector2 size, DrawList& out);
    void EndInterface(DrawList& out);
    void AppendElement(const UiElement& e, DrawList& out);
    void AppendText(const UiElement& e, DrawList& out);
    void AppendColorPicker(const UiElement& e, DrawList& out);
    void AppendImage(const UiElement& e, const Image& im, DrawList& out);
    void AppendFlares(const Registries& registries, int quality, DrawList& out);
    // Where a picture sits on the page (uv 0..1 of the page), or false to draw it on its own.
    bool Packed(const std::shared_ptr<Texture>& tex, Rect& uv);
    struct Slot {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Ribbons of line and trail renderers, rebuilt each frame they are seen.
    std::shared_ptr<Mesh> Ribbon(const Renderer& r, const Matrix3x4& world, Vector3 eye, Color& tint);
    std::unordered_map<const Renderer*, std::shared_ptr<Mesh>> ribbons_;
    // When each label was last laid out, so the layouts of labels gone are let go.
    std::unordered_map<const void*, long long> labelsSeen_;
    long long builds_ = 0;
    std::shared_ptr<Texture> page_;
    std::unordered_map<const Texture*, Slot> slots_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool pageFull_ = false;
    UiLayout layout_;
};

// The graphics tier 0..2 from the quality level in use.
int GraphicsTier();

// A quad for the interface: appended to the current batch when it can share it.
void AppendUiQuad(DrawList& out, Rect r, Vector2 uv0, Vector2 uv1, Color c, const Rect& clip, float mode,
                  const std::shared_ptr<Texture>& texture);

// A quad whose corners take their own colours (lower-left, lower-right, upper-right, upper-left).
void AppendUiGradient(DrawList& out, Rect r, const Color (&corners)[4], const Rect& clip);

}  // namespace kavrel
