#pragma once
// The hub's message window: a title and a message, both right to left, and an OK button.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class AlarmWindow : public Component {
  public:
    Ref<GameObject> Window;
    Ref<RtlText> Title;
    Ref<RtlText> text;
    Ref<Button> ok;

    void Awake() override;

    void ShowError(const std::string& title, const std::string& matn);
    void HideError();
    bool isShowing() const;

  private:
    int okListener_ = 0;
};

}  // namespace kavrel
