#include <gtest/gtest.h>

#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

std::shared_ptr<AudioClip> Clip(const char* name, float length) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->length = length;
    return c;
}

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioListener::SetPause(false);
        SceneManager::Register("Sound", [this](Scene& s) {
            // These locals hide the fixture's pointers of the same name, which stay null until the
            // scene has been built and looked up below.
            auto& music = s.add("Garage_Music").add<AudioSource>();
            music.clip = Clip("Music", 1.0f);
            music.loop = true;  // playOnAwake: starts with the scene
            auto& ui = s.add("Garage_ui").add<AudioSource>();
            ui.playOnAwake = false;
            ui.clip = Clip("Click", 0.2f);
        });
        SceneManager::LoadScene("Sound");
        // The active scene is looked up only after this step, which completes the load and wakes
        // the sources.
        engine->Step();
        music = SceneManager::GetActiveScene()->find("Garage_Music")->get<AudioSource>();
        ui = SceneManager::GetActiveScene()->find("Garage_ui")->get<AudioSource>();
    }
    void TearDown() override { AudioListener::SetPause(false); }
    test::TestEngine engine;
    AudioSource* music = nullptr;
    AudioSource* ui = nullptr;
};

TEST_F(AudioTest, PlayOnAwakeLoopsAndOneShotEnds) {
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(ui->isPlaying());
    engine->StepSeconds(1.5);
    EXPECT_TRUE(music->isPlaying());  // looped round
    // After 1.5 seconds of a 1 second clip the clock has wrapped to about 0.5, so it stays under
    // the clip's length.
    EXPECT_LT(music->time(), 1.0f);

    ui->Play();
    EXPECT_TRUE(ui->isPlaying());
    engine->StepSeconds(0.5);
    EXPECT_FALSE(ui->isPlaying());  // a short clip ends by itself
    EXPECT_EQ(ui->history(), (std::vector<std::string>{"Click"}));
}

TEST_F(AudioTest, PauseStopAndTheGlobalPause) {
    music->Pause();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(music->isPaused());
    float t = music->time();
    engine->StepSeconds(0.2);
    // A source paused by itself stops counting as playing but keeps its place, so UnPause()
    // resumes from the same time.
    EXPECT_FLOAT_EQ(music->time(), t);
    music->UnPause();
    EXPECT_TRUE(music->isPlaying());

    // The pause menu: time scale 0 and every sound held, then both restored.
    Time::setTimeScale(0);
    AudioListener::SetPause(true);
    t = music->time();
    engine->StepFrames(10);
    EXPECT_FLOAT_EQ(music->time(), t);
    EXPECT_TRUE(music->isPlaying());  // held, not stopped
    AudioListener::SetPause(false);
    Time::setTimeScale(1);
    engine->StepFrames(2);
    EXPECT_GT(music->time(), t);

    music->Stop();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FLOAT_EQ(music->time(), 0);
}

TEST_F(AudioTest, NothingPlaysWithoutAClipAndVolumesClamp) {
    ui->clip.reset();
    ui->Play();
    EXPECT_FALSE(ui->isPlaying());
    // A one-shot needs no clip on the source. It sits in its own list until its 0.3 seconds have
    // run, so half a second of stepping empties the list.
    ui->PlayOneShot(Clip("Purchase", 0.3f));
    EXPECT_EQ(ui->oneShots().size(), 1u);
    engine->StepSeconds(0.5);
    EXPECT_TRUE(ui->oneShots().empty());
    ui->setVolume(1.7f);
    EXPECT_FLOAT_EQ(ui->volume(), 1);
    ui->setVolume(-1);
    EXPECT_FLOAT_EQ(ui->volume(), 0);
    AudioListener::SetVolume(2);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1);
}

}  // namespace
