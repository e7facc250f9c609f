#pragma once
// The OpenGL 3.3 core renderer. It draws into a frame buffer of its own, so a window and an
// off-screen run draw the same frame; the surface it was given shows it (a window) or keeps
// it (off-screen) for captures.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/Image.hpp"
#include "platform/render/DrawList.hpp"
#include "platform/render/RenderBackend.hpp"

namespace kavrel::detail {

class GlSurface {
  public:
    virtual ~GlSurface() = default;
    virtual bool MakeCurrent() = 0;
    virtual void Present(unsigned frameBuffer, int width, int height) = 0;  // shows a finished frame
    virtual Vector2 pixelSize() const = 0;
    virtual std::string describe() const = 0;  // "off-screen EGL, llvmpipe" for logs
};

class GlRenderer final : public RenderBackend {
  public:
    explicit GlRenderer(std::unique_ptr<GlSurface> surface);
    ~GlRenderer() override;
    // Compiles the shaders; false with the reason when the context cannot do what we need.
    bool Init(std::string* error);
    void Draw(const FrameList& frame) override;

    // The last frame, top row first.
    bool ReadFrame(ImageRGBA& out);
    // Writes the next frame to `path` once it is drawn.
    void QueueCapture(std::string path);
    const FrameCost& lastCost() const { return cost_; }
    GlSurface& surface() { return *surface_; }
    DrawListBuilder& builder() { return builder_; }

  private:
    struct Gpu;
    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<Gpu> gpu_;
    DrawListBuilder builder_;
    DrawList list_;
    FrameCost cost_;
    std::vector<std::string> captures_;
    double lastFrameMs_ = 0;
};

}  // namespace kavrel::detail
