#pragma once
// One-time conversions of keys written by older versions of the game. They run when the
// object is created, each at most once per store (its marker key says it has run). Put it in
// a start-up scene, before the garage first shows a car.
#include "platform/core/Object.hpp"

namespace kavrel {

class SyncNewData : public Component {
  public:
    void Awake() override;

  private:
    // The four steps, in the order Awake runs them; each checks and sets its own marker.
    static void UpCars();
    static void ElxOp();
    static void SyncRim();
    static void RemapNewSetting();
};

}  // namespace kavrel
