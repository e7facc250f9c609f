#pragma once
// The render backend of a headless run: it serves nothing, so the frame pays nothing for it.
#include "platform/render/RenderBackend.hpp"

namespace kavrel::detail {

class NullRenderBackend final : public RenderBackend {
  public:
    bool WantsFrames() const override { return false; }
    void Draw(const DrawList&) override {}
};

}  // namespace kavrel::detail
