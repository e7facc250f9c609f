#pragma once
// The OpenGL 3.3 core renderer. It draws into a frame buffer of its own, so a window and an
// off-screen run draw the same frame; the surface it was given shows it (a window) or keeps
// it (off-screen) for captures. It knows the frame only from the draw list it is handed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/RenderBackend.hpp"

namespace kavrel::detail {

class GlSurface {
  public:
    virtual ~GlSurface() = default;
    virtual bool MakeCurrent() = 0;
    virtual void Present(unsigned frameBuffer, int width, int height) = 0;  // shows a finished frame
    virtual void PixelSize(int& width, int& height) const = 0;
    virtual std::string describe() const = 0;  // "off-screen EGL, llvmpipe" for logs
};

class GlRenderer final : public RenderBackend {
  public:
    explicit GlRenderer(std::unique_ptr<GlSurface> surface);
    ~GlRenderer() override;
    // Compiles the shaders; false with the reason when the context cannot do what we need.
    bool Init(std::string* error);
    void Draw(const DrawList& frame) override;
    bool FrameSize(int& width, int& height) const override;
    bool CanReadFrames() const override { return true; }
    bool ReadFrame(int& width, int& height, std::vector<uint8_t>& rgba) override;
    GlSurface& surface() { return *surface_; }

  private:
    struct Gpu;
    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<Gpu> gpu_;
};

}  // namespace kavrel::detail
