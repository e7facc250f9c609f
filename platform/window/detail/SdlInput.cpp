#include "platform/window/detail/SdlInput.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"

namespace kavrel::detail {

namespace {

// SDL returns an empty string, not null, for a key without a name, and Handle drops such keys. The
// cast to unsigned char matters because tolower is undefined for negative char values.
std::string KeyName(SDL_Keycode code) {
    std::string name = SDL_GetKeyName(code);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The value pushed furthest from rest, keeping its sign.
float Furthest(float a, float b) {
    // A tie keeps `a`: with left held on the keyboard (-1) and a stick fully right (+1), the
    // result stays -1.
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

float SdlInput::AxisValue(int raw) {
    // -32768 / 32767 falls just below -1, hence the clamp.
    float v = Clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    float mag = std::fabs(v);
    if (mag <= kDeadZone) return 0;
    // Rescaling makes the output start from 0 at the edge of the dead zone instead of jumping to
    // 0.15. A raw 16384 is about 0.5, which gives (0.5 - 0.15) / 0.85, about 0.41; full deflection
    // still gives 1.
    return std::copysign((mag - kDeadZone) / (1 - kDeadZone), v);
}

void SdlInput::Open() {
    if (opened_) return;
    // SDL counts subsystem starts, so this one is paired with the quit in Close. On failure
    // opened_ stays false: Close then skips the quit, and a later Open tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Warning(std::string("Game controllers unavailable: ") + SDL_GetError());
        return;
    }
    opened_ = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
}

void SdlInput::OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    // SDL also announces the controllers present at start; one we hold already stays as it is.
    int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // Device indices shift as controllers come and go, while the instance id stays with a
    // connected controller, so the map uses the id. An entry can exist with a null handle, because
    // Handle creates one for input from an id it has not met.
    auto it = pads_.find(id);
    if (it != pads_.end() && it->second.handle) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        Log::Warning(std::string("Game controller could not be opened: ") + SDL_GetError());
        return;
    }
    // Fills in an existing entry as well as a new one, so stick and button values already recorded
    // for the id survive.
    pads_[id].handle = c;
    const char* name = SDL_GameControllerName(c);
    Log::Info(std::string("Game controller connected: ") + (name ? name : "unnamed"));
}

void SdlInput::Close() {
    // Releases first, while the pads and held keys are still known. A second call, such as the
    // destructor's, finds no pads and opened_ false, so it closes nothing twice.
    ReleaseAll();
    for (auto& [id, pad] : pads_)
        if (pad.handle) SDL_GameControllerClose(pad.handle);
    pads_.clear();
    if (opened_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    opened_ = false;
}

void SdlInput::BeginFrame() {
    // A press, moves and perhaps the release all inside the last frame: that frame showed the
    // Began; the movement and the release follow now, so no surface misses the press.
    if (fingerBeganThisFrame_) {
        if (fingerEndPending_)
            Input::SetTouch(0, fingerPos_, TouchPhase::Ended);
        else if (fingerPos_ != fingerStart_)
            Input::SetTouch(0, fingerPos_, TouchPhase::Moved);
    }
    // Cleared only after the held-back phase has gone out. fingerStart_ then takes the last
    // position, the base for the coming frame's movement.
    fingerBeganThisFrame_ = fingerEndPending_ = false;
    fingerStart_ = fingerPos_;
}

void SdlInput::Mouse(Vector2 p, Vector2 windowPixels) {
    Input::SetMousePosition(p);
    if (!fingerDown_) return;
    fingerPos_ = p;
    // During the frame of the press only the position is recorded. A Moved sent now would replace
    // the Began before the engine's step could see it.
    if (fingerBeganThisFrame_) return;
    // Back to where the frame began, then to here: the frame's delta is all of its movement,
    // not just the last event's step.
    Input::SetTouch(0, fingerStart_, TouchPhase::Moved);
    Input::SetTouch(0, p, TouchPhase::Moved);
}

void SdlInput::Key(const std::string& name, bool down) {
    // Taken before held_ changes, so that a second down for a key already held does not press
    // cancel again.
    bool was = held_.contains(name);
    if (down)
        held_.insert(name);
    else
        held_.erase(name);
    Input::SetKey(name, down);
    if (down && !was && name == "escape") Button::PressCancel();
}

void SdlInput::PadButton(int button, bool down) {
    const char* sdlName = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (!sdlName) return;
    std::string name = std::string("gamepad ") + sdlName;
    bool was = held_.contains(name);
    Key(name, down);
    if (down && !was && button == SDL_CONTROLLER_BUTTON_B) Button::PressCancel();
}

void SdlInput::ReleaseAll() {
    for (auto& [id, pad] : pads_) {
        // The handle is carried over the reset, so the controller stays open and its later events
        // still count.
        SDL_GameController* h = pad.handle;
        pad = Pad{};
        pad.handle = h;
    }
    for (int b = 0; b < 3; ++b) Input::SetMouseButton(b, false);
    if (fingerDown_) Input::SetTouch(0, fingerPos_, TouchPhase::Canceled);
    fingerDown_ = fingerBeganThisFrame_ = fingerEndPending_ = false;
    // Calls Input directly because Key would erase from held_ while this loop walks it.
    for (const std::string& k : held_) Input::SetKey(k, false);
    held_.clear();
    // Comes last, so the axes are computed from the cleared pads and keys and fall back to rest.
    PublishAxes();
}

void SdlInput::PublishAxes() {
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
        const char* sdlName = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        if (!sdlName) continue;
        float v = 0;
        for (auto& [id, p] : pads_) v = Furthest(v, p.axes[axis]);
        Input::SetAxis(std::string("gamepad ") + sdlName, v);
    }
}

void SdlInput::Handle(const SDL_Event& e, Vector2 windowPixels) {
    auto flip = [&](int x, int y) {
        return Vector2{static_cast<float>(x), windowPixels.y - static_cast<float>(y)};
    };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            Mouse(flip(e.motion.x, e.motion.y), windowPixels);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 p = flip(e.button.x, e.button.y);
            Mouse(p, windowPixels);
            int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
            if (b < 0) break;
            Input::SetMouseButton(b, down);
            if (b != 0) break;
            if (down && !fingerDown_) {
                fingerDown_ = true;
                fingerBeganThisFrame_ = true;
                fingerEndPending_ = false;
                fingerStart_ = fingerPos_ = p;
                Input::SetTouch(0, p, TouchPhase::Began);
            } else if (!down && fingerDown_) {
                fingerDown_ = false;
                fingerPos_ = p;
                if (fingerBeganThisFrame_) {
                    fingerEndPending_ = true;
                } else {
                    Input::SetTouch(0, fingerStart_, TouchPhase::Moved);
                    Input::SetTouch(0, p, TouchPhase::Ended);
                }
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::AddMouseScroll({dir * e.wheel.preciseX, dir * e.wheel.preciseY});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) break;
            if (std::string name = KeyName(e.key.keysym.sym); !name.empty()) Key(name, e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            Input::AddText(e.text.text);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            OpenPad(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            // A controller pulled out mid-press must not leave the car at full throttle.
            auto it = pads_.find(e.cdevice.which);
            if (it == pads_.end()) break;
            if (it->second.handle) SDL_GameControllerClose(it->second.handle);
            pads_.erase(it);
            Log::Info("Game controller disconnected");
            // Its buttons let go with it when no other controller could be holding them.
            if (pads_.empty()) {
                std::vector<std::string> padKeys;
                for (const std::string& k : held_)
                    if (k.rfind("gamepad ", 0) == 0) padKeys.push_back(k);
                for (const std::string& k : padKeys) Key(k, false);
            }
            PublishAxes();
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int axis = e.caxis.axis;
            if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) break;
            float v = AxisValue(e.caxis.value);
            bool trigger =
                axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            bool y = axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY;
            // SDL's y grows downwards; a trigger at rest reads 0.
            pads_[e.caxis.which].axes[axis] = trigger ? std::max(v, 0.0f) : y ? -v : v;
            PublishAxes();
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            pads_[e.cbutton.which];  // known from its first event on
            PadButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            // Keys let go while another window has the focus never reach us.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
            break;
        default:
            break;
    }
}

}  // namespace kavrel::detail
