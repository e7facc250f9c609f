#pragma once
// The renderer's side of the engine: once a frame, after LateUpdate, the engine gathers what to
// draw from the registries into a FrameList and hands it over in one Draw call.
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Registries.hpp"

namespace kavrel {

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
};

class RenderBackend : public Backend {
  public:
    // False for a backend that draws nothing (headless), so no frame list is gathered.
    virtual bool WantsFrames() const { return true; }
    virtual void Draw(const FrameList& frame) = 0;
};

}  // namespace kavrel
