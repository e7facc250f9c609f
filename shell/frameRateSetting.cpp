#include "shell/frameRateSetting.hpp"

#include "platform/core/Engine.hpp"

namespace kavrel {

void frameRateSetting::Start() {
    Application::SetTargetFrameRate(Target);
    Application::SetVSync(0);
}

}  // namespace kavrel
