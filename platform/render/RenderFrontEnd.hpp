#pragma once
// The engine's side of the render door. Once a frame, after LateUpdate, it lays the interface
// out (the one layout that frame's drawing and touches share), builds the draw list from the
// registries and hands it to the backend; then it writes the screenshots asked for from the
// frame just drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/render/DrawListBuilder.hpp"
#include "platform/render/RenderBackend.hpp"
#include "platform/render/UiLayout.hpp"

namespace kavrel {

class RenderFrontEnd {
  public:
    ~RenderFrontEnd();

    // The interface as last laid out. It is laid out again only when there is none yet or
    // something may have changed it since it was drawn (an object torn down, routines at the
    // end of the frame, a console command): a touch reaches what the player saw.
    const UiLayout& Layout(const Registries& registries, const RenderBackend& backend);
    void Invalidate() { stale_ = true; }
    // The draw step: lays the interface out, builds the list, draws it, writes captures.
    void Draw(const Registries& registries, RenderBackend& backend, long long frame);
    // A new backend: screenshots go to it when it keeps its pixels.
    void BackendChanged(RenderBackend& backend);

    const DrawList& lastList() const { return list_; }

  private:
    Vector2 SizeFor(const RenderBackend& backend) const;
    void LayOut(const Registries& registries, Vector2 size);
    void AppendOverlay();
    void WriteCaptures(RenderBackend& backend);

    UiLayout layout_;
    bool stale_ = true;
    FrameList frame_;
    DrawListBuilder builder_;
    DrawList list_;
    FrameCost lastCost_;
    double lastMs_ = 0;
    bool captureInstalled_ = false;
    std::shared_ptr<std::vector<std::string>> captures_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace kavrel
