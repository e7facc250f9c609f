/*
 * Initialises ENet on the first call, even with several threads calling, and registers its
 * teardown if that succeeds.
 */
#include "platform/net/detail/EnetGlobal.hpp"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>

namespace kavrel::detail {

void EnsureEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() == 0) std::atexit(enet_deinitialize);
    });
}

}  // namespace kavrel::detail
