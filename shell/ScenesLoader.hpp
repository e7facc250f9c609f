#pragma once
// The loading screen of a scene: panel, progress bar and a random tip.
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class ScenesLoader : public Component {
  public:
    Ref<GameObject> loadingUI;   // may be absent
    Ref<Slider> loadingProgbar;  // 0..1, may be absent
    Ref<RtlText> Helper;         // tip, may be absent
    std::vector<std::string> Helps;
    AsyncOperation async;  // the pending scene load

    void Start() override;
    // Change scene through the loading screen.
    void LoadScene(const std::string& sceneName);
    // The downloadable city map, from its bundle file under the data folder's "Maps".
    void LoadBundleMap(const std::string& mapName);

  private:
    Routine LoadProgress(std::string sceneName);
    Routine BundleMap(std::string mapName);
    void setBar(float v);
};

}  // namespace kavrel
