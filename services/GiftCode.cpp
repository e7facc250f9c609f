#include "services/GiftCode.hpp"

#include <algorithm>
#include <charconv>

#include "platform/core/Json.hpp"

namespace kavrel {

namespace {

bool ReadInt(const Json& j, const char* name, int& out, std::string& why) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!it->is_number_integer()) {
        why = std::string(name) + " is not a whole number";
        return false;
    }
    long long v = it->get<long long>();
    if (v < -kGiftMaxAmount || v > kGiftMaxAmount) {
        why = std::string(name) + " is out of bounds";
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool ReadText(const Json& j, const char* name, std::string& out, std::string& why) {
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!it->is_string()) {
        why = std::string(name) + " is not a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<GiftCode> ParseGiftCode(std::string_view body, std::string& why) {
    if (body.size() > kGiftReplyMaxBytes) {
        why = "the reply is over " + std::to_string(kGiftReplyMaxBytes) + " bytes";
        return std::nullopt;
    }
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "the reply is not a JSON object";
        return std::nullopt;
    }
    GiftCode g;
    if (!ReadText(j, "giftName", g.giftName, why) || !ReadInt(j, "coins", g.coins, why) ||
        !ReadInt(j, "diamonds", g.diamonds, why) || !ReadInt(j, "unlimited", g.unlimited, why) ||
        !ReadInt(j, "used", g.used, why) || !ReadText(j, "usedBy", g.usedBy, why) ||
        !ReadText(j, "carId", g.carId, why))
        return std::nullopt;
    if (g.giftName.empty() || g.giftName.size() > 64) {
        why = "the gift has no usable name";
        return std::nullopt;
    }
    return g;
}

std::vector<int> GiftCars(std::string_view carId, int catalogueSize) {
    std::vector<int> cars;
    std::size_t pos = 0;
    while (pos <= carId.size()) {
        std::size_t end = carId.find(',', pos);
        if (end == std::string_view::npos) end = carId.size();
        std::string_view item = carId.substr(pos, end - pos);
        int c = -1;
        auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), c);
        bool number = !item.empty() && ec == std::errc() && ptr == item.data() + item.size();
        if (number && c >= 0 && c < catalogueSize && std::find(cars.begin(), cars.end(), c) == cars.end())
            cars.push_back(c);
        pos = end + 1;
    }
    return cars;
}

}  // namespace kavrel
