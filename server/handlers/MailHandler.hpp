#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// POST /Emailer.php: the game's support form, URL-encoded: "name", "fromEmail", "toEmail",
// "message". Whatever "toEmail" says, the mail goes to the support mailbox of the settings only,
// from the service's own sender, with the player's address as Reply-To when it is a plain one.
// At most mail_per_hour messages per client address and per sender address (429 past them), and
// mail_max_bytes of text (413). "OK" once the mail server took it, 502 when it did not, 503 when
// no mail server is configured. Sent on a thread of its own, never on a network thread.
AsyncHandler MakeMailHandler(ServiceContext& context);

}  // namespace kavrel::server
