#include "platform/files/Signing.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace kavrel::signing {

namespace {

constexpr size_t kPublicKeyBytes = 32, kSignatureBytes = 64;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Base64(const unsigned char* data, size_t n) {
    std::string out(4 * ((n + 2) / 3), '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(len < 0 ? 0 : static_cast<size_t>(len));
    return out;
}

// Decodes base64 of exactly `want` bytes; false for anything else.
bool Unbase64(std::string_view text, size_t want, std::vector<unsigned char>& out) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4 * ((want + 2) / 3)) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    std::vector<unsigned char> buf(text.size() / 4 * 3);
    int len = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()));
    if (len < 0) return false;
    size_t pad = text.size() - text.find_last_not_of('=') - 1;
    if (pad > 2 || static_cast<size_t>(len) < pad) return false;
    buf.resize(static_cast<size_t>(len) - pad);
    if (buf.size() != want) return false;
    out = std::move(buf);
    return true;
}

Key ReadPrivate(const std::string& path, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot be read";
        return nullptr;
    }
    Key k(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    if (!k || EVP_PKEY_get_id(k.get()) != EVP_PKEY_ED25519) {
        error = path + ": not an Ed25519 private key";
        return nullptr;
    }
    return k;
}

std::string RawPublic(EVP_PKEY* k) {
    unsigned char raw[kPublicKeyBytes];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(k, raw, &len) != 1 || len != kPublicKeyBytes) return "";
    return Base64(raw, len);
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool GenerateKeyPair(const std::string& privateKeyPem, std::string& publicKey, std::string& error) {
    Key k(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!k) {
        error = "no Ed25519 key could be made";
        return false;
    }
    int fd = ::open(privateKeyPem.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = privateKeyPem + ": cannot be created (it may exist already)";
        return false;
    }
    FILE* f = ::fdopen(fd, "wb");
    bool ok = f && PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = privateKeyPem + ": cannot be written";
        return false;
    }
    publicKey = RawPublic(k.get());
    return !publicKey.empty();
}

std::string PublicKeyOf(const std::string& privateKeyPem, std::string& error) {
    Key k = ReadPrivate(privateKeyPem, error);
    return k ? RawPublic(k.get()) : "";
}

std::string Sign(const std::string& privateKeyPem, std::string_view message, std::string& error) {
    Key k = ReadPrivate(privateKeyPem, error);
    if (!k) return "";
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned char sig[kSignatureBytes];
    size_t len = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        error = "signing failed";
        return "";
    }
    return Base64(sig, len);
}

bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
    std::vector<unsigned char> pub, sig;
    if (!Unbase64(publicKey, kPublicKeyBytes, pub) || !Unbase64(signature, kSignatureBytes, sig))
        return false;
    Key k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub.data(), pub.size()));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    return k && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace kavrel::signing
