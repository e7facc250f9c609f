#pragma once
// A subscription to one topic of an MQTT broker (push messages). The client runs on a thread of
// its own, reconnects with back-off (1 s doubling to 30 s) when the broker goes away, and keeps
// what arrives until the main thread takes it, so the game handles messages between frames.
//
// Addresses: "mqtt://host[:1883]" or, with TLS, "mqtts://host[:8883]"; the broker's certificate
// is checked against `caFile` (else the system's authorities) and its name.
#include <memory>
#include <string>
#include <vector>

namespace kavrel {

class MqttSubscription {
  public:
    struct Options {
        std::string address;
        std::string topic;
        std::string caFile;
        std::string clientId;  // empty: the library picks one
    };
    // Nothing (and `why`) for an address that is not mqtt:// or mqtts:// or a client that cannot
    // start. A broker that does not answer yet is no error: the client keeps trying.
    static std::unique_ptr<MqttSubscription> Start(const Options& options, std::string& why);
    ~MqttSubscription();
    MqttSubscription(const MqttSubscription&) = delete;
    MqttSubscription& operator=(const MqttSubscription&) = delete;

    // The payloads that arrived since the last call, in order (at most the last 1000 are kept).
    std::vector<std::string> Take();
    bool connected() const;
    int connects() const;  // connections made so far, reconnections included

    struct Impl;

  private:
    explicit MqttSubscription(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavrel
