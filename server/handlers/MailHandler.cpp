#include "server/handlers/MailHandler.hpp"

#include <memory>

#include "server/Limits.hpp"
#include "server/Log.hpp"
#include "server/Smtp.hpp"
#include "server/UrlForm.hpp"

namespace kavrel::server {
namespace {

bool IsOneLine(const std::string& s, std::size_t max) {
    if (s.size() > max) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

struct MailState {
    MailState(const ServerConfig& c)
        : perClient(c.mailPerHour / 3600.0, std::max(1.0, c.mailPerHour)),
          perSender(c.mailPerHour / 3600.0, std::max(1.0, c.mailPerHour)),
          senders(2, 64) {}
    ClientRateLimiter perClient, perSender;
    DatabaseWorkers senders;  // the threads that wait on the mail server
    ThrottledLog failed{"mail_failed", std::chrono::seconds(10)};
};

}  // namespace

AsyncHandler MakeMailHandler(ServiceContext& context) {
    auto state = std::make_shared<MailState>(context.config);
    return [&context, state](const Request& request, Reply reply) {
        const ServerConfig& c = context.config;
        if (c.smtpUrl.empty() || c.mailFrom.empty() || c.supportMailbox.empty())
            return reply(Response::Text(503, "mail relay is not configured\n"));
        std::string error;
        auto form = RequestForm(request, error);
        if (!form) return reply(Response::Text(400, error + "\n"));
        const std::string* message = form->Find("message");
        if (!message) return reply(Response::Text(400, "missing field message\n"));
        if (message->size() > c.mailMaxBytes) return reply(Response::Text(413, "message too long\n"));
        std::string name = form->Find("name") ? *form->Find("name") : std::string();
        std::string from = form->Find("fromEmail") ? *form->Find("fromEmail") : std::string();
        if (!IsOneLine(name, 100)) name.clear();
        if (!IsPlainMailAddress(from)) from.clear();
        if (c.mailPerHour > 0 &&
            (!state->perClient.Allow(request.client) || (!from.empty() && !state->perSender.Allow(from)))) {
            Response r = Response::Text(429, "too many messages, try again later\n");
            r.headers["Retry-After"] = "600";
            return reply(std::move(r));
        }
        MailMessage mail;
        mail.replyTo = from;
        mail.subject = "Email Title";
        mail.body = (name.empty() ? std::string() : "From the game, signed \"" + name + "\":\n\n") + *message;
        bool queued = state->senders.Post([&context, state, reply, mail] {
            std::string why = SendSupportMail(context.config, mail);
            if (why.empty()) return reply(Response::Text(200, "OK"));
            state->failed.Note(why);
            reply(Response::Text(502, "mail not sent\n"));
        });
        if (!queued) {
            Response r = Response::Text(503, "busy, try again\n");
            r.headers["Retry-After"] = "5";
            reply(std::move(r));
        }
    };
}

}  // namespace kavrel::server
