// Remote transforms played back: a copy shows where its owner was a little while ago, blending
// between the two samples around that moment, so a late or bursty link neither stalls nor snaps.
#include <algorithm>

#include "platform/net/detail/Session.hpp"

namespace kavrel {

void Followers::Add(uint64_t id, double t, Vector3 pos, Quaternion rot) {
    auto& f = follows_[id];
    if (!f.samples.empty() && t <= f.samples.back().t) return;  // late or repeated: unreliable
    f.samples.push_back({t, pos, rot});
    while (f.samples.size() > 32) f.samples.pop_front();
}

void Followers::Play(NetworkIdentity& ni, float dt, double delay) {
    auto it = follows_.find(ni.netId);
    if (it == follows_.end() || it->second.samples.empty()) return;
    Follow& f = it->second;
    double target = f.samples.back().t - delay;
    if (f.playTime < 0) f.playTime = target;
    f.playTime += dt;
    // Drift toward the target rather than jump to it.
    f.playTime += (target - f.playTime) * 0.1;
    if (f.playTime < f.samples.front().t) f.playTime = f.samples.front().t;
    const Sample* a = &f.samples.front();
    const Sample* b = a;
    for (auto& s : f.samples) {
        if (s.t <= f.playTime) a = &s;
        if (s.t >= f.playTime) {
            b = &s;
            break;
        }
        b = &s;
    }
    float k = (b->t > a->t) ? static_cast<float>((f.playTime - a->t) / (b->t - a->t)) : 1.0f;
    k = std::clamp(k, 0.0f, 1.0f);
    ni.transform().setPosition(Vector3::Lerp(a->pos, b->pos, k));
    ni.transform().setRotation(Quaternion::Slerp(a->rot, b->rot, k));
    while (f.samples.size() > 2 && f.samples[1].t < f.playTime) f.samples.pop_front();
}

}  // namespace kavrel
