#include "platform/window/Input.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/core/Engine.hpp"

namespace kavrel {

namespace {

struct PendingTouch {
    int fingerId;
    Vector2 position;
    TouchPhase phase;
};

struct State {
    std::vector<Touch> touches;
    // Later frames of injected drags; the front is applied at the next frame end.
    std::deque<std::vector<PendingTouch>> future;
    Vector2 mouse, mouseDelta, scroll;
    std::array<bool, 3> buttons{}, buttonsDown{}, buttonsUp{};
    std::set<std::string, std::less<>> keys, keysDown, keysUp;
    std::map<std::string, float, std::less<>> axes;
    Vector2 screen{1920, 1080};
    std::string typed;  // this frame's text input

    // The hook lambda owns `token`; when its engine goes, the hook goes with it and the
    // weak copy expires, which is how we notice a new engine without touching the engine.
    std::weak_ptr<int> hookToken;
    bool hooked = false;
};

State& S() {
    static State s;
    return s;
}

void ClearInput(State& s) {
    s.touches.clear();
    s.future.clear();
    s.mouseDelta = s.scroll = {};
    s.buttons = s.buttonsDown = s.buttonsUp = {};
    s.keys.clear();
    s.keysDown.clear();
    s.keysUp.clear();
    s.axes.clear();
    s.typed.clear();
}

// Input left over from an engine that has gone must not leak into the next one.
void DropStale() {
    State& s = S();
    if (s.hooked && s.hookToken.expired()) {
        ClearInput(s);
        s.hooked = false;
    }
}

void EnsureHooked() {
    DropStale();
    State& s = S();
    if (s.hooked || !Engine::Exists()) return;
    auto token = std::make_shared<int>(0);
    s.hookToken = token;
    s.hooked = true;
    Engine::Get().AddFrameEndHook([token] { Input::EndFrame(); });
}

bool ValidButton(int b) {
    return b >= 0 && b < 3;
}

void Apply(const PendingTouch& p) {
    State& s = S();
    auto it = std::find_if(s.touches.begin(), s.touches.end(),
                           [&](const Touch& t) { return t.fingerId == p.fingerId; });
    if (it == s.touches.end()) {
        s.touches.push_back(Touch{p.fingerId, p.position, {}, p.phase});
        return;
    }
    it->deltaPosition = p.phase == TouchPhase::Began ? Vector2{} : p.position - it->position;
    it->position = p.position;
    it->phase = p.phase;
}

}  // namespace

int Input::touchCount() {
    DropStale();
    return static_cast<int>(S().touches.size());
}
const std::vector<Touch>& Input::touches() {
    DropStale();
    return S().touches;
}
Touch Input::GetTouch(int index) {
    DropStale();
    auto& t = S().touches;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : Touch{};
}
Vector2 Input::mousePosition() {
    return S().mouse;
}
Vector2 Input::mouseDelta() {
    DropStale();
    return S().mouseDelta;
}
Vector2 Input::mouseScrollDelta() {
    DropStale();
    return S().scroll;
}
bool Input::GetMouseButton(int b) {
    DropStale();
    return ValidButton(b) && S().buttons[b];
}
bool Input::GetMouseButtonDown(int b) {
    DropStale();
    return ValidButton(b) && S().buttonsDown[b];
}
bool Input::GetMouseButtonUp(int b) {
    DropStale();
    return ValidButton(b) && S().buttonsUp[b];
}
bool Input::GetKey(std::string_view key) {
    DropStale();
    return S().keys.contains(key);
}
bool Input::GetKeyDown(std::string_view key) {
    DropStale();
    return S().keysDown.contains(key);
}
bool Input::GetKeyUp(std::string_view key) {
    DropStale();
    return S().keysUp.contains(key);
}
bool Input::anyKeyDown() {
    DropStale();
    auto& s = S();
    return !s.keysDown.empty() ||
           std::any_of(s.buttonsDown.begin(), s.buttonsDown.end(), [](bool b) { return b; });
}
std::vector<std::string> Input::keysDown() {
    DropStale();
    auto& k = S().keysDown;
    return {k.begin(), k.end()};
}
float Input::GetAxis(std::string_view name) {
    DropStale();
    auto& a = S().axes;
    auto it = a.find(name);
    return it == a.end() ? 0.0f : it->second;
}
Vector2 Input::screenSize() {
    return S().screen;
}

void Input::SetTouch(int fingerId, Vector2 position, TouchPhase phase) {
    EnsureHooked();
    Apply({fingerId, position, phase});
}

void Input::InjectDrag(Vector2 from, Vector2 to, int moves, int fingerId) {
    EnsureHooked();
    moves = std::max(moves, 1);
    Apply({fingerId, from, TouchPhase::Began});
    auto& future = S().future;
    auto at = [&](size_t frame) -> std::vector<PendingTouch>& {
        while (future.size() <= frame) future.emplace_back();
        return future[frame];
    };
    Vector2 step = (to - from) * (1.0f / static_cast<float>(moves));
    for (int k = 1; k <= moves; ++k)
        at(k - 1).push_back(
            {fingerId, k == moves ? to : from + step * static_cast<float>(k), TouchPhase::Moved});
    at(moves).push_back({fingerId, to, TouchPhase::Ended});
}

bool Input::dragPending() {
    DropStale();
    return !S().future.empty();
}

void Input::SetMousePosition(Vector2 p) {
    EnsureHooked();
    auto& s = S();
    s.mouseDelta = s.mouseDelta + (p - s.mouse);
    s.mouse = p;
}

void Input::SetMouseButton(int b, bool down) {
    EnsureHooked();
    if (!ValidButton(b)) return;
    auto& s = S();
    if (s.buttons[b] == down) return;
    s.buttons[b] = down;
    (down ? s.buttonsDown : s.buttonsUp)[b] = true;
}

void Input::AddMouseScroll(Vector2 d) {
    EnsureHooked();
    S().scroll = S().scroll + d;
}

void Input::SetKey(std::string_view key, bool down) {
    EnsureHooked();
    auto& s = S();
    std::string k(key);
    if (s.keys.contains(k) == down) return;
    if (down) {
        s.keys.insert(k);
        s.keysDown.insert(k);
    } else {
        s.keys.erase(k);
        s.keysUp.insert(k);
    }
}

void Input::SetAxis(std::string_view name, float value) {
    EnsureHooked();
    S().axes[std::string(name)] = value;
}

void Input::SetScreenSize(Vector2 pixels) {
    if (pixels.x > 0 && pixels.y > 0) S().screen = pixels;
}

const std::string& Input::inputString() {
    DropStale();
    return S().typed;
}

void Input::AddText(std::string_view utf8) {
    EnsureHooked();
    S().typed.append(utf8);
}

void Input::EndFrame() {
    auto& s = S();
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    s.mouseDelta = s.scroll = {};
    s.buttonsDown = s.buttonsUp = {};
    s.keysDown.clear();
    s.keysUp.clear();
    s.typed.clear();
    if (!s.future.empty()) {
        auto next = std::move(s.future.front());
        s.future.pop_front();
        for (auto& p : next) Apply(p);
    }
}

void Input::Reset() {
    ClearInput(S());
}

}  // namespace kavrel
