// The sound backend: the gain and voice arithmetic as pure functions, and the SDL_mixer
// backend on SDL's dummy audio driver (no sound card needed), following the audio state.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/Audio.hpp"
#include "platform/audio/MixerAudio.hpp"
#include "platform/audio/detail/MixerAudioBackend.hpp"
#include "platform/audio/detail/VoiceMixer.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using kavrel::detail::MixerAudioBackend;
using kavrel::detail::Pcm;
using kavrel::detail::Voice;

namespace {

// --- the arithmetic ------------------------------------------------------------------------

TEST(AudioGainTest, DistanceRollOff) {
    using R = AudioSource::Rolloff;
    struct Case {
        R mode;
        float min, max, distance, gain;
    };
    const std::vector<Case> cases = {
        {R::Logarithmic, 1, 500, 0, 1},
        {R::Logarithmic, 1, 500, 1, 1},
        {R::Logarithmic, 1, 500, 10, 0.1f},
        {R::Logarithmic, 2, 500, 8, 0.25f},
        {R::Logarithmic, 1, 20, 100, 0.05f},  // held from maxDistance on
        {R::Linear, 1, 11, 1, 1},
        {R::Linear, 1, 11, 6, 0.5f},
        {R::Linear, 1, 11, 11, 0},
        {R::Linear, 1, 11, 50, 0},
        {R::Linear, 5, 5, 6, 0},  // no range: silent past the near field
        {R::Logarithmic, 1, 500, NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceGain(c.mode, c.min, c.max, c.distance), c.gain, 1e-5f)
            << static_cast<int>(c.mode) << " min " << c.min << " max " << c.max << " at " << c.distance;
}

TEST(AudioGainTest, SourceGainBlendsPansAndMutes) {
    GameObject o("Source");
    auto& s = o.add<AudioSource>();
    s.setVolume(0.8f);
    ListenerPose ears;  // at the origin, right is +x
    struct Case {
        const char* what;
        float blend;
        Vector3 at;
        bool mute;
        float master, left, right;
    };
    const std::vector<Case> cases = {
        {"flat ignores where it is", 0, {30, 0, 0}, false, 1, 0.8f, 0.8f},
        {"positional in front, 10 m", 1, {0, 0, 10}, false, 1, 0.08f, 0.08f},
        {"positional at the right", 1, {10, 0, 0}, false, 1, 0, 0.08f},
        {"positional at the left", 1, {-10, 0, 0}, false, 1, 0.08f, 0},
        {"half blend", 0.5f, {10, 0, 0}, false, 1, 0.44f * 0.5f, 0.44f},
        {"master volume", 0, {}, false, 0.5f, 0.4f, 0.4f},
        {"muted", 0, {}, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.spatialBlend = c.blend;
        s.mute = c.mute;
        StereoGain g = SourceGain(s, c.at, ears, c.master);
        EXPECT_NEAR(g.left, c.left, 1e-4f);
        EXPECT_NEAR(g.right, c.right, 1e-4f);
    }
}

std::shared_ptr<Pcm> Ramp(int frames, int rate = 100) {
    auto p = std::make_shared<Pcm>();
    p->rate = rate;
    p->channels = 1;
    for (int i = 0; i < frames; ++i) p->samples.push_back(static_cast<float>(i) / frames);
    return p;
}

TEST(VoiceTest, PitchLoopPauseAndGains) {
    Voice v;
    v.pcm = Ramp(10);
    v.gainLeft = 1;
    v.gainRight = 0.5f;
    std::vector<float> out(2 * 4, 0);
    v.pitch = 2;  // twice as fast: every other sample
    v.RenderAdd(out.data(), 4, 100);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0.2f, 0.1f, 0.4f, 0.2f, 0.6f, 0.3f}));
    EXPECT_DOUBLE_EQ(v.seconds(), 0.08);

    // Off the end: a plain voice finishes and adds nothing more, a looping one goes round.
    std::vector<float> rest(2 * 8, 0);
    v.RenderAdd(rest.data(), 8, 100);
    EXPECT_TRUE(v.finished);
    EXPECT_FLOAT_EQ(rest[0], 0.8f);  // frame 8, then frame 10 is past the end
    EXPECT_EQ(rest[2], 0);
    Voice l;
    l.pcm = Ramp(10);
    l.loop = true;
    l.seek(0.08);
    std::vector<float> wrap(2 * 3, 0);
    l.RenderAdd(wrap.data(), 3, 100);
    EXPECT_FLOAT_EQ(wrap[0], 0.8f);
    EXPECT_FLOAT_EQ(wrap[4], 0.0f);  // frame 10 is frame 0 again
    EXPECT_FALSE(l.finished);

