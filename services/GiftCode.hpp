#pragma once
// The gift service's reply to a read, and the checks it passes before anything is paid: the
// reply comes from outside, so a number out of bounds or a car the catalogue does not hold pays
// nothing, and a reply over a few kB is not read at all.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct GiftCode {
    std::string giftName;
    int coins = 0;
    int diamonds = 0;
    int unlimited = 0;
    int used = 0;
    std::string usedBy;  // not read
    std::string carId;   // "3,7"
};

inline constexpr std::size_t kGiftReplyMaxBytes = 4096;
// The most one gift may pay of each currency; more is taken for a broken or forged reply.
inline constexpr int kGiftMaxAmount = 10'000'000;

// A JSON object with the names above; an absent name leaves 0 or "". Nothing (and `why`) for a
// reply that is not one object, is too long, has a name of the wrong type, an amount past
// kGiftMaxAmount either way, or a gift name that is empty or over 64 bytes.
std::optional<GiftCode> ParseGiftCode(std::string_view body, std::string& why);

// The catalogue numbers of `carId` below `catalogueSize`, each once; entries that are not plain
// decimal numbers of the catalogue grant nothing.
std::vector<int> GiftCars(std::string_view carId, int catalogueSize);

}  // namespace kavrel
