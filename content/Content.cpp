#include "content/Content.hpp"

namespace kavrel {

void RegisterGameContent() {
    static bool done = false;
    if (done) return;
    done = true;
}

}  // namespace kavrel