    // Paused holds its place; a half step interpolates between neighbours.
    l.paused = true;
    double at = l.cursor;
    std::vector<float> quiet(2 * 3, 0);
    l.RenderAdd(quiet.data(), 3, 100);
    EXPECT_EQ(l.cursor, at);
    EXPECT_EQ(quiet, std::vector<float>(6, 0));
    Voice h;
    h.pcm = Ramp(10);
    h.pitch = 0.5f;
    std::vector<float> half(2 * 2, 0);
    h.RenderAdd(half.data(), 2, 100);
    EXPECT_FLOAT_EQ(half[2], 0.05f);
}

// --- the backend on the dummy device -------------------------------------------------------

std::shared_ptr<AudioClip> Tone(const char* name, float seconds, float amplitude = 0.5f) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->frequency = 22050;
    c->channels = 1;
    c->length = seconds;
    for (int i = 0; i < static_cast<int>(seconds * 22050); ++i)
        c->samples.push_back(amplitude * std::sin(6.2831853f * 440 * static_cast<float>(i) / 22050));
    return c;
}

// A 16-bit mono .wav of `seconds` of a quiet tone.
void WriteWav(const std::filesystem::path& file, float seconds) {
    const int rate = 22050, n = static_cast<int>(seconds * rate);
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + n * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(n * 2);
    for (int i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(0.1 * i))));
}

class MixerAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        AudioListener::SetPause(false);
        AudioListener::SetVolume(1);
        auto b = MixerAudioBackend::Open();
        ASSERT_TRUE(b) << "the dummy audio driver did not open";
        mixer = b.get();
        engine->SetAudioBackend(std::move(b));
        SceneManager::Register("SoundCheck", [this](Scene& s) {
            s.add("Ears").add<AudioListener>();
            auto& m = s.add("Garage_Music").add<AudioSource>();
            m.clip = Tone("GarageMusic", 2);
            m.loop = true;
            auto& ui = s.add("Garage_ui").add<AudioSource>();
            ui.playOnAwake = false;
            GameObject& far = s.add("Horn");
            far.transform().setPosition({10, 0, 0});
            auto& h = far.add<AudioSource>();
            h.playOnAwake = false;
            h.spatialBlend = 1;
            h.clip = Tone("Horn", 1);
        });
        SceneManager::LoadScene("SoundCheck");
        engine->StepFrames(2);  // the scene comes in at a frame's end; the next frame mixes it
        Scene& s = *SceneManager::GetActiveScene();
        music = s.find("Garage_Music")->get<AudioSource>();
        ui = s.find("Garage_ui")->get<AudioSource>();
        horn = s.find("Horn")->get<AudioSource>();
    }
    void TearDown() override {
        AudioListener::SetPause(false);
        unsetenv("SDL_AUDIODRIVER");
    }
    std::vector<MixerAudioBackend::VoiceInfo> voicesOf(const AudioSource* src) {
        std::vector<MixerAudioBackend::VoiceInfo> out;
        for (auto& v : mixer->Voices())
            if (v.source == src) out.push_back(v);
        return out;
    }
    test::TestEngine engine;
    MixerAudioBackend* mixer = nullptr;
    AudioSource *music = nullptr, *ui = nullptr, *horn = nullptr;
};

TEST_F(MixerAudioTest, VoicesFollowTheSources) {
    auto m = voicesOf(music);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].clip, "GarageMusic");
    EXPECT_TRUE(m[0].loop);
    EXPECT_FLOAT_EQ(m[0].gainLeft, 1);
    EXPECT_TRUE(voicesOf(ui).empty());

    // A one-shot over the music, at its scale and the source's volume.
    ui->setVolume(0.5f);
    ui->PlayOneShot(Tone("Click", 0.05f), 0.5f);
    engine->Step();
    auto u = voicesOf(ui);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_TRUE(u[0].oneShot);
    EXPECT_FLOAT_EQ(u[0].gainRight, 0.25f);
    engine->StepFrames(6);  // 0.1 s: the click is over
    EXPECT_TRUE(voicesOf(ui).empty());

    // A horn 10 m to the right: the right speaker at a tenth, the left silent; pitch follows.
    horn->Play();
    horn->pitch = 1.5f;
    engine->Step();
    auto h = voicesOf(horn);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].gainRight, 0.1f, 1e-4f);
    EXPECT_NEAR(h[0].gainLeft, 0, 1e-4f);
    EXPECT_FLOAT_EQ(h[0].pitch, 1.5f);

    // The global pause holds the music; a source that ignores it plays on.
    horn->ignoreListenerPause = true;
    AudioListener::SetPause(true);
    engine->Step();
    EXPECT_TRUE(voicesOf(music)[0].paused);
    EXPECT_FALSE(voicesOf(horn)[0].paused);
    AudioListener::SetPause(false);
    engine->Step();
    EXPECT_FALSE(voicesOf(music)[0].paused);

    // Stop ends the voice; disabling the object lets go of it.
    music->Stop();
    engine->Step();
    EXPECT_TRUE(voicesOf(music).empty());
    horn->object().SetActive(false);
    engine->Step();
    EXPECT_TRUE(voicesOf(horn).empty());
}

