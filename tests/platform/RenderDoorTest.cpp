// The render door: the backend includes nothing of the engine and is handed plain frames with
// meshes and pictures by handle; the interface is laid out once a frame and that layout serves
// the frame's touches; the window's queued events are dispatched at the frame's first step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "tests/platform/RecordingBackends.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

// The backends and the door headers may include only each other and the standard and system
// headers: anything else of ours would let the engine back in.
TEST(RenderDoorTest, BackendsIncludeNothingOfTheEngine) {
    const fs::path root = fs::path(KAVREL_SOURCE_DIR) / "platform" / "render";
    const std::vector<std::string> door = {"platform/render/RenderBackend.hpp",
                                           "platform/render/DrawList.hpp"};
    std::vector<fs::path> files = {root / "RenderBackend.hpp", root / "DrawList.hpp"};
    for (const auto& e : fs::directory_iterator(root / "detail")) files.push_back(e.path());
    ASSERT_GE(files.size(), 5u);
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const fs::path& f : files) {
        std::ifstream in(f);
        ASSERT_TRUE(in) << f;
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string inc = m[1];
            bool allowed = std::find(door.begin(), door.end(), inc) != door.end() ||
                           inc.rfind("platform/render/detail/", 0) == 0;
            EXPECT_TRUE(allowed) << f.filename() << " includes " << inc;
        }
    }
}

// A screen with one button filling its upper half, and a camera looking at a box.
class RenderDoorEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::SetScreenSize({320, 180});
        SceneManager::Register("DoorFixture", [this](Scene& s) {
            s.add("Cam").add<Camera>();
            auto& box = s.add("Box");
            box.transform().setLocalPosition({0, 0, 5});
            mesh = Mesh::Box();
            box.add<MeshRenderer>().mesh = mesh;
            auto& canvasObj = s.add("Canvas");
            canvasObj.add<RectTransform>();
            canvasObj.add<Canvas>().referenceResolution = {320, 180};
            auto& b = canvasObj.add("Go");
            auto& rt = b.add<RectTransform>();
            rt.anchorMin = {0, 0.5f};
            rt.anchorMax = {1, 1};
            rt.sizeDelta = {0, 0};
            b.add<Image>();
            b.add<Button>().onClick.AddListener([this] { pressedInFrame.push_back(Time::frameCount()); });
        });
        SceneManager::LoadScene("DoorFixture");
        engine->Step();
    }
    void TearDown() override {
        engine->SetInputDispatch(nullptr);
        Input::SetScreenSize({1920, 1080});
    }
    test::CallLog log;
    test::TestEngine engine;
    std::shared_ptr<Mesh> mesh;
    std::vector<long long> pressedInFrame;
};

TEST_F(RenderDoorEngineTest, OneLayoutAFrameServesTheDrawingAndTheFramesTaps) {
    auto r = std::make_unique<test::RecordingRender>(log);
    test::RecordingRender* render = r.get();
    engine->SetRenderBackend(std::move(r));
    engine->Step();
    // The window's taps, as its dispatch step plays them: on the interface as last drawn.
    int tapsDue = 0;
    engine->SetInputDispatch([&] {
        for (; tapsDue > 0; --tapsDue) UiPointer::Main().Click(engine->interfaceLayout(), {160, 150});
    });
    for (int frame = 0; frame < 6; ++frame) {
        tapsDue = frame % 2 == 0 ? 2 : 0;
        uint64_t before = UiLayout::builds();
        engine->Step();
        EXPECT_EQ(UiLayout::builds() - before, 1u) << "frame " << frame << " laid the interface out once";
    }
    EXPECT_EQ(pressedInFrame.size(), 6u);
    EXPECT_FALSE(render->last.ui.empty()) << "the button is drawn from the same layout";

    // Headless, nothing is laid out until a tap needs it, and then once for the frame.
    engine->SetRenderBackend(nullptr);
    uint64_t before = UiLayout::builds();
    tapsDue = 0;
    engine->StepFrames(3);
    EXPECT_EQ(UiLayout::builds(), before);
    tapsDue = 3;
    engine->Step();
    EXPECT_EQ(UiLayout::builds() - before, 1u);
    EXPECT_EQ(pressedInFrame.size(), 9u);
}

TEST_F(RenderDoorEngineTest, QueuedInputIsDispatchedAtTheFramesFirstStep) {
    auto r = std::make_unique<test::RecordingRender>(log);
    auto net = std::make_unique<test::RecordingNet>(log, false);
    engine->SetRenderBackend(std::move(r));
    engine->SetNetBackend(std::move(net));
    bool tap = false;
    engine->SetInputDispatch([&] {
        log.push_back("input");
        if (tap) UiPointer::Main().Click(engine->interfaceLayout(), {160, 150});
        tap = false;
    });
    log.clear();
    tap = true;
    long long frameBefore = Time::frameCount();
    EXPECT_TRUE(pressedInFrame.empty()) << "nothing is pressed before the frame runs";
    engine->Step();
    EXPECT_EQ(log, (test::CallLog{"input", "receive", "send", "draw"}));
    ASSERT_EQ(pressedInFrame.size(), 1u);
    EXPECT_EQ(pressedInFrame[0], frameBefore + 1) << "the press lands inside the frame that dispatched it";
}

TEST_F(RenderDoorEngineTest, MeshesAndPicturesTravelByHandleWithTheirVersion) {
    auto r = std::make_unique<test::RecordingRender>(log);
    test::RecordingRender* render = r.get();
    engine->SetRenderBackend(std::move(r));
    engine->Step();
    ASSERT_EQ(render->last.meshes.size(), 1u);
    const MeshData first = render->last.meshes[0];
    EXPECT_EQ(first.handle, mesh->renderHandle.id());
    EXPECT_EQ(first.vertexCount, mesh->vertices.size());
    engine->Step();
    EXPECT_EQ(render->last.meshes[0].handle, first.handle);
    EXPECT_EQ(render->last.meshes[0].version, first.version) << "an unchanged mesh keeps its version";
    mesh->RecalculateNormals();
    engine->Step();
    EXPECT_EQ(render->last.meshes[0].handle, first.handle);
    EXPECT_NE(render->last.meshes[0].version, first.version) << "an edited mesh is uploaded again";
    // A copy is another mesh to the backend, even with the same vertices.
    Mesh copy = *mesh;
    EXPECT_NE(copy.renderHandle.id(), mesh->renderHandle.id());
}

TEST_F(RenderDoorEngineTest, MainCameraComesFromTheRegistry) {
    GameObject* cam = SceneManager::GetActiveScene()->find("Cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(Camera::main(), nullptr) << "untagged";
    cam->setTag("MainCamera");
    EXPECT_EQ(Camera::main(), cam->get<Camera>());
    cam->get<Camera>()->setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr) << "a disabled camera leaves the registry";
    cam->get<Camera>()->setEnabled(true);
    cam->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_TRUE(Camera::allCameras().empty());
}

}  // namespace
