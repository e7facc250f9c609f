#include "platform/automation/Automation.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/UiCheck.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

std::map<std::string, Automation::Command, std::less<>>& AddedCommands() {
    static std::map<std::string, Automation::Command, std::less<>> commands;
    return commands;
}

std::vector<std::string_view> SplitPath(std::string_view p) {
    std::vector<std::string_view> parts;
    while (!p.empty()) {
        size_t s = p.find('/');
        if (s != 0) parts.push_back(p.substr(0, s));
        if (s == std::string_view::npos) break;
        p.remove_prefix(s + 1);
    }
    return parts;
}

bool PathEndsWith(const GameObject& obj, const std::vector<std::string_view>& parts) {
    const GameObject* o = &obj;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!o || o->name() != *it) return false;
        o = o->parent();
    }
    return true;
}

void Collect(GameObject& obj, const std::vector<std::string_view>& parts, std::vector<GameObject*>& out) {
    if (obj.destroyed()) return;
    if (PathEndsWith(obj, parts)) out.push_back(&obj);
    for (size_t i = 0; i < obj.childCount(); ++i) Collect(obj.child(i), parts, out);
}

std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// First word and the rest of the line.
std::pair<std::string, std::string> Split(std::string_view s) {
    std::string t = Trim(s);
    size_t sp = t.find_first_of(" \t");
    if (sp == std::string::npos) return {t, ""};
    return {t.substr(0, sp), Trim(std::string_view(t).substr(sp + 1))};
}

std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Hex(Color32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    return buf;
}

// Waits longer than this much game time are refused: a script that asks for more is wrong, and
// would hold the console without an answer.
constexpr double kMaxWaitSeconds = 24 * 60 * 60;

bool ParseHex(std::string_view s, Color32& out) {
    // strtoul alone would take signs and spaces ("-0-0-0-0").
    if (s.size() != 8 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    unsigned v[4];
    for (int i = 0; i < 4; ++i) {
        std::string byte(s.substr(i * 2, 2));
        char* end = nullptr;
        v[i] = static_cast<unsigned>(std::strtoul(byte.c_str(), &end, 16));
        if (!end || *end) return false;
    }
    out = Color32(v[0], v[1], v[2], v[3]);
    return true;
}

bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == 0 && std::isfinite(out);
}

