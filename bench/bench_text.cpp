// Text layout cost: a typical label shaped from scratch, the same label from the cache, and a
// frame of 100 labels whose text does not change (which must cost next to nothing).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text/Text.hpp"

using namespace kavrel;

namespace {

const char* const kLabels[] = {
    "مرحله ۳ از 10", "آیا از خرید این خودرو اطمینان دارید؟",
    "خرید",          "ارتباط با سرور برای ذخیره اطلاعات برقرار نشد.",
    "سکه: 12500",
};

TextStyle LabelStyle() {
    TextStyle s;
    s.fontSize = 28;
    s.boxWidth = 420;
    s.boxHeight = 80;
    s.alignment = TextAnchor::MiddleRight;
    s.direction = TextDirection::RightToLeft;
    return s;
}

void BM_LayoutUncached(benchmark::State& state) {
    const char* text = kLabels[state.range(0)];
    TextStyle s = LabelStyle();
    TextSystem::Get().LayoutUncached(text, s);  // glyphs into the atlas once
    for (auto _ : state) benchmark::DoNotOptimize(TextSystem::Get().LayoutUncached(text, s).quads.data());
    state.SetLabel(text);
}
BENCHMARK(BM_LayoutUncached)->DenseRange(0, 4);

void BM_LayoutCached(benchmark::State& state) {
    const char* text = kLabels[1];
    TextStyle s = LabelStyle();
    int owner = 0;
    TextSystem::Get().Layout(&owner, text, s);
    uint64_t built = TextSystem::Get().layoutsBuilt();
    for (auto _ : state) benchmark::DoNotOptimize(&TextSystem::Get().Layout(&owner, text, s));
    state.counters["layouts_built"] = static_cast<double>(TextSystem::Get().layoutsBuilt() - built);
    TextSystem::Get().Forget(&owner);
}
BENCHMARK(BM_LayoutCached);

// One frame's text work for 100 labels that show the same text as last frame.
void BM_HundredUnchangedLabels(benchmark::State& state) {
    std::vector<int> owners(100);
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back(std::string(kLabels[i % 5]) + " " + std::to_string(i));
    TextStyle s = LabelStyle();
    for (int i = 0; i < 100; ++i) TextSystem::Get().Layout(&owners[i], texts[i], s);
    uint64_t built = TextSystem::Get().layoutsBuilt();
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(&TextSystem::Get().Layout(&owners[i], texts[i], s));
    state.counters["layouts_built"] = static_cast<double>(TextSystem::Get().layoutsBuilt() - built);
    for (int& o : owners) TextSystem::Get().Forget(&o);
}
BENCHMARK(BM_HundredUnchangedLabels);

// A counter label whose number changes every frame: one real layout a frame.
void BM_ChangingCounterLabel(benchmark::State& state) {
    int owner = 0, n = 0;
    TextStyle s = LabelStyle();
    std::string text;
    for (auto _ : state) {
        text = "سکه: " + std::to_string(12500 + (n++ % 1000));
        benchmark::DoNotOptimize(&TextSystem::Get().Layout(&owner, text, s));
    }
    TextSystem::Get().Forget(&owner);
}
BENCHMARK(BM_ChangingCounterLabel);

}  // namespace
