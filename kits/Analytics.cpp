#include "kits/Analytics.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/files/Device.hpp"

namespace kavrel {

namespace {

struct State {
    std::mutex mutex;
    std::vector<AnalyticsEvent> events;
    bool fileFailed = false;  // report a broken log file once, not on every event
};

State& S() {
    static State s;
    return s;
}

double Now() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

void Record(AnalyticsEvent e) {
    e.time = Now();
    bool toFile = Config::GetBool("analytics_log", true);
    std::string path =
        toFile ? (std::filesystem::path(Device::persistentDataPath()) / "analytics.log").string() : "";

    Json line;
    line["time"] = e.time;
    line["kind"] = e.kind;
    line["name"] = e.name;
    if (!e.detail.empty()) line[e.kind == "error" ? "severity" : "status"] = e.detail;
    if (e.hasValue) line["value"] = e.value;
    // Replacing bad UTF-8 keeps one malformed message from losing the line.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.events.push_back(std::move(e));
    if (!toFile) return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text << '\n';
    if (!out.flush()) {
        if (!s.fileFailed) Log::Warning("Analytics: cannot append to " + path);
        s.fileFailed = true;
    } else {
        s.fileFailed = false;
    }
}

}  // namespace

const char* ErrorSeverityName(ErrorSeverity s) {
    switch (s) {
        case ErrorSeverity::Undefined:
            return "Undefined";
        case ErrorSeverity::Debug:
            return "Debug";
        case ErrorSeverity::Info:
            return "Info";
        case ErrorSeverity::Warning:
            return "Warning";
        case ErrorSeverity::Error:
            return "Error";
        case ErrorSeverity::Critical:
            return "Critical";
    }
    return "Undefined";
}

const char* ProgressionStatusName(ProgressionStatus s) {
    switch (s) {
        case ProgressionStatus::Undefined:
            return "Undefined";
        case ProgressionStatus::Start:
            return "Start";
        case ProgressionStatus::Complete:
            return "Complete";
        case ProgressionStatus::Fail:
            return "Fail";
    }
    return "Undefined";
}

void Analytics::DesignEvent(std::string_view name) {
    Record({"design", std::string(name), "", 0, false, 0});
}

void Analytics::DesignEvent(std::string_view name, double value) {
    Record({"design", std::string(name), "", value, true, 0});
}

void Analytics::ErrorEvent(ErrorSeverity severity, std::string_view message) {
    Record({"error", std::string(message), ErrorSeverityName(severity), 0, false, 0});
}

void Analytics::ProgressionEvent(ProgressionStatus status, std::string_view name) {
    Record({"progression", std::string(name), ProgressionStatusName(status), 0, false, 0});
}

std::vector<AnalyticsEvent> Analytics::Recorded() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.events;
}

void Analytics::Clear() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.events.clear();
}

}  // namespace kavrel
