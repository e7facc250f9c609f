/*
 * Drives the animator's open flag, and tests the animator again when the delayed close runs.
 */
#include "garage/PointWindow.hpp"

namespace kavrel {

void PointWindow::Start() {
    if (!animator) animator = getComponent<Animator>();
    if (!animator) return;
    animator->SetBool("Open", true);
    Invoke(
        [this] {
            if (animator) animator->SetBool("Open", false);
        },
        2.0f);
}

}  // namespace kavrel
