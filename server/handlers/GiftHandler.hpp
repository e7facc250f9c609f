#pragma once

#include <string>

#include "server/GiftStore.hpp"
#include "server/Service.hpp"

namespace kavrel::server {

// POST /kavrel/gifts.php: the game's gift codes, an URL-encoded form.
//   read: "apiKey", "readGift" = the code → "0" for no such code, else the code as one JSON object
//         (giftName, coins, diamonds, unlimited, used, usedBy, carId). The read that is answered
//         used = 0 has claimed a single-use code already, so only one device is ever paid.
//   mark: "apiKey", "setGift", "setDevice" → "OK" once the device is recorded on the code's use.
// Wrong codes cost the client address a token of its own small bucket; past it, 429.
AsyncHandler MakeGiftHandler(ServiceContext& context);

// The reply of a read, byte for byte as the game parses it.
std::string GiftReplyJson(const GiftStore::ReadResult& read);

// A code or device id as the service accepts it: 1 to 64 bytes, no control characters.
bool IsAcceptableGiftText(const std::string& text);

}  // namespace kavrel::server
