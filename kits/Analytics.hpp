#pragma once
// Analytics events. Every event is kept in memory (for tests and the console) and appended as
// one JSON line to "analytics.log" in the data folder; the setting "analytics_log" = "off"
// turns the file off.
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

enum class ErrorSeverity { Undefined, Debug, Info, Warning, Error, Critical };
enum class ProgressionStatus { Undefined, Start, Complete, Fail };

const char* ErrorSeverityName(ErrorSeverity s);          // "Warning", ...
const char* ProgressionStatusName(ProgressionStatus s);  // "Start", "Complete", "Fail", ...

struct AnalyticsEvent {
    std::string kind;    // "design", "error", "progression"
    std::string name;    // design event name, error message or progression name
    std::string detail;  // severity or status name; empty for design events
    double value = 0;
    bool hasValue = false;
    double time = 0;  // seconds since the epoch
};

class Analytics {
  public:
    static void DesignEvent(std::string_view name);
    static void DesignEvent(std::string_view name, double value);
    static void ErrorEvent(ErrorSeverity severity, std::string_view message);
    static void ProgressionEvent(ProgressionStatus status, std::string_view name);

    static std::vector<AnalyticsEvent> Recorded();
    static void Clear();  // the in-memory list only; the log file is kept
};

}  // namespace kavrel
