#include "platform/window/Display.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Image.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/render/detail/EglSurface.hpp"
#include "platform/render/detail/GlRenderer.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

int g_width = 1280, g_height = 720;
bool g_overlay = false;

detail::GlRenderer* Drawing(Engine& engine) {
    return dynamic_cast<detail::GlRenderer*>(&engine.renderBackend());
}

}  // namespace

bool Display::SetSize(int width, int height) {
    if (width < 16 || height < 16 || width > 8192 || height > 8192) return false;
    g_width = width;
    g_height = height;
    Input::SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    return true;
}

Vector2 Display::size() {
    return {static_cast<float>(g_width), static_cast<float>(g_height)};
}

bool Display::ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    if (x > 5 || text.size() - x - 1 > 5) return false;
    width = std::atoi(text.substr(0, x).c_str());
    height = std::atoi(text.substr(x + 1).c_str());
    return true;
}

bool Display::HasDesktop() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::string Display::StartOffscreen(Engine& engine) {
    if (Drawing(engine)) return "";
    std::string why;
    auto surface = detail::EglSurface::Open(g_width, g_height, &why);
    if (!surface) return why.empty() ? "off-screen drawing is not available" : why;
    std::string desc = surface->describe();
    auto renderer = std::make_unique<detail::GlRenderer>(std::move(surface));
    if (!renderer->Init(&why)) return why;
    Input::SetScreenSize(size());
    engine.SetRenderBackend(std::move(renderer));
    Log::Info("Drawing frames " + desc);
    return "";
}

std::string Display::Shot(Engine& engine, const std::string& path) {
    if (path.empty()) return "error: shot needs a file name";
    if (std::string why = StartOffscreen(engine); !why.empty()) return "error: " + why;
    detail::GlRenderer* gl = Drawing(engine);
    if (!gl) return "error: no renderer";
    engine.Step();
    ImageRGBA img;
    std::string why;
    if (!gl->ReadFrame(img.width, img.height, img.pixels)) return "error: the frame cannot be read back";
    if (!WritePng(path, img, &why)) return "error: " + why;
    return "ok";
}

std::string Display::Click(Engine& engine, Vector2 point) {
    std::string answer = UiPointer::Main().Click(engine.interfaceLayout(), point);
    engine.InvalidateInterfaceLayout();  // the tap may have changed what is shown
    return answer;
}

void Display::InstallConsoleCommands() {
    Automation::AddCommand("shot",
                           [](Engine& e, std::string_view rest) { return Shot(e, std::string(rest)); });
    Automation::AddCommand("click", [](Engine& e, std::string_view rest) -> std::string {
        std::istringstream in{std::string(rest)};
        float x = 0, y = 0;
        std::string extra;
        if (!(in >> x >> y) || (in >> extra)) return "error: click needs X Y (screen pixels)";
        return Click(e, {x, y});
    });
}

void Display::SetOverlay(bool on) {
    g_overlay = on;
}

bool Display::overlay() {
    return g_overlay;
}

}  // namespace kavrel
