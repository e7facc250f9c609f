#pragma once
// Collects log lines while it lives: every line, or only those of one kind.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.hpp"

namespace kavrel::test {

struct LogCapture {
    std::vector<std::string> lines;

    LogCapture() : LogCapture(std::nullopt) {}
    explicit LogCapture(std::optional<LogType> kind) {
        Log::SetEcho(false);
        id_ = Log::AddListener([this, kind](LogType t, const std::string& l) {
            if (!kind || t == *kind) lines.push_back(l);
        });
    }
    explicit LogCapture(LogType kind) : LogCapture(std::optional<LogType>(kind)) {}
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { Log::RemoveListener(id_); }

    // Whether any collected line contains `part`.
    bool has(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](auto& l) { return l.find(part) != std::string::npos; });
    }
    bool mentions(const std::string& part) const { return has(part); }

  private:
    int id_ = 0;
};

}  // namespace kavrel::test
