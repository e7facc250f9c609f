#pragma once
// The update check: asks the studio's update service ("update_service_url", by default
// "service_url", + "/kavrel/gameupdate.php", an empty form, 3 s at most) and offers a newer
// version in `updatePanel`. The service answers its newest version, whether it is forced and its
// change notes; the component's own `updateData` stands when the answer carries none. Versions
// are compared part by part ("2.4" is newer than "2.3", "1.10" newer than "1.9"); a version that
// does not read as numbers shows nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

struct UpdateJson {
    std::string gameVersion;
    int forceUpdate = 0;
    std::string changeLogs;
};

class GameUpdate : public Component {
  public:
    UpdateJson updateData;
    // Child 0 is the box: its child 0 the change notes, child 1 the dismiss button.
    Ref<GameObject> updatePanel;

    // Once per launch when the garage opens.
    void Start() override;
    void CheckUpdate();
    // The update button: the game's page in the store ("store_url").
    void OpenMarket();
    // The dismiss button.
    void Dismiss();

    // Forgets that this launch has checked already (tests start the game again in-process).
    static void ForgetLaunchCheck();

    static constexpr float kTimeoutSeconds = 3;
    static constexpr const char* kPath = "/kavrel/gameupdate.php";

  private:
    Routine Check();
    void Offer();
};

// "2.4" → {2, 4}; nothing for an empty version or a part that is not a number.
std::optional<std::vector<long>> ParseVersion(std::string_view version);
// True when `ours` is older than `newest`; false when either does not read as a version.
bool IsOlderVersion(std::string_view ours, std::string_view newest);

}  // namespace kavrel
