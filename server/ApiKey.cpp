#include "server/ApiKey.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace kavrel::server {
namespace {

// Fetched once: looking the algorithm up on every call costs more than hashing a key.
const EVP_MD* Sha256() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

void Hash(std::string_view text, unsigned char out[SHA256_DIGEST_LENGTH]) {
    unsigned int size = 0;
    if (!Sha256() || !EVP_Digest(text.data(), text.size(), out, &size, Sha256(), nullptr))
        SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

}  // namespace

bool ApiKeyMatches(std::string_view sent, std::string_view configured) {
    return ApiKeyCheck(configured).Matches(sent);
}

std::string ApiKeyFingerprint(std::string_view key) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    Hash(key, digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

ApiKeyCheck::ApiKeyCheck(std::string_view configured) : empty_(configured.empty()) {
    Hash(configured, digest_.data());
}

bool ApiKeyCheck::Matches(std::string_view sent) const {
    // Hashing first gives both sides one length, so the comparison cannot stop early on a
    // length mismatch; CRYPTO_memcmp then looks at every byte.
    unsigned char a[SHA256_DIGEST_LENGTH];
    Hash(sent, a);
    return CRYPTO_memcmp(a, digest_.data(), sizeof a) == 0 && !empty_;
}

}  // namespace kavrel::server
