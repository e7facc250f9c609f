#pragma once
// The map bundle that is open right now, if any. It stays open across city visits and is
// closed when the loading screen takes the player back to the garage.
#include <memory>

#include "platform/files/Bundle.hpp"

namespace kavrel {

struct AssetBundleWorker {
    static inline std::shared_ptr<AssetBundle> assetLoaded;
};

}  // namespace kavrel
