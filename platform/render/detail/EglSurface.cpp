/*
 * Opens an OpenGL 3.3 core context with no window and no surface, for drawing into frame buffers
 * made by the renderer. Open fetches the one shared display, creates a context on it, makes it
 * current and reads the driver's name. When a step fails it returns null and writes the reason to
 * error, if the caller passed one.
 */
#include "platform/render/detail/EglSurface.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace kavrel::detail {

namespace {

// eglGetError resets the error it returns, so this has to run straight after the call that failed.
std::string EglError(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04X)", what,
                  static_cast<unsigned>(eglGetError()));
    return buf;
}

// One display for the whole run: contexts come and go with engines, the display stays.
EGLDisplay SharedDisplay(std::string* error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    static bool tried = false;
    // The first outcome is kept, good or bad: later calls return the same display or repeat the
    // same reason without asking EGL again.
    if (!tried) {
        tried = true;
        const char* exts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        std::string list = exts ? exts : "";
        if (list.find("EGL_MESA_platform_surfaceless") == std::string::npos) {
            failure = "EGL has no surfaceless platform (Mesa's EGL_MESA_platform_surfaceless)";
        } else {
            EGLDisplay d =
                eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0, minor = 0;
            if (d == EGL_NO_DISPLAY)
                failure = EglError("eglGetPlatformDisplay");
            else if (!eglInitialize(d, &major, &minor))
                failure = EglError("eglInitialize");
            else
                display = d;
        }
    }
    if (display == EGL_NO_DISPLAY && error) *error = failure;
    return display;
}

}  // namespace

std::unique_ptr<EglSurface> EglSurface::Open(int width, int height, std::string* error) {
    EGLDisplay d = SharedDisplay(error);
    if (d == EGL_NO_DISPLAY) return nullptr;
    // EGL starts out bound to OpenGL ES, so desktop OpenGL has to be chosen before the context is
    // created.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = EglError("eglBindAPI(OpenGL)");
        return nullptr;
    }
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            3,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
    EGLContext ctx = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        if (error) *error = EglError("eglCreateContext(OpenGL 3.3 core)");
        return nullptr;
    }
    std::unique_ptr<EglSurface> s(new EglSurface());
    s->display_ = d;
    s->context_ = ctx;
    s->width_ = width;
    s->height_ = height;
    // From here s owns the context, so returning null also destroys it.
    if (!s->MakeCurrent()) {
        if (error) *error = EglError("eglMakeCurrent");
        return nullptr;
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s->describe_ = std::string("off-screen EGL, ") + (renderer ? renderer : "unknown renderer");
    return s;
}

EglSurface::~EglSurface() {
    if (context_) {
        // A context that is still current is not freed until it is released, so it is let go
        // first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
}

bool EglSurface::MakeCurrent() {
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

}  // namespace kavrel::detail
