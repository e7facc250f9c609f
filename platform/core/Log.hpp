#pragma once
// The game's log: five kinds of line, and listeners (the on-screen log, tests, the console).
// A record is always one line: control characters in it (a service's error body, a database's
// multi-line message) arrive escaped, so no logged text can pass for another line.
#include <functional>
#include <string>
#include <string_view>

namespace kavrel {

enum class LogType { Log, Warning, Error, Assert, Exception };

const char* LogTypeName(LogType t);  // "Log", "Warning", "Error", "Assert", "Exception"

class Log {
  public:
    using Listener = std::function<void(LogType, const std::string&)>;

    static void Info(std::string_view line) { Write(LogType::Log, line); }
    static void Warning(std::string_view line) { Write(LogType::Warning, line); }
    static void Error(std::string_view line) { Write(LogType::Error, line); }
    static void Assert(std::string_view line) { Write(LogType::Assert, line); }
    static void Exception(std::string_view line) { Write(LogType::Exception, line); }
    static void Write(LogType type, std::string_view line);

    // Returns an id for RemoveListener. Listeners run on the thread that logged.
    static int AddListener(Listener fn);
    static void RemoveListener(int id);

    // Standard error echo: "[Kind] line"; on by default, tests may turn it off. Standard output
    // is left to the automation console's answers.
    static void SetEcho(bool on);

    // `text` with every control character escaped: "\n", "\r", "\t", else "\xHH".
    static std::string OneLine(std::string_view text);
};

}  // namespace kavrel
