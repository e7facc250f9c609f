#pragma once
// The engine's side of drawing: the frame gathered from the registries, and the builder that
// turns it, with the frame's one interface layout, into the plain draw list the backend takes.
// Building touches no graphics API, so a test or a benchmark can build frames without a GPU,
// and counts what they would cost.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Registries.hpp"
#include "platform/render/DrawList.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/UiLayout.hpp"

namespace kavrel {

// What the registries hold this frame, with each object's world matrix.
struct FrameList {
    struct View {
        const Camera* camera = nullptr;
        Matrix3x4 localToWorld;
    };
    struct Item {
        const Renderer* renderer = nullptr;
        Matrix3x4 localToWorld;
        int layer = 0;
    };
    long long frame = 0;
    std::vector<View> views;  // enabled cameras, lowest depth first
    std::vector<const Light*> lights;
    std::vector<Item> items;  // enabled renderers on active objects
    void Clear() {
        views.clear();
        lights.clear();
        items.clear();
    }
    void Gather(const Registries& registries, long long frameNumber);
};

// The matrices the draw list is made of, from the engine's own types.
Matrix4 ToMatrix4(const Matrix3x4& a);
Matrix4 InverseRigid(const Matrix3x4& a);  // a view from a camera's world matrix
Matrix4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
Matrix4 LookAlong(Vector3 eye, Vector3 forward, Vector3 up);
Vector3 ProjectPoint(const Matrix4& m, Vector3 p);  // with the divide by w

// An opaque draw with the engine's material and mesh it came from: opaque draws are sorted by
// these, so their order does not hang on the tables' numbering.
struct KeyedDraw {
    const Material* material = nullptr;
    const Mesh* mesh = nullptr;
    MeshDraw draw;
};

// Turns the gathered frame into a draw list; keeps its buffers between frames so a steady
// frame allocates nothing.
class DrawListBuilder {
  public:
    // `quality` is the graphics tier 0..2: shadow resolution, particle counts. `layout` is the
    // frame's interface, laid out at `size`.
    void Build(const FrameList& frame, const Registries& registries, const UiLayout& layout, Vector2 size,
               int quality, DrawList& out);
    // The interface alone, for a frame without cameras and for tests.
    void BuildInterface(const UiLayout& layout, DrawList& out);

    // The page small interface pictures are packed into, so they share batches; null until
    // the first one is packed.
    const std::shared_ptr<Texture>& spritePage() const { return page_; }

  private:
    // The world canvases' quads; then the screen interface's quads and the cost.
    void BeginInterface(const UiLayout& layout, DrawList& out);
    void EndInterface(const UiLayout& layout, DrawList& out);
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
    std::vector<KeyedDraw> opaque_;
    std::vector<MeshDraw> casterRuns_;
    std::vector<std::pair<float, PointLightDraw>> lightPool_;
};

// The graphics tier 0..2 from the quality level in use.
int GraphicsTier();

// The handle tables of the list being built: an asset's index there, added on first use in
// this build.
uint32_t MeshSlot(DrawList& out, const Mesh& mesh);
int32_t TextureSlot(DrawList& out, const std::shared_ptr<Texture>& texture);
int32_t CubemapSlot(DrawList& out, const std::shared_ptr<Cubemap>& cube);
int32_t SurfaceSlot(DrawList& out, const Material* material, const LightingDraw& lighting,
                    const std::shared_ptr<Cubemap>& sceneReflection);

// The glyph atlas, when the list's interface draws text.
void AttachGlyphs(DrawList& out);

// A quad for the interface: appended to the current batch when it can share it.
void AppendUiQuad(DrawList& out, Rect r, Vector2 uv0, Vector2 uv1, Color c, const Rect& clip, float mode,
                  int32_t texture);

// A quad whose corners take their own colours (lower-left, lower-right, upper-right, upper-left).
void AppendUiGradient(DrawList& out, Rect r, const Color (&corners)[4], const Rect& clip);

}  // namespace kavrel
