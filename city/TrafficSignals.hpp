#pragma once
// Traffic lights at the city's junctions. Every junction runs the same cycle: the roads along
// x get green, then amber, then a moment of red both ways, then the roads along z. The lamps
// show it; the traffic asks before it drives into a junction.
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class TrafficSignals : public Component {
  public:
    enum class Aspect { Green, Amber, Red };
    // One signalled junction and the lamps that face each of its two roads.
    struct Junction {
        Vector3 centre;
        float halfSize = 12;  // from the centre to where its approaches stop
        // Red, amber and green lamps of the heads facing the roads along x, then along z.
        std::vector<Ref<MeshRenderer>> alongX[3], alongZ[3];
    };
    std::vector<Junction> junctions;
    MaterialPtr lampOff;
    MaterialPtr lampOn[3];  // red, amber, green lit
    float greenSeconds = 14, amberSeconds = 3, allRedSeconds = 1.5f;

    static inline Ref<TrafficSignals> instance;

    void Awake() override { instance = *this; }
    void Start() override { show(); }
    void Update() override;

    // What a driver heading `direction` (flat) sees now.
    Aspect AspectFor(Vector3 direction) const;
    // Whether a car whose lane ends at `laneEnd`, heading `direction`, `toEnd` metres before
    // it, must stop there: the light ahead is red, or amber with room enough to stop.
    bool MustStop(Vector3 laneEnd, Vector3 direction, float toEnd) const;
    float clock() const { return clock_; }
    void SetClock(float seconds);

  private:
    void show();
    float clock_ = 0;
    int shown_ = -1;
};

}  // namespace kavrel
