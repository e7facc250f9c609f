#pragma once
// Loads one extra scene on top of the current one.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class MapLoader : public Component {
  public:
    std::string LevelName;
    void Start() override;
    bool done() const { return done_; }

  private:
    Routine Load();
    bool done_ = false;
};

}  // namespace kavrel
