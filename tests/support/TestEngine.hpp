#pragma once
// A fresh engine in a temporary data folder, for tests that drive scenes frame by frame.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"

namespace kavrel::test {

inline std::string MakeTempDir(const std::string& tag) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               ("kavrel-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

class TestEngine {
  public:
    explicit TestEngine(std::string dataDir = "", EngineConfig cfg = {}) {
        Log::SetEcho(std::getenv("KAVREL_TEST_ECHO") != nullptr);
        dir_ = dataDir.empty() ? MakeTempDir("test") : dataDir;
        owned_ = dataDir.empty();
        cfg.dataDir = dir_;
        cfg_ = cfg;
        engine_ = std::make_unique<Engine>(cfg_);
    }
    ~TestEngine() {
        engine_.reset();
        if (owned_) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    Engine& operator*() { return *engine_; }
    Engine* operator->() { return engine_.get(); }
    const std::string& dir() const { return dir_; }
    // Keep the folder after this engine goes (restart tests).
    void keepDir() { owned_ = false; }
    // A new engine on the same folder and with the same configuration, as after a relaunch.
    void restart() {
        engine_.reset();
        engine_ = std::make_unique<Engine>(cfg_);
    }

  private:
    std::string dir_;
    EngineConfig cfg_;
    bool owned_ = true;
    std::unique_ptr<Engine> engine_;
};

// Steps frames until `done` or `seconds` of real time: peers on loopback need the wall clock to
// pass between frames, not just frames.
inline bool StepRealUntil(Engine& engine, const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        engine.Step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace kavrel::test
