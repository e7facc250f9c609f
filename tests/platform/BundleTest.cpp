#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/Bundle.hpp"
#include "platform/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class BundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AssetBundle::RegisterBundleScene("map1v8", [](Scene& s) { s.add("City"); });
    }

    AssetBundle::CreateRequest open(const std::string& contents) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << contents;
        }
        auto request = AssetBundle::LoadFromFileAsync(path);
        for (int i = 0; i < 10 && !request.isDone(); ++i) engine->Step();
        return request;
    }

    test::TestEngine engine;
    std::string path = engine.dir() + "/map.bundle";
};

// A file a download left half-written or a stranger's file: an error names it, no scene becomes
// loadable and the frames go on. A name that is not text threw out of the frame (fuzzer).
TEST_F(BundleTest, DamagedFilesAreRefusedWithAReason) {
    struct Case {
        const char* contents;
        std::string error;
    };
    for (const auto& c : {
             Case{"KAVREL-BUNDLE 2\n{\"scenes\":[\"map1v8\"]}", "not a bundle: "},
             Case{"KAVREL-BUNDLE 1\n{not json", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n{\"name\":1,\"scenes\":[\"map1v8\"]}", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n{\"name\":null,\"scenes\":[\"map1v8\"]}", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n{\"name\":{},\"scenes\":[\"map2v8\"]}\n", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n{\"scenes\":\"map1v8\"}", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n[\"map1v8\"]", "damaged bundle manifest: "},
             Case{"KAVREL-BUNDLE 1\n{\"scenes\":[]}", "bundle has no scenes: "},
             Case{"KAVREL-BUNDLE 1\n{\"scenes\":[\"map1v8\",\"map9\"]}",
                  "bundle scene unknown to this game: map9"},
         }) {
        auto request = open(c.contents);
        ASSERT_TRUE(request.isDone()) << c.contents;
        EXPECT_EQ(request.bundle(), nullptr) << c.contents;
        std::string expected = c.error.back() == ' ' ? c.error + path : c.error;
        EXPECT_EQ(request.error(), expected) << c.contents;
        EXPECT_FALSE(SceneManager::IsRegistered("map1v8")) << c.contents;
        engine->Step();
    }

    auto request = open("KAVREL-BUNDLE 1\n{\"name\":\"شهر\",\"scenes\":[\"map1v8\"]}\n");
    ASSERT_NE(request.bundle(), nullptr);
    EXPECT_EQ(request.bundle()->name(), "شهر");
    EXPECT_TRUE(SceneManager::IsRegistered("map1v8"));
    request.bundle()->Unload(false);
    EXPECT_FALSE(SceneManager::IsRegistered("map1v8"));
}

}  // namespace
