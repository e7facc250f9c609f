#pragma once
// The net backend of a headless run: it serves nothing, so the frame pays nothing for it.
#include "platform/net/NetBackend.hpp"

namespace kavrel::detail {

class NullNetBackend final : public NetBackend {
  public:
    void Receive(const Registries&) override {}
    void Send(const Registries&) override {}
};

}  // namespace kavrel::detail
