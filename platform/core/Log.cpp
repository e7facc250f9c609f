#include "platform/core/Log.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

namespace kavrel {
namespace {
struct LogState {
    std::mutex mu;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextId = 1;
    bool echo = true;
};
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* LogTypeName(LogType t) {
    switch (t) {
        case LogType::Log:
            return "Log";
        case LogType::Warning:
            return "Warning";
        case LogType::Error:
            return "Error";
        case LogType::Assert:
            return "Assert";
        case LogType::Exception:
            return "Exception";
    }
    return "Log";
}

void Log::Write(LogType type, std::string_view line) {
    auto& s = state();
    std::vector<Listener> copy;
    bool echo;
    {
        std::lock_guard lock(s.mu);
        copy.reserve(s.listeners.size());
        for (auto& [id, fn] : s.listeners) copy.push_back(fn);
        echo = s.echo;
    }
    std::string text = OneLine(line);
    if (echo) std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), text.c_str());
    for (auto& fn : copy) fn(type, text);
}

int Log::AddListener(Listener fn) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(fn));
    return id;
}

void Log::RemoveListener(int id) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

std::string Log::OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        }
    }
    return out;
}

void Log::SetEcho(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    s.echo = on;
}

}  // namespace kavrel
