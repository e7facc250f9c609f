#include "platform/Log.hpp"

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
    std::string text(line);
    if (echo) {
        std::printf("[%s] %s\n", LogTypeName(type), text.c_str());
        std::fflush(stdout);
    }
    for (auto& fn : copy) fn(type, text);
}

int Log::AddListener(Listener fn) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // Ids count up and aren't handed out again, so a stale id can't remove another listener.
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(fn));
    return id;
}

void Log::RemoveListener(int id) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Log::SetEcho(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    s.echo = on;
}

}  // namespace kavrel
