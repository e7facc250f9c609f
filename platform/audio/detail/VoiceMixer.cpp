/*
 * Plays decoded clips by moving a fractional cursor through their frames and adding the result,
 * scaled by each side's gain, to a shared buffer. seek places the cursor and RenderAdd advances
 * it.
 */
#include "platform/audio/detail/VoiceMixer.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::detail {

void Voice::seek(double secondsIn) {
    if (!pcm || !std::isfinite(secondsIn)) return;
    // A time past the end lands on the end, where the next render loops or finishes.
    cursor = std::clamp(secondsIn * pcm->rate, 0.0, static_cast<double>(pcm->frames()));
    finished = false;
}

void Voice::RenderAdd(float* out, int frames, int outputRate) {
    if (!pcm || paused || finished || outputRate <= 0) return;
    const int64_t n = pcm->frames();
    if (n == 0) {
        finished = true;
        return;
    }
    const float* s = pcm->samples.data();
    const bool stereo = pcm->channels == 2;
    // A 22050 Hz clip on a 44100 Hz device at pitch 1.5 advances 0.75 frames each step. Negative
    // pitch plays forwards.
    const double step = static_cast<double>(pcm->rate) / outputRate * std::fabs(pitch);
    auto at = [&](int64_t i, int ch) {
        if (i >= n) {
            // The last frame blends towards silence, or towards frame 0 when looping.
            if (!loop) return 0.0f;
            i %= n;
        }
        return s[i * pcm->channels + (stereo ? ch : 0)];
    };
    for (int f = 0; f < frames; ++f) {
        if (cursor >= static_cast<double>(n)) {
            if (!loop) {
                finished = true;
                return;
            }
            cursor = std::fmod(cursor, static_cast<double>(n));
        }
        // Linear interpolation between neighbours: cheap and clean enough for pitch bends.
        int64_t i = static_cast<int64_t>(cursor);
        float t = static_cast<float>(cursor - static_cast<double>(i));
        float l = at(i, 0) + (at(i + 1, 0) - at(i, 0)) * t;
        float r = stereo ? at(i, 1) + (at(i + 1, 1) - at(i, 1)) * t : l;
        out[2 * f] += l * gainLeft;
        out[2 * f + 1] += r * gainRight;
        cursor += step;
    }
}

}  // namespace kavrel::detail