TEST_F(MixerAudioTest, PlayAgainRestartsAndTheDeviceHearsIt) {
    engine->StepFrames(30);
    ASSERT_GT(voicesOf(music)[0].seconds, 0.0);
    music->Play();  // the same clip again: from the start
    engine->Step();
    EXPECT_LT(voicesOf(music)[0].seconds, 0.1);

    // What the device thread renders is the voices' sum.
    std::vector<float> out(2 * 512, 0);
    mixer->Render(out.data(), 512);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 0.5f + 1e-3f);
    // The dummy device runs its thread in real time; wait (bounded) for it to have played some.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (mixer->framesPlayed() < 2048 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(mixer->framesPlayed(), 2048);
    EXPECT_GT(mixer->peak(), 0.0f);
}

TEST_F(MixerAudioTest, FilesDecodeAndBadOnesAreSaidOnce) {
    std::filesystem::path dir = engine.dir();
    WriteWav(dir / "engine.wav", 0.5f);
    {
        std::ofstream bad(dir / "broken.ogg", std::ios::binary);
        bad << "not an ogg at all";
    }
    auto fromFile = [&](const char* name, const std::filesystem::path& p) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        c->path = p.string();
        c->length = 0.5f;
        return c;
    };
    test::LogCapture warnings(LogType::Warning);
    ui->clip = fromFile("Engine", dir / "engine.wav");
    ui->Play();
    horn->clip = fromFile("Broken", dir / "broken.ogg");
    horn->Play();
    auto missing = fromFile("Missing", dir / "missing.mp3");
    horn->PlayOneShot(missing);
    engine->StepFrames(3);
    auto u = voicesOf(ui);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].clip, "Engine");
    std::vector<float> out(2 * 256, 0);
    mixer->Render(out.data(), 256);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float v) { return std::fabs(v) > 0.05f; }));
    EXPECT_TRUE(voicesOf(horn).empty());
    EXPECT_EQ(warnings.lines.size(), 2u);  // each bad clip once, not every frame
    EXPECT_TRUE(warnings.has("'Broken' could not be read"));
    EXPECT_TRUE(warnings.has("'Missing' could not be read"));
}

TEST_F(MixerAudioTest, LongFilesStreamOneAtATime) {
    std::filesystem::path dir = engine.dir();
    WriteWav(dir / "radio.wav", 26);  // over a mebibyte
    ASSERT_GE(std::filesystem::file_size(dir / "radio.wav"), MixerAudioBackend::kStreamBytes);
    auto radio = std::make_shared<AudioClip>();
    radio->name = "Radio";
    radio->path = (dir / "radio.wav").string();
    radio->length = 26;
    auto copy = std::make_shared<AudioClip>(*radio);
    copy->name = "RadioToo";

    ui->clip = radio;
    ui->loop = true;
    ui->setVolume(0.6f);
    ui->Play();
    engine->Step();
    music->clip = copy;  // the stream is taken: this one is decoded
    music->Play();
    horn->clip = copy;  // positional sounds are never streamed
    horn->Play();
    engine->Step();
    auto u = voicesOf(ui);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_TRUE(u[0].streamed);
    EXPECT_EQ(u[0].clip, "Radio");
    EXPECT_NEAR(u[0].gainLeft, 0.6f, 1e-4f);
    ASSERT_EQ(voicesOf(music).size(), 1u);
    EXPECT_FALSE(voicesOf(music)[0].streamed);
    ASSERT_EQ(voicesOf(horn).size(), 1u);
    EXPECT_FALSE(voicesOf(horn)[0].streamed);

    ui->Pause();
    engine->Step();
    EXPECT_TRUE(voicesOf(ui)[0].paused);
    ui->UnPause();
    engine->Step();
    EXPECT_FALSE(voicesOf(ui)[0].paused);

    // Stopped: the stream is free, and the other long file moves onto it.
    ui->Stop();
    engine->Step();
    EXPECT_TRUE(voicesOf(ui).empty());
    auto m = voicesOf(music);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].streamed);
}

TEST_F(MixerAudioTest, OneDeviceOneMixer) {
    test::LogCapture warnings(LogType::Warning);
    EXPECT_EQ(CreateMixerAudioBackend(), nullptr);
    EXPECT_TRUE(warnings.has("already in use"));
}

}  // namespace
