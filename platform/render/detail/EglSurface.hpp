#pragma once
// An off-screen drawing context: EGL on Mesa's surfaceless platform, no display needed. The
// renderer draws into its own frame buffers, so the context needs no surface of its own.
#include <memory>
#include <string>

#include "platform/render/detail/GlRenderer.hpp"

namespace kavrel::detail {

class EglSurface final : public GlSurface {
  public:
    // Null with the reason when EGL or an OpenGL 3.3 core context is not to be had.
    static std::unique_ptr<EglSurface> Open(int width, int height, std::string* error);
    ~EglSurface() override;
    bool MakeCurrent() override;
    void Present(unsigned, int, int) override {}
    void PixelSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    std::string describe() const override { return describe_; }
    void Resize(int width, int height) {
        width_ = width;
        height_ = height;
    }

  private:
    EglSurface() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0;
    std::string describe_;
};

}  // namespace kavrel::detail
