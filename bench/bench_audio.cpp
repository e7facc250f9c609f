// The sound backend's own cost: the device thread mixing 32 voices at changing pitch into one
// 1024-frame buffer (23 ms of sound at 44.1 kHz), and the main thread's once-a-frame pass over
// 64 sources that follow their state (gains, pan, one-shots).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio/Audio.hpp"
#include "platform/audio/detail/MixerAudioBackend.hpp"
#include "platform/audio/detail/VoiceMixer.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"

using namespace kavrel;

namespace {

// Measures two parts of sound playback apart. One benchmark calls RenderAdd directly on voices
// that share one generated tone, with no engine or device. The other builds a scene of looping
// sources inside an Engine, opens a mixer backend beside it and calls only the backend's Mix in
// the timed loop, so the rest of a frame is not counted.
std::shared_ptr<detail::Pcm> Tone(int rate, float seconds) {
    auto p = std::make_shared<detail::Pcm>();
    p->rate = rate;
    p->channels = 1;
    // The phase step is per sample, so the tone's pitch follows the rate: about 126 samples a
    // cycle, or some 175 Hz at 22050.
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
        p->samples.push_back(0.2f * std::sin(0.05f * static_cast<float>(i)));
    return p;
}

void BM_RenderVoices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto pcm = Tone(22050, 2);
    std::vector<detail::Voice> v(static_cast<size_t>(voices));
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].pcm = pcm;
        v[i].loop = true;
        v[i].gainLeft = v[i].gainRight = 0.5f;
    }
    std::vector<float> out(2 * 1024);
    float pitch = 0.8f;
    for (auto _ : state) {
        // RenderAdd adds to what the buffer holds, so without this clear the sum would grow from
        // pass to pass.
        std::fill(out.begin(), out.end(), 0.0f);
        pitch = pitch > 1.9f ? 0.8f : pitch + 0.01f;  // an engine note rising with RPM
        for (auto& voice : v) {
            voice.pitch = pitch;
            voice.RenderAdd(out.data(), 1024, 44100);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["buffer_ms"] = 1024.0 / 44.1;
}
BENCHMARK(BM_RenderVoices)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_MixSources(benchmark::State& state) {
    Log::SetEcho(false);
    // Set before the backend opens, so that no sound hardware is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int count = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-audio";
    {
        // The enclosing block destroys the engine before its data folder is deleted below.
        Engine engine(EngineConfig{.dataDir = dir.string()});
        auto backend = detail::MixerAudioBackend::Open();
        if (!backend) {
            state.SkipWithError("no dummy audio device");
            return;
        }
        auto clip = std::make_shared<AudioClip>();
        clip->name = "Loop";
        clip->frequency = 22050;
        clip->channels = 1;
        clip->length = 2;
        // 22050 samples a second for 2 s; the count has to agree with the frequency and length
        // above.
        clip->samples.assign(44100, 0.1f);
        SceneManager::Register("BenchAudio", [count, clip](Scene& s) {
            s.add("Ears").add<AudioListener>();
            for (int i = 0; i < count; ++i) {
                GameObject& o = s.add("Source");
                // Rows of eight, 3 apart: source 10 stands at x 6, z 3.
                o.transform().setPosition({static_cast<float>(i % 8) * 3, 0, static_cast<float>(i / 8) * 3});
                auto& src = o.add<AudioSource>();
                src.clip = clip;
                src.loop = true;
                src.spatialBlend = 1;
            }
        });
        SceneManager::LoadScene("BenchAudio");
        engine.StepFrames(2);
        const Registries& world = engine.registries();
        for (auto _ : state) backend->Mix(world, 1.0f / 60);
        state.counters["voices"] = static_cast<double>(backend->Voices().size());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MixSources)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
