#include "platform/render/RenderFrontEnd.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/core/Log.hpp"
#include "platform/files/Image.hpp"
#include "platform/render/Render.hpp"
#include "platform/text/Text.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

RenderFrontEnd::~RenderFrontEnd() {
    if (captureInstalled_) ScreenCapture::SetBackend(nullptr);
}

Vector2 RenderFrontEnd::SizeFor(const RenderBackend& backend) const {
    // The interface is laid out at the size it is drawn at, so what is drawn is what is touched.
    int w = 0, h = 0;
    if (backend.WantsFrames() && backend.FrameSize(w, h) && w > 0 && h > 0)
        return {static_cast<float>(w), static_cast<float>(h)};
    return Input::screenSize();
}

void RenderFrontEnd::LayOut(const Registries& registries, Vector2 size) {
    layout_.Build(registries, size);
    stale_ = false;
}

const UiLayout& RenderFrontEnd::Layout(const Registries& registries, const RenderBackend& backend) {
    Vector2 size = SizeFor(backend);
    if (stale_ || size != layout_.screen()) LayOut(registries, size);
    return layout_;
}

void RenderFrontEnd::Draw(const Registries& registries, RenderBackend& backend, long long frame) {
    auto started = std::chrono::steady_clock::now();
    Vector2 size = SizeFor(backend);
    LayOut(registries, size);
    frame_.Gather(registries, frame);
    builder_.Build(frame_, registries, layout_, size, GraphicsTier(), list_);
    if (Display::overlay()) AppendOverlay();
    backend.Draw(list_);
    lastCost_ = list_.cost;
    WriteCaptures(backend);
    lastMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void RenderFrontEnd::AppendOverlay() {
    // Last frame's figures: this one's are not known until it is drawn.
    char line[160];
    std::snprintf(line, sizeof line, "%.2f ms  |  %d draw calls  |  %lld triangles", lastMs_,
                  lastCost_.drawCalls, lastCost_.triangles);
    TextStyle style;
    style.fontSize = 14;
    const TextLayout& lay = TextSystem::Get().Layout(this, line, style);
    float w = list_.size.x, h = list_.size.y;
    Rect whole{0, 0, w, h};
    // At the right edge a quarter down, clear of the screens' top rows (pause, reset, wallet)
    // and of the controls and maps at the bottom.
    float top = h * 0.76f, left = std::max(4.0f, w - lay.size.x - 12);
    AppendUiQuad(list_, {left - 4, top - lay.size.y - 4, lay.size.x + 8, lay.size.y + 8}, {0, 0}, {1, 1},
                 Color(0, 0, 0, 0.6f), whole, 0, -1);
    for (const GlyphQuad& q : lay.quads)
        AppendUiQuad(list_, {left + q.box.x, top - q.box.y - q.box.height, q.box.width, q.box.height},
                     {q.uv.x, q.uv.y + q.uv.height}, {q.uv.x + q.uv.width, q.uv.y}, Color(0.6f, 1, 0.6f, 1),
                     whole, 2, -1);
    AttachGlyphs(list_);
}

void RenderFrontEnd::BackendChanged(RenderBackend& backend) {
    captures_->clear();
    if (backend.CanReadFrames()) {
        // The game's screenshots come out of the next frame drawn.
        std::weak_ptr<std::vector<std::string>> queue = captures_;
        ScreenCapture::SetBackend([queue](const std::string& path, int) {
            auto q = queue.lock();
            if (q) q->push_back(path);
            return q != nullptr;
        });
        captureInstalled_ = true;
    } else if (captureInstalled_) {
        ScreenCapture::SetBackend(nullptr);
        captureInstalled_ = false;
    }
    stale_ = true;
}

void RenderFrontEnd::WriteCaptures(RenderBackend& backend) {
    if (captures_->empty()) return;
    auto paths = std::move(*captures_);
    captures_->clear();
    for (const std::string& path : paths) {
        ImageRGBA img;
        std::string why;
        if (!backend.ReadFrame(img.width, img.height, img.pixels) || !WritePng(path, img, &why))
            Log::Error("Screen capture failed: " + path + (why.empty() ? "" : " (" + why + ")"));
    }
}

}  // namespace kavrel
