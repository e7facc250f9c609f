#include "services/Emailer.hpp"

#include <chrono>
#include <future>

#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/http/Http.hpp"
#include "platform/http/Mail.hpp"

namespace kavrel {

void Emailer::Start() {
    sendDirect = Config::GetBool("mail_direct", false);
    if (btnSubmit) btnSubmit->onClick.AddListener([this] { Submit(); });
}

void Emailer::Submit() {
    std::string message = txtData ? txtData->text() : std::string();
    if (sendDirect)
        SendAnEmail(message);
    else
        SendServerRequestForEmail(message);
}

void Emailer::SendAnEmail(const std::string& message) {
    StartRoutine(Direct(message));
}

Routine Emailer::Direct(std::string message) {
    MailMessage mail;
    mail.serverUrl = Config::Get("smtp_url");
    mail.from = mail.user = Config::Get("mail_from");
    mail.password = Config::Secret("smtp_password");
    mail.to = Config::Get("support_mail");
    mail.subject = "Email Title";
    mail.body = std::move(message);
    // The send runs beside the frame; the game goes on meanwhile.
    std::future<std::string> sent = SendMail(std::move(mail));
    while (sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) co_await NextFrame{};
    std::string error = sent.get();
    if (!error.empty()) Log::Warning("Email error: " + error);
    Log::Info("Email sent!");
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