// A number that fits a float: 1e39 would be stored as infinity.
bool ParseFloat(const std::string& s, float& out) {
    double d;
    if (!ParseDouble(s, d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// A whole number that fits an int: anything else would not convert to one.
bool ParseInt(const std::string& s, int& out) {
    double d;
    if (!ParseDouble(s, d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(d);
    return true;
}

// Texts shown on screen may hold anything; quoted, they stay on their line.
std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return Log::OneLine(q) + "\"";
}

void Dump(GameObject& obj, int depth, std::ostringstream& out) {
    if (obj.destroyed()) return;
    if (out.tellp() > 0) out << "\n";
    out << std::string(depth * 2, ' ') << obj.name() << " shown=" << (obj.activeInHierarchy() ? 1 : 0);
    if (auto* s = obj.get<Selectable>()) out << " pressable=" << (s->CanUse().ok() ? 1 : 0);
    if (auto* t = obj.get<Text>()) out << " text=" << Quote(t->text);
    if (auto* f = obj.get<InputField>()) out << " text=" << Quote(f->text());
    if (auto* sl = obj.get<Slider>()) out << " value=" << Num(sl->value());
    if (auto* tg = obj.get<Toggle>()) out << " value=" << (tg->isOn() ? 1 : 0);
    if (auto* im = obj.get<Image>(); im && im->type == Image::Type::Filled)
        out << " fill=" << Num(im->fillAmount());
    for (size_t i = 0; i < obj.childCount(); ++i) Dump(obj.child(i), depth + 1, out);
}

}  // namespace

std::vector<GameObject*> Automation::FindAll(std::string_view nameOrSuffix) {
    auto parts = SplitPath(nameOrSuffix);
    std::vector<GameObject*> all;
    if (parts.empty()) return all;
    for (Scene* s : SceneManager::LoadedScenes())
        for (auto& r : s->roots()) Collect(*r, parts, all);
    std::stable_partition(all.begin(), all.end(), [](GameObject* g) { return g->activeInHierarchy(); });
    return all;
}

GameObject* Automation::Find(std::string_view nameOrSuffix) {
    auto all = FindAll(nameOrSuffix);
    return all.empty() ? nullptr : all.front();
}

std::pair<std::string, std::string> Automation::SplitLine(std::string_view line) {
    return Split(line);
}

std::string Automation::Execute(std::string_view rawLine) {
    // Whatever a command does between frames may change what is shown: the next touch or
    // `press` lays the interface out afresh.
    struct ShownMayChange {
        Engine& engine;
        ~ShownMayChange() { engine.InvalidateInterfaceLayout(); }
    } shownMayChange{engine_};
    std::string answer = Answer(rawLine);
    // An answer echoes names, keys and texts it was given: escaped as the log escapes them, it
    // keeps to its line; a ui dump keeps one line per object.
    if (Split(rawLine).first != "ui") return Log::OneLine(answer);
    std::string out;
    for (size_t start = 0;;) {
        size_t end = answer.find('\n', start);
        out += Log::OneLine(std::string_view(answer).substr(start, end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

std::string Automation::Answer(std::string_view rawLine) {
    auto [cmd, rest] = Split(rawLine);
    if (cmd.empty() || cmd[0] == '#') return "";
    auto noObject = [](const std::string& n) { return "error: no object named '" + n + "'"; };

    if (cmd == "frames") {
        double n;
        if (!ParseDouble(rest, n) || n < 0 || n > std::numeric_limits<int>::max())
            return "error: frames needs a count";
        if (n * engine_.config().frameTime > kMaxWaitSeconds)
            return "error: frames beyond a day of game time";
        engine_.StepFrames(static_cast<int>(n));
        return "ok";
    }
    if (cmd == "seconds") {
        double s;
        if (!ParseDouble(rest, s) || s < 0) return "error: seconds needs a duration";
        if (s > kMaxWaitSeconds) return "error: seconds beyond a day of game time";
        engine_.StepSeconds(s);
        return "ok";
    }
    if (cmd == "scene") return SceneManager::ActiveSceneName();
    if (cmd == "until-scene") {
        auto [name, maxText] = Split(rest);
        double maxS = 30;
        if (name.empty()) return "error: until-scene needs a scene name";
        if (!maxText.empty() && (!ParseDouble(maxText, maxS) || maxS < 0)) return "error: bad time limit";
        if (maxS > kMaxWaitSeconds) return "error: time limit beyond a day of game time";
        // Both clocks bound the wait: game time for scripted timers, the wall clock for web requests.
        double until = Time::unscaledTime() + maxS;
        auto wallEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxS);
        while (SceneManager::ActiveSceneName() != name && !engine_.quitRequested()) {
            bool gameTimeLeft = Time::unscaledTime() < until;
            bool wallTimeLeft = std::chrono::steady_clock::now() < wallEnd;
            if (!gameTimeLeft && !wallTimeLeft) break;
            engine_.Step();
            // Out of game time but waiting on the world: let it catch up instead of spinning.
            if (!gameTimeLeft) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return SceneManager::ActiveSceneName() == name ? name
                                                       : "error: still in " + SceneManager::ActiveSceneName();
    }
    if (cmd == "press") {
        GameObject* g = Find(rest);
        if (!g) return noObject(rest);
        auto* b = g->get<Button>();
        if (!b) return "error: '" + rest + "' is not a button";
        // A finger at the button's drawn centre would land on whatever covers it.
        if (b->CanUse().ok() && engine_.interfaceLayout().Covering(*g)) return "blocked";
        UiResult r = b->Press();
        return r.ok() ? "pressed" : r.reason();
    }
    if (cmd == "slider") {
        size_t sp = rest.find_last_of(" \t");
        if (sp == std::string::npos) return "error: slider needs a name and a value";
        std::string name = Trim(std::string_view(rest).substr(0, sp));
        float v;
        if (!ParseFloat(Trim(std::string_view(rest).substr(sp + 1)), v)) return "error: bad slider value";
        GameObject* g = Find(name);
        if (!g) return noObject(name);
        auto* s = g->get<Slider>();
        if (!s) return "error: '" + name + "' is not a slider";
        UiResult r = s->Slide(v);
        return r.ok() ? "ok " + Num(s->value()) : r.reason();
    }
    if (cmd == "input") {
        auto [name, text] = Split(rest);
        GameObject* g = Find(name);
        if (!g) return noObject(name);
        auto* f = g->get<InputField>();
        if (!f) return "error: '" + name + "' is not an input field";
        UiResult r = f->Select();
        if (!r.ok()) return r.reason();
        f->setText(text);
        f->Submit();
        return "ok " + Quote(f->text());
    }
    if (cmd == "ui") {
        GameObject* g = Find(rest);
        if (!g) return noObject(rest);
        std::ostringstream out;
        Dump(*g, 0, out);
        return out.str();
    }
    if (cmd == "get" || cmd == "set") {
        auto [type, rest2] = Split(rest);
        auto [key, value] = Split(rest2);
        if (key.empty()) return "error: " + cmd + " needs a type and a key";
        if (cmd == "get") {
            if (!PlayerStore::HasKey(key)) return "absent";
            if (type == "int") return std::to_string(PlayerStore::GetInt(key));
            if (type == "float") return Num(PlayerStore::GetFloat(key));
            if (type == "string") return Log::OneLine(PlayerStore::GetString(key));
            if (type == "bool") return PlayerStore::GetBool(key) ? "true" : "false";
            if (type == "color") return Hex(PlayerStore::GetColor32(key));
            return "error: unknown type '" + type + "'";
        }
        if (type == "int") {
            int i;
            if (!ParseInt(value, i)) return "error: not an integer";
            PlayerStore::SetInt(key, i);
        } else if (type == "float") {
            float f;
            if (!ParseFloat(value, f)) return "error: not a number a float holds";
            PlayerStore::SetFloat(key, f);
        } else if (type == "string") {
            PlayerStore::SetString(key, value);
        } else if (type == "bool") {
            if (value != "true" && value != "false" && value != "1" && value != "0")
                return "error: not a boolean";
            PlayerStore::SetBool(key, value == "true" || value == "1");
        } else if (type == "color") {
            Color32 c;
            if (!ParseHex(value, c)) return "error: colours are RRGGBBAA";
            PlayerStore::SetColor32(key, c);
        } else {
            return "error: unknown type '" + type + "'";
        }
        return "ok";
    }
    if (cmd == "del") {
        if (rest.empty()) return "error: del needs a key";
        PlayerStore::DeleteKey(rest);
        return "ok";
    }
    if (cmd == "drag") {
        // A finger dragged across the screen, played out over the following frames.
        std::istringstream in(rest);
        float x0, y0, x1, y1;
        int moves = 8;
        if (!(in >> x0 >> y0 >> x1 >> y1)) return "error: drag needs X0 Y0 X1 Y1 [MOVES]";
        if (!(in >> moves)) moves = 8;
        if (moves < 1 || moves > 1000) return "error: moves must be 1 to 1000";
        // The finger reaches the interface too, as the mouse does in the window: a drag along a
        // scroll view scrolls it.
        UiPointer& finger = UiPointer::Main();
        Vector2 from{x0, y0}, to{x1, y1};
        finger.Down(engine_.interfaceLayout(), from);
        Input::InjectDrag(from, to, moves);
        int guard = 0;
        while (Input::dragPending() && guard++ < moves + 4) {
            engine_.Step();
            float t = std::min(1.0f, static_cast<float>(guard) / static_cast<float>(moves));
            finger.Move(engine_.interfaceLayout(), from + (to - from) * t);
        }
        finger.Up(engine_.interfaceLayout(), to);
        return "ok";
    }
    if (cmd == "key") {
        auto [name, state] = Split(rest);
        if (name.empty() || (state != "down" && state != "up"))
            return "error: key needs a name and down or up";
        Input::SetKey(name, state == "down");
        return "ok";
    }
    if (cmd == "layout") {
        // The shown screen checked as laid out: labels over labels or buttons, or outside their box.
        std::vector<UiLayoutFault> faults = CheckLayout(engine_.interfaceLayout());
        if (faults.empty()) return "ok";
        std::string out = std::to_string(faults.size()) + (faults.size() == 1 ? " fault: " : " faults: ");
        for (size_t i = 0; i < faults.size(); ++i) out += (i ? "; " : "") + Describe(faults[i]);
        return out;
    }
    if (cmd == "echo") return Log::OneLine(rest);  // a script's own text, kept to its line too
    if (cmd == "quit") {
        quit_ = true;
        return "bye";
    }
    if (auto it = AddedCommands().find(cmd); it != AddedCommands().end()) return it->second(engine_, rest);
    return "error: unknown command '" + cmd + "'";
}

void Automation::AddCommand(std::string name, Command command) {
    AddedCommands()[std::move(name)] = std::move(command);
}

void Automation::RemoveCommand(std::string_view name) {
    if (auto it = AddedCommands().find(name); it != AddedCommands().end()) AddedCommands().erase(it);
}

bool Automation::HasCommand(std::string_view name) {
    return AddedCommands().find(name) != AddedCommands().end();
}

void Automation::Run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!quit_ && !engine_.quitRequested() && std::getline(in, line)) {
        std::string answer = Execute(line);
        if (answer.empty() && (Trim(line).empty() || Trim(line)[0] == '#')) continue;
        out << answer << std::endl;
    }
}

}  // namespace kavrel
