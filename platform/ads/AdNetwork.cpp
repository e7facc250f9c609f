#include "platform/ads/AdNetwork.hpp"

#include <algorithm>

namespace kavrel {

namespace {
std::unique_ptr<AdNetwork>& Current() {
    static std::unique_ptr<AdNetwork> network;
    return network;
}
}  // namespace

AdNetwork& AdNetwork::Get() {
    if (!Current()) Current() = MakeHouseAdNetwork();
    return *Current();
}

void AdNetwork::Use(std::unique_ptr<AdNetwork> network) {
    Current() = network ? std::move(network) : MakeHouseAdNetwork();
}

void AdNetwork::AddListener(AdListener* l) {
    if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void AdNetwork::RemoveListener(AdListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void AdNetwork::Each(const std::function<void(AdListener&)>& fn) {
    auto snapshot = listeners_;
    for (AdListener* l : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) fn(*l);
}

}  // namespace kavrel
