// Console lines against a small engine with one scene of named controls: every line gets an
// answer, the game goes on, and an answer other than a `ui` dump is one line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fuzz/ScratchDir.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/text/Text.hpp"
#include "platform/ui/UI.hpp"

using namespace kavrel;

namespace {

constexpr const char* kScene = "ConsoleFixture";
constexpr size_t kMaxLines = 8;

std::filesystem::path g_dir;
std::unique_ptr<Engine> g_engine;
std::unique_ptr<Automation> g_console;

void Shutdown() {
    g_console.reset();
    g_engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

void BuildFixture(Scene& s) {
    auto& canvas = s.add("Canvas");
    auto& shop = canvas.add("CarShop_Panel");
    auto& window = canvas.add("NoCoinWindow");
    auto& buy = shop.add("BuyButton").add<Button>();
    canvas.add("Under_Panel").add("BuyButton").add<Button>().interactable = false;
    window.add("OkButton").add<Button>();
    window.SetActive(false);
    auto& height = canvas.add("Front_Height").add<Slider>();
    height.setMinValue(-1);
    height.setMaxValue(1);
    canvas.add("Steps").add<Slider>().setWholeNumbers(true);
    canvas.add("Title").add<Text>().text = "گاراژ";
    canvas.add("Name").add<InputField>().characterLimit = 5;
    auto& plate = canvas.add("Plate").add<InputField>();
    plate.contentType = InputField::ContentType::IntegerNumber;
    canvas.add("Music").add<Toggle>();
    auto& fuel = canvas.add("Fuel").add<Image>();
    fuel.type = Image::Type::Filled;
    // Controls that change the tree and the store, as the game's own do.
    buy.onClick.AddListener([&window] { window.SetActive(!window.activeSelf()); });
    auto& start = canvas.add("StartButton").add<Button>();
    start.onClick.AddListener([] {
        PlayerStore::SetInt("Coins", PlayerStore::GetInt("Coins") + 1);
        SceneManager::LoadScene(kScene);
    });
}

// The console steps the game as long as a line asks; lines that would run for more than a few
// frames are left out so each input stays quick. Read the way the console reads them.
bool Quick(std::string_view line) {
    auto [cmd, rest] = Automation::SplitLine(line);
    auto number = [](const std::string& text, double otherwise) {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        return end == text.c_str() ? otherwise : v;
    };
    if (cmd == "frames") return number(rest, 0) <= 8;
    if (cmd == "seconds") return number(rest, 0) <= 0.1;
    if (cmd == "until-scene") {
        auto [name, maxText] = Automation::SplitLine(rest);
        return !maxText.empty() && number(maxText, 1) <= 0.002;  // the default waits 30 s
    }
    if (cmd == "drag") {
        std::istringstream in(rest);
        float x0, y0, x1, y1;
        int moves = 8;
        if (!(in >> x0 >> y0 >> x1 >> y1)) return true;
        if (!(in >> moves)) moves = 8;
        return moves <= 16;
    }
    return true;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetEcho(false);
    g_dir = ScratchDir("console");
    EngineConfig config;
    config.dataDir = g_dir.string();
    g_engine = std::make_unique<Engine>(config);
    g_console = std::make_unique<Automation>(*g_engine);
    // The engine's labels let go of their layouts in the text system when the engine goes, so
    // the text system must outlive the shutdown: made before it is registered, it is destroyed
    // after it runs.
    TextSystem::Get();
    std::atexit(Shutdown);
    SceneManager::Register(kScene, BuildFixture);
    SceneManager::LoadScene(kScene);
    g_engine->StepFrames(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts from the same scene and an empty store.
    PlayerStore::DeleteAll();
    if (SceneManager::ActiveSceneName() != kScene || !Automation::Find("Canvas")) {
        SceneManager::LoadScene(kScene);
        g_engine->StepFrames(2);
    }

    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t n = 0; n < kMaxLines && !input.empty(); ++n) {
        size_t eol = input.find('\n');
        std::string_view line = input.substr(0, eol);
        input = eol == std::string_view::npos ? std::string_view{} : input.substr(eol + 1);
        if (!Quick(line)) continue;
        std::string answer = g_console->Execute(line);
        std::string_view cmd = line.substr(line.find_first_not_of(" \t\r") == std::string_view::npos
                                               ? line.size()
                                               : line.find_first_not_of(" \t\r"));
        bool dump = cmd.substr(0, 3) == "ui " || cmd.substr(0, 3) == "ui\t";
        if (!dump && answer.find('\n') != std::string::npos)
            Finding("answer of more than one line: " + answer);
    }
    return 0;
}
