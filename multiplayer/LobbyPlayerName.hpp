#pragma once
// The lobby's name field: it shows the player's stored name and stores what the player types,
// which the room then shows on the player's slot.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class LobbyPlayerName : public Component {
  public:
    Ref<InputField> nameField;
    static constexpr int kMaxNameLength = 24;

    void Start() override;
    // The typed name, trimmed; an empty one keeps the stored name.
    void Store(const std::string& typed);
};

}  // namespace kavrel
