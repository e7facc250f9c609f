#pragma once
// The mixing core: voices reading decoded clips at their own pitch, summed into a stereo
// float buffer. No device and no SDL, so what it plays can be checked sample by sample.
// Main thread sets voices up; the audio thread renders. The caller serialises the two.
#include <cstdint>
#include <memory>
#include <vector>

namespace kavrel::detail {

struct Pcm {
    int rate = 44100;
    int channels = 1;            // 1 or 2
    std::vector<float> samples;  // interleaved
    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

struct Voice {
    std::shared_ptr<const Pcm> pcm;
    double cursor = 0;  // frames into the clip
    float gainLeft = 1, gainRight = 1;
    float pitch = 1;
    bool loop = false;
    bool paused = false;
    bool finished = false;  // ran off the end of a clip that does not loop

    double seconds() const { return pcm && pcm->rate > 0 ? cursor / pcm->rate : 0; }
    void seek(double secondsIn);
    // Adds `frames` stereo frames at `outputRate` into `out` (interleaved left, right).
    void RenderAdd(float* out, int frames, int outputRate);
};

}  // namespace kavrel::detail
