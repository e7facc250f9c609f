/*
 * Sets the animator's flag on a tap and never clears it here.
 */
#include "garage/GarageWheel.hpp"

namespace kavrel {

void GarageWheel::Press() {
    if (!animator) animator = getComponent<Animator>();
    if (animator) animator->SetBool("F", true);
}

}  // namespace kavrel
