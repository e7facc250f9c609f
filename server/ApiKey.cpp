#include "server/ApiKey.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace kavrel::server {

bool ApiKeyMatches(std::string_view sent, std::string_view configured) {
    // Hashing first gives both sides one length, so the comparison cannot stop early on a
    // length mismatch; CRYPTO_memcmp then looks at every byte.
    unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(sent.data()), sent.size(), a);
    SHA256(reinterpret_cast<const unsigned char*>(configured.data()), configured.size(), b);
    return CRYPTO_memcmp(a, b, sizeof a) == 0 && !configured.empty();
}

}  // namespace kavrel::server
