#include "platform/window/InputMap.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

struct Source {
    enum Kind { Key, Axis, AxisPlus, AxisMinus } kind = Key;
    std::string name;
};

struct Action {
    std::string defaultBinding;
    std::string binding;
    bool chosen = false;  // by the player
    std::vector<Source> sources;
};

struct State {
    std::map<std::string, Action, std::less<>> actions;
    std::vector<std::string> order;
};

State& S() {
    static State s;
    return s;
}

std::string Trim(std::string_view v) {
    size_t a = 0, b = v.size();
    while (a < b && std::isspace(static_cast<unsigned char>(v[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(v[b - 1]))) --b;
    return std::string(v.substr(a, b - a));
}

// Empty sources (",," or a bare "axis:") make the whole binding malformed.
bool Parse(std::string_view binding, std::vector<Source>& out) {
    out.clear();
    if (Trim(binding).empty()) return true;  // bound to nothing
    size_t start = 0;
    while (start <= binding.size()) {
        size_t comma = binding.find(',', start);
        std::string part = Trim(
            binding.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (part.empty()) return false;
        Source s;
        if (part.rfind("axis:", 0) == 0) {
            std::string name = part.substr(5);
            s.kind = Source::Axis;
            if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
                s.kind = name[0] == '+' ? Source::AxisPlus : Source::AxisMinus;
                name = name.substr(1);
            }
            s.name = Trim(name);
            if (s.name.empty()) return false;
        } else {
            s.name = part;
        }
        out.push_back(std::move(s));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

std::string Join(const std::vector<Source>& sources) {
    std::string out;
    for (const Source& s : sources) {
        if (!out.empty()) out += ", ";
        switch (s.kind) {
            case Source::Key:
                out += s.name;
                break;
            case Source::Axis:
                out += "axis:" + s.name;
                break;
            case Source::AxisPlus:
                out += "axis:+" + s.name;
                break;
            case Source::AxisMinus:
                out += "axis:-" + s.name;
                break;
        }
    }
    return out;
}

bool IsPadButton(std::string_view key) {
    return key.rfind("gamepad ", 0) == 0;
}

std::string SettingKey(std::string_view action) {
    std::string k = "input_";
    for (char c : action) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The build's default, unless the settings name another binding for the action.
void Configure(std::string_view name, Action& a) {
    std::string binding = a.defaultBinding;
    if (auto set = Config::Find(SettingKey(name))) {
        std::vector<Source> probe;
        if (Parse(*set, probe))
            binding = *set;
        else
            Log::Warning("Setting " + SettingKey(name) + " is not a binding; keeping the default");
    }
    Parse(binding, a.sources);
    a.binding = Join(a.sources);
    a.chosen = false;
}

const Action* Find(std::string_view action) {
    auto& m = S().actions;
    auto it = m.find(action);
    return it == m.end() ? nullptr : &it->second;
}

float SourceValue(const Source& s) {
    switch (s.kind) {
        case Source::Key:
            return Input::GetKey(s.name) ? 1.0f : 0.0f;
        case Source::Axis:
            return Input::GetAxis(s.name);
        case Source::AxisPlus:
            return std::max(Input::GetAxis(s.name), 0.0f);
        case Source::AxisMinus:
            return std::max(-Input::GetAxis(s.name), 0.0f);
    }
    return 0;
}

}  // namespace

void InputMap::Define(std::string_view action, std::string_view defaultBinding) {
    State& s = S();
    auto it = s.actions.find(action);
    if (it == s.actions.end()) {
        it = s.actions.emplace(std::string(action), Action{}).first;
        s.order.emplace_back(action);
    }
    it->second.defaultBinding = std::string(defaultBinding);
    if (!it->second.chosen) Configure(action, it->second);
}

bool InputMap::Defined(std::string_view action) {
    return Find(action) != nullptr;
}

const std::vector<std::string>& InputMap::Actions() {
    return S().order;
}

float InputMap::Value(std::string_view action) {
    const Action* a = Find(action);
    if (!a) return 0;
    float best = 0;
    for (const Source& s : a->sources) {
        float v = SourceValue(s);
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

bool InputMap::Held(std::string_view action) {
    return std::fabs(Value(action)) >= 0.5f;
}

bool InputMap::Pressed(std::string_view action) {
    const Action* a = Find(action);
    if (!a) return false;
    return std::any_of(a->sources.begin(), a->sources.end(),
                       [](const Source& s) { return s.kind == Source::Key && Input::GetKeyDown(s.name); });
}

std::string InputMap::Binding(std::string_view action) {
    const Action* a = Find(action);
    return a ? a->binding : std::string();
}

bool InputMap::Bind(std::string_view action, std::string_view binding) {
    auto& m = S().actions;
    auto it = m.find(action);
    if (it == m.end()) return false;
    std::vector<Source> parsed;
    if (!Parse(binding, parsed)) return false;
    it->second.sources = std::move(parsed);
    it->second.binding = Join(it->second.sources);
    it->second.chosen = true;
    return true;
}

bool InputMap::Rebind(std::string_view action, std::string_view key) {
    auto& m = S().actions;
    auto it = m.find(action);
    std::string k = Trim(key);
    if (it == m.end() || k.empty() || k.find(',') != std::string::npos) return false;
    const bool pad = IsPadButton(k);
    std::vector<Source> kept;
    for (const Source& s : it->second.sources)
        if (s.kind != Source::Key || IsPadButton(s.name) != pad) kept.push_back(s);
    // The new key first, so the row shows it first.
    kept.insert(kept.begin(), Source{Source::Key, k});
    it->second.sources = std::move(kept);
    it->second.binding = Join(it->second.sources);
    it->second.chosen = true;
    return true;
}

std::string InputMap::KeysText(std::string_view action) {
    const Action* a = Find(action);
    std::string out;
    if (!a) return out;
    for (const Source& s : a->sources) {
        if (s.kind != Source::Key) continue;
        if (!out.empty()) out += " / ";
        out += s.name;
    }
    return out;
}

void InputMap::ResetBindings() {
    for (auto& [name, a] : S().actions) Configure(name, a);
}

}  // namespace kavrel
