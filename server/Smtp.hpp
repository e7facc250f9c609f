#pragma once

#include <string>

#include "server/Config.hpp"

namespace kavrel::server {

struct MailMessage {
    std::string replyTo;  // the player's address, a plain one or empty
    std::string subject;
    std::string body;
};

// Sends to the configured support mailbox only, from the configured sender, with libcurl:
// STARTTLS required and the server's certificate and name checked. Blocks until done (at most
// about 30 s). Empty when sent, else the reason, which names neither the password nor the text.
std::string SendSupportMail(const ServerConfig& config, const MailMessage& message);

// A mailbox address we put in a header: no spaces, controls or angle brackets, one '@'.
bool IsPlainMailAddress(const std::string& address);

}  // namespace kavrel::server
