#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kavrel::server {

// Compares in time that depends on neither the contents nor the length of the sent key.
bool ApiKeyMatches(std::string_view sent, std::string_view configured);

// A name for the key that does not give it away (part of its SHA-256), for what is counted per
// key where others can read it, such as the database.
std::string ApiKeyFingerprint(std::string_view key);

// The same comparison against a key hashed once, for the per-request check.
class ApiKeyCheck {
  public:
    explicit ApiKeyCheck(std::string_view configured);
    bool Matches(std::string_view sent) const;

  private:
    std::array<unsigned char, 32> digest_{};
    bool empty_;
};

}  // namespace kavrel::server
