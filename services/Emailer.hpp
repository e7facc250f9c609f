#pragma once
// The support form: the player's text goes to the studio's support mailbox through the mail relay
// ("mail_relay_url", by default "service_url", + "/Emailer.php"), over HTTPS only. The relay sends
// it to the support mailbox of its own settings whatever the form's "toEmail" says. Sending by
// SMTP from the game ("mail_direct") is not offered: it would need the mail account's password
// on every player's machine.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class Emailer : public Component {
  public:
    Ref<InputField> txtData;
    Ref<Button> btnSubmit;
    bool sendDirect = false;
    std::string lastReply;  // the relay's last answer, for the console and tests

    void Start() override;
    void Submit();
    void SendServerRequestForEmail(const std::string& message);

    static constexpr const char* kPath = "/Emailer.php";

  private:
    Routine Relay(std::string message);
};

}  // namespace kavrel
