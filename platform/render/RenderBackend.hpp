#pragma once
// The renderer's door: once a frame, after LateUpdate, the engine builds what to draw into a
// DrawList and hands it over in one Draw call; a few calls answer back (the size it draws at, the
// last frame's pixels). A backend sees nothing of the engine but this.
#include <cstdint>
#include <vector>

#include "platform/render/DrawList.hpp"

namespace kavrel {

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    // False for a backend that draws nothing (headless), so no draw list is built.
    virtual bool WantsFrames() const { return true; }
    virtual void Draw(const DrawList& frame) = 0;
    // The pixels it draws at; false leaves the size to the engine (the screen's).
    virtual bool FrameSize(int& /*width*/, int& /*height*/) const { return false; }
    // The last frame drawn, RGBA8 with the top row first; false when it keeps no pixels.
    virtual bool CanReadFrames() const { return false; }
    virtual bool ReadFrame(int& /*width*/, int& /*height*/, std::vector<uint8_t>& /*rgba*/) { return false; }
};

}  // namespace kavrel
