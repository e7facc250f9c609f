// kavrel: the game. On a desktop it opens its window; `--headless` runs it with a fixed frame
// time and no window; `--script` drives it with the automation console.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "KavrelRevision.hpp"
#include "content/Content.hpp"
#include "content/LobbyScenes.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Display.hpp"

using namespace kavrel;

namespace {

// Turns the command line into settings, builds one Engine and hands it to a single driver: the
// script console, the window, the dedicated host's loop or a plain frame loop. Options are checked
// before the engine exists, and bad ones exit with 2. The first scene or the host is started next,
// and one frame runs before a driver is chosen. A window that cannot open falls through to the
// plain loop with the same engine. The signal handler shares only the stop flag with the host
// loop, which reads it between frames.
volatile std::sig_atomic_t gStop = 0;
// Storing to a volatile sig_atomic_t is one of the few things a signal handler may do, so stopping
// the host is left to main.
void OnStopSignal(int) {
    gStop = 1;
}

void Usage() {
    std::printf(
        "usage: kavrel [--headless] [--size WxH] [--fullscreen] [--data-dir DIR] [--frame-time SECONDS]\n"
        "              [--config FILE] [--set KEY=VALUE]... [--script FILE|-] [--seconds N] [--fast]\n"
        "       kavrel --headless --host [--room NAME] [--port P] [--public] [--script FILE|-]\n"
        "       kavrel --version\n"
        "  --headless     no window; frames of a fixed length (default 1/60 s)\n"
        "  --size WxH     window or off-screen picture size (default 1280x720)\n"
        "  --fullscreen   open the window full screen (F11 switches)\n"
        "  --script FILE  run automation commands from FILE ('-' for standard input);\n"
        "                 frames then run as fast as they can\n"
        "  --seconds N    without a script: stop after N seconds of game time\n"
        "                 (default: two seconds after the garage opens)\n"
        "  --fast         without a script: do not pace frames to the clock\n"
        "  --host         a dedicated room host with no player of its own; runs until SIGTERM\n"
        "  --room NAME    the advertised room name (setting net_room_name)\n"
        "  --port P       the game port (setting net_port)\n"
        "  --public       list the room on the studio's service too (setting net_public)\n");
}

}  // namespace

int main(int argc, char** argv) {
    EngineConfig cfg;
    std::string script;
    double runSeconds = -1;
    bool headless = false;
    bool paced = true;
    WindowOptions window;
    bool host = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kavrel: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--headless")
            headless = true;
        else if (a == "--data-dir")
            cfg.dataDir = next();
        else if (a == "--frame-time")
            cfg.frameTime = std::strtof(next().c_str(), nullptr);
        else if (a == "--script")
            script = next();
        else if (a == "--seconds")
            runSeconds = std::strtod(next().c_str(), nullptr);
        else if (a == "--size") {
            std::string v = next();
            if (!Display::ParseSize(v, window.width, window.height) ||
                !Display::SetSize(window.width, window.height)) {
                std::fprintf(stderr, "kavrel: --size wants WxH between 16x16 and 8192x8192, not %s\n",
                             v.c_str());
                return 2;
            }
        } else if (a == "--fullscreen")
            window.fullscreen = true;
        else if (a == "--fast")
            paced = false;
        else if (a == "--host")
            host = true;
        else if (a == "--room")
            Config::Set("net_room_name", next());
        else if (a == "--port")
            Config::Set("net_port", next());
        else if (a == "--public")
            Config::Set("net_public", "true");
        else if (a == "--config")
            Config::LoadFile(next());
        else if (a == "--set") {
            std::string kv = next();
            size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "kavrel: --set wants KEY=VALUE\n");
                return 2;
            }
            Config::Set(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--version") {
            std::printf("kavrel %s (%s)\n", Application::version().c_str(), SourceRevision());
            return 0;
        } else {
            std::fprintf(stderr, "kavrel: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    if (!(cfg.frameTime > 0 && cfg.frameTime < 1)) {
        std::fprintf(stderr, "kavrel: --frame-time must be between 0 and 1 second\n");
        return 2;
    }
    if (host && !headless) {
        std::fprintf(stderr, "kavrel: --host runs only with --headless\n");
        return 2;
    }
    // A script drives the game through the console; a window is for a person.
    bool windowed = !headless && script.empty();
    if (windowed && !Display::HasDesktop()) {
        Log::Warning("No display found: running headless");
        windowed = false;
    }
    cfg.headless = !windowed;

    Engine engine(cfg);
    engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
    RegisterGameContent();
    Display::InstallConsoleCommands();

    std::string lastScene;
    engine.AddFrameEndHook([&] {
        std::string now = SceneManager::ActiveSceneName();
        if (now != lastScene) {
            lastScene = now;
            Log::Info("Scene: " + now);
        }
    });
    if (host) {
        std::signal(SIGTERM, OnStopSignal);
        std::signal(SIGINT, OnStopSignal);
        if (!StartDedicatedHost(engine)) return 1;
    } else {
        SceneManager::LoadScene("GPGScene");
    }
    engine.Step();

    if (!script.empty()) {
        Automation console(engine);
        if (script == "-") {
            console.Run(std::cin, std::cout);
        } else {
            std::ifstream in(script);
            if (!in) {
                std::fprintf(stderr, "kavrel: cannot read script %s\n", script.c_str());
                return 2;
            }
            console.Run(in, std::cout);
        }
        return 0;
    }

    if (windowed) {
        double end = runSeconds >= 0 ? Time::time() + runSeconds : -1;
        std::string why;
        if (Display::RunWindow(
                engine, window, [&] { return end < 0 || Time::time() < end; }, &why))
            return 0;
        Log::Warning("No window (" + why + "): running headless");
    }

    // A person watching sees the game at its own speed, and web requests get real time to answer.
    using Clock = std::chrono::steady_clock;
    if (host) {
        // Paced, so the room's peers see a steady host.
        auto next = Clock::now();
        while (!gStop && !engine.quitRequested()) {
            engine.Step();
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cfg.frameTime));
            std::this_thread::sleep_until(next);
        }
        StopDedicatedHost();
        engine.Step();
        // A published room is taken off the studio's list before the host goes (2 s at most).
        for (int i = 0; i < 120 && DedicatedHostFinishing(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            engine.Step();
        }
        return 0;
    }
    auto nextFrame = Clock::now();
    auto frame = [&] {
        engine.Step();
        if (!paced) return;
        nextFrame +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cfg.frameTime));
        std::this_thread::sleep_until(nextFrame);
    };
    if (runSeconds >= 0) {
        double end = Time::time() + runSeconds;
        while (Time::time() < end && !engine.quitRequested()) frame();
        return 0;
    }
    // Launch to the garage, then a little longer so the garage settles.
    const auto limit = std::chrono::seconds(120);
    const auto started = Clock::now();
    while (SceneManager::ActiveSceneName() != "Garage" && Clock::now() - started < limit &&
           !engine.quitRequested())
        frame();
    if (SceneManager::ActiveSceneName() != "Garage") {
        Log::Error("The garage did not open within 120 s");
        return 1;
    }
    double settle = Time::time() + 2;
    while (Time::time() < settle && !engine.quitRequested()) frame();
    return 0;
}
