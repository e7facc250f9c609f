#include "services/Emailer.hpp"

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/http/Http.hpp"

namespace kavrel {

void Emailer::Start() {
    sendDirect = Config::GetBool("mail_direct", false);
    if (btnSubmit) btnSubmit->onClick.AddListener([this] { Submit(); });
}

void Emailer::Submit() {
    std::string message = txtData ? txtData->text() : std::string();
    if (sendDirect)
        Log::Warning("Email error: sending from the game is off; the message goes through the relay");
    SendServerRequestForEmail(message);
}

void Emailer::SendServerRequestForEmail(const std::string& message) {
    StartRoutine(Relay(message));
}

Routine Emailer::Relay(std::string message) {
    std::string base = Config::Get("mail_relay_url", Config::Get("service_url"));
    while (!base.empty() && base.back() == '/') base.pop_back();
    Log::Info("Email sent!");
    if (!base.starts_with("https://")) {
        Log::Warning("WWW Error: the mail relay must be an https address (mail_relay_url or service_url)");
        co_return;
    }
    HttpRequest req = HttpRequest::PostForm(base + kPath, {{"name", "It's me!"},
                                                           {"fromEmail", Config::Get("mail_from")},
                                                           {"toEmail", Config::Get("support_mail")},
                                                           {"message", message}})
                          .SetTimeout(30)
                          .SetFollowRedirects(false)
                          .SetMaxBodyBytes(16 * 1024);
    co_await req;
    if (!req.error().empty()) {
        Log::Warning("WWW Error: " + req.error());
        co_return;
    }
    lastReply = req.body();
    if (req.status() >= 400) {
        Log::Warning("WWW Error: the relay answered " + std::to_string(req.status()) + " " +
                     Log::OneLine(req.body()));
        co_return;
    }
    Log::Info("WWW Success!: " + req.body());
}

}  // namespace kavrel
