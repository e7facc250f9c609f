/*
 * Fills, shows and hides the hub's message window, skipping widgets that are not set; Awake hooks
 * the OK button to HideError, and a non-zero okListener_ prevents a second hook.
 */
#include "garage/AlarmWindow.hpp"

namespace kavrel {

void AlarmWindow::Awake() {
    if (ok && okListener_ == 0) okListener_ = ok->onClick.AddListener([this] { HideError(); });
}

void AlarmWindow::ShowError(const std::string& title, const std::string& matn) {
    if (Title) Title->text = title;
    if (text) text->text = matn;
    if (Window) Window->SetActive(true);
}

void AlarmWindow::HideError() {
    if (Window) Window->SetActive(false);
}

bool AlarmWindow::isShowing() const {
    return Window && Window->activeSelf();
}

}  // namespace kavrel
