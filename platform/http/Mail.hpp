#pragma once
// A mail sent by SMTP (the support form's direct mode). STARTTLS is required and the server's
// certificate is checked against the system's authorities plus the setting "ca_file"; the
// transfer runs on a thread of its own, so the frame never waits for the mail server.
#include <future>
#include <string>

namespace kavrel {

struct MailMessage {
    std::string serverUrl;       // "smtp://host:587"
    std::string user, password;  // no login when the password is empty
    std::string from, to, subject, body;
};

// Empty when the server took the mail, else why not. The password is never part of an answer.
std::future<std::string> SendMail(MailMessage message);

}  // namespace kavrel
