#pragma once
// Push messages: subscribes to `topic` on the MQTT broker of the setting "push_broker"
// ("mqtt://host:1883", or "mqtts://host:8883" with TLS checked against "push_ca_file"). Any broker
// or cluster of brokers serves; the client reconnects with back-off and messages are handled
// here, on the main thread. A message is a JSON object of text values: "title" and "body" make a
// desktop notification (notify-send, else a log line), and "click_action" is opened only when it
// is an https link whose host is listed in "push_link_hosts" (comma-separated); anything else is
// logged and refused.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class MqttSubscription;

class PushInitializer : public Component {
  public:
    std::string topic = "Kavrel";
    bool started = false;

    // The one push client, made on first use as the persistent object "PushInitializer"; nothing
    // is started while "push_broker" is unset.
    static PushInitializer* StartFromSettings();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // One message as it arrived; public for the console and tests.
    void HandleMessage(const std::string& payload);
    bool connected() const;
    int connects() const;
    const std::vector<std::string>& refusedLinks() const { return refused_; }

  private:
    std::unique_ptr<MqttSubscription> client_;
    std::vector<std::string> refused_;
};

// An https link whose host (without a port, in lower case) is one of `allowedHosts`
// (comma-separated). No user names, no other schemes, no control characters.
bool IsAllowedPushLink(const std::string& link, const std::string& allowedHosts);

// `push` on the console: "connected N" / "waiting N" with the connections made so far.
void RegisterPushCommand();

}  // namespace kavrel
