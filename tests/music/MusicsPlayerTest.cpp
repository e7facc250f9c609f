// The in-car music player on folders of real files: which files it takes, how many, the order it
// plays them in, and that switching it off and on keeps what it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "music/MusicsPlayer.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

// Tables of presses hold plain functions, not member pointers: GCC 12's sanitizer build loses the
// fixture's `this` when a member pointer from a table is called in a loop.
using Press = void (*)(MusicsPlayer&);

class MusicsPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::MakeTempDir("music");
        SceneManager::Register("MusicTest", [this](Scene& scene) {
            GameObject& o = scene.add("City");
            player = &o.add<MusicsPlayer>();
            player->locations = folders;
            player->source = o.add("Music").add<AudioSource>();
            player->source->playOnAwake = false;
            player->TrackNameText = o.add("TrackNameText").add<RtlText>();
            player->Play_Button = o.add("Play_Button").add<Button>();
            player->Stop_Button = o.add("Stop_Button").add<Button>();
            player->Pause_Button = o.add("Pause_Button").add<Button>();
            player->MusicLoadingText = o.add("MusicLoadingText");
            player->MusicLoadingText->SetActive(false);
        });
    }
    void TearDown() override {
        fs::remove_all(root);
        Config::Reset();
    }
    void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    void Open() {
        SceneManager::LoadScene("MusicTest");
        engine->StepFrames(2);
    }
    // Switched on, with every load it started done.
    void TurnOnAndLoad() {
        player->Turn();
        engine->StepFrames(5);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& c : player->clips) out.push_back(c->name);
        return out;
    }

    test::TestEngine engine;
    std::string root;
    std::vector<std::string> folders;
    MusicsPlayer* player = nullptr;
};

TEST_F(MusicsPlayerTest, TakesOnlyExactExtensionsFromEveryFolderAndMakesMissingOnes) {
    folders = {root + "/Kavrel", root + "/Download", root + "/missing"};
    for (const char* f : {"Kavrel/b.wav", "Kavrel/a.mp3", "Kavrel/c.WAV", "Kavrel/d.txt", "Kavrel/e.Mp3",
                          "Kavrel/sub/f.mp3", "Download/g.mp3"})
        Touch(fs::path(root) / f);
    Open();
    EXPECT_TRUE(fs::is_directory(root + "/missing"));
    TurnOnAndLoad();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.mp3", "b.wav", "g.mp3"}));
    EXPECT_EQ(player->clips[0]->path, root + "/Kavrel/a.mp3");

    // Plays them in order through the car's source, the name on screen, and wraps both ways.
    player->Play();
    EXPECT_EQ(player->source->clip, player->clips[0]);
    EXPECT_TRUE(player->source->isPlaying());
    EXPECT_EQ(player->TrackNameText->text, "a.mp3");
    EXPECT_FALSE(player->Play_Button->interactable);
    const Press forward = [](MusicsPlayer& p) { p.Forward(); };
    const Press backward = [](MusicsPlayer& p) { p.Backward(); };
    struct Step {
        Press press;
        const char* track;
    };
    const Step steps[] = {
        {forward, "b.wav"}, {forward, "g.mp3"}, {forward, "a.mp3"}, {backward, "g.mp3"}, {backward, "b.wav"}};
    for (const Step& s : steps) {
        s.press(*player);
        EXPECT_EQ(player->TrackNameText->text, s.track);
        EXPECT_EQ(player->source->clip->name, s.track);
    }
    player->Pause();
    EXPECT_TRUE(player->source->isPaused());
    EXPECT_TRUE(player->Play_Button->interactable);
    EXPECT_FALSE(player->Pause_Button->interactable);
    player->Stop();
    EXPECT_FALSE(player->source->isPlaying());
    EXPECT_FALSE(player->Stop_Button->interactable);
    player->VolumeChanger(0.25f);
    EXPECT_FLOAT_EQ(player->source->volume(), 0.25f);
}

TEST_F(MusicsPlayerTest, LoadsTenOfTwelveAndNeverMoreEvenWhenReadAgain) {
    folders = {root + "/Kavrel"};
    for (int i = 0; i < 12; ++i)
        Touch(fs::path(root) / "Kavrel" / ("track" + std::to_string(10 + i) + ".mp3"));
    Open();
    TurnOnAndLoad();
    ASSERT_EQ(player->clips.size(), 10u);
    EXPECT_EQ(player->clips.back()->name, "track19.mp3");
    EXPECT_EQ(player->lastLoad, 12);

    // Off and on with tracks loaded: the folders are not read again.
    Touch(fs::path(root) / "Kavrel" / "new.mp3");
    player->Play();
    player->Turn();
    EXPECT_FALSE(player->PowerOn);
    EXPECT_FALSE(player->source->isPlaying());
    player->Turn();
    engine->StepFrames(5);
    EXPECT_EQ(player->clips.size(), 10u);
    EXPECT_EQ(player->lastLoad, 12);
    EXPECT_TRUE(player->Play_Button->interactable);
}

TEST_F(MusicsPlayerTest, WithNothingLoadedOrSwitchedOffNothingPlays) {
    folders = {root + "/Kavrel"};
    Open();
    TurnOnAndLoad();
    EXPECT_TRUE(player->clips.empty());
    const Press presses[] = {[](MusicsPlayer& p) { p.Play(); }, [](MusicsPlayer& p) { p.Forward(); },
                             [](MusicsPlayer& p) { p.Backward(); }};
    for (Press press : presses) {
        press(*player);
        EXPECT_FALSE(player->source->isPlaying());
        EXPECT_FALSE(player->source->clip);
    }
    // Files that arrive later are read when the player is next switched on with nothing loaded.
    Touch(fs::path(root) / "Kavrel" / "late.wav");
    player->Turn();
    player->Play();
    EXPECT_FALSE(player->source->isPlaying()) << "off: play does nothing";
    TurnOnAndLoad();
    EXPECT_EQ(Names(), std::vector<std::string>{"late.wav"});
}

TEST(MusicFolders, TheDesktopsMusicFolderComesFirstThenTheSetting) {
    test::TestEngine engine;
    Config::Set("music_dir", "/home/p/Music");
    Config::Set("music_folders", "/sdcard/Music;;/sdcard/Download");
    EXPECT_EQ(MusicsPlayer::DefaultLocations(),
              (std::vector<std::string>{"/home/p/Music/Kavrel", "/sdcard/Music", "/sdcard/Download"}));
    Config::Reset();
}

}  // namespace
}  // namespace kavrel
