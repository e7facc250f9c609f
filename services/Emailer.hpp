#pragma once
// The support form: the player's text goes to the studio's support mailbox through the mail relay
// ("mail_relay_url", by default "service_url", + "/Emailer.php"), over HTTPS only. The relay sends
// it to the support mailbox of its own settings whatever the form's "toEmail" says.
// With "mail_direct" on (off by default) the game sends by SMTP itself instead: to "smtp_url"
// with STARTTLS, logged in as "mail_from" with the password of "smtp_password" or the file
// named by "smtp_password_file" (never in the build, never logged).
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
    void SendAnEmail(const std::string& message);

    static constexpr const char* kPath = "/Emailer.php";

  private:
    Routine Relay(std::string message);
    Routine Direct(std::string message);
};

}  // namespace kavrel
