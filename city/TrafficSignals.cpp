#include "city/TrafficSignals.hpp"

#include <cmath>

#include "platform/core/Time.hpp"

namespace kavrel {

namespace {
// The cycle's phases: x green, x amber, all red, z green, z amber, all red.
int PhaseAt(float t, float green, float amber, float allRed) {
    const float len[6] = {green, amber, allRed, green, amber, allRed};
    for (int i = 0; i < 6; ++i) {
        if (t < len[i]) return i;
        t -= len[i];
    }
    return 5;
}
}  // namespace

void TrafficSignals::SetClock(float seconds) {
    float cycle = 2 * (greenSeconds + amberSeconds + allRedSeconds);
    clock_ = cycle > 0 ? std::fmod(std::fmax(seconds, 0.0f), cycle) : 0;
    show();
}

void TrafficSignals::Update() {
    SetClock(clock_ + Time::deltaTime());
}

TrafficSignals::Aspect TrafficSignals::AspectFor(Vector3 direction) const {
    bool alongX = std::fabs(direction.x) >= std::fabs(direction.z);
    int phase = PhaseAt(clock_, greenSeconds, amberSeconds, allRedSeconds);
    int mine = alongX ? 0 : 3;
    if (phase == mine) return Aspect::Green;
    if (phase == mine + 1) return Aspect::Amber;
    return Aspect::Red;
}

bool TrafficSignals::MustStop(Vector3 laneEnd, Vector3 direction, float toEnd) const {
    for (const Junction& j : junctions) {
        Vector3 d{j.centre.x - laneEnd.x, 0, j.centre.z - laneEnd.z};
        // The lane must end at this junction's edge, pointing into it.
        if (d.magnitude() > j.halfSize + 6 || d.x * direction.x + d.z * direction.z <= 0) continue;
        Aspect a = AspectFor(direction);
        if (a == Aspect::Green) return false;
        // On amber a car close to the line drives on rather than brake hard.
        return a == Aspect::Red || toEnd > 12;
    }
    return false;
}

void TrafficSignals::show() {
    int phase = PhaseAt(clock_, greenSeconds, amberSeconds, allRedSeconds);
    if (phase == shown_) return;
    shown_ = phase;
    Aspect x = AspectFor({1, 0, 0}), z = AspectFor({0, 0, 1});
    // Lamp k of a head: 0 red, 1 amber, 2 green; aspects are listed green, amber, red.
    auto lampLit = [](Aspect a, int k) {
        return (a == Aspect::Red && k == 0) || (a == Aspect::Amber && k == 1) ||
               (a == Aspect::Green && k == 2);
    };
    for (Junction& j : junctions)
        for (int k = 0; k < 3; ++k) {
            for (auto& r : j.alongX[k])
                if (r) r->sharedMaterials = {lampLit(x, k) ? lampOn[k] : lampOff};
            for (auto& r : j.alongZ[k])
                if (r) r->sharedMaterials = {lampLit(z, k) ? lampOn[k] : lampOff};
        }
}

}  // namespace kavrel
