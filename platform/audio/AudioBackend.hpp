#pragma once
// The mixer's side of the engine: pumped once a frame after drawing, it plays what the
// registered sources say (clip, play state, volume, position) on real time.
#include "platform/audio/Audio.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Registries.hpp"

namespace kavrel {

class AudioBackend : public Backend {
  public:
    virtual void Mix(const Registries& world, float unscaledDeltaTime) = 0;
};

// How loud a positional source is at a distance: full up to minDistance, then falling as
// minDistance / distance (Logarithmic, held from maxDistance on) or in a straight line to
// silence at maxDistance (Linear).
float DistanceGain(AudioSource::Rolloff mode, float minDistance, float maxDistance, float distance);

// Where the mixer hears from.
struct ListenerPose {
    Vector3 position;
    Vector3 right{1, 0, 0};
};

struct StereoGain {
    float left = 1, right = 1;
};

// A source's gain on each speaker: volume, mute and the master volume, then roll-off and a
// pan towards the side it is on, both scaled in by spatialBlend (0 sounds the same anywhere).
StereoGain SourceGain(const AudioSource& source, Vector3 sourcePosition, const ListenerPose& listener,
                      float masterVolume);

}  // namespace kavrel
