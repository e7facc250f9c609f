#pragma once
// Checksums and Ed25519 signatures for files that come from outside the installed game (the
// downloadable city's bundle). Public keys and signatures travel as base64 text of their raw
// bytes (32 and 64); a private key stays in a PEM file that only the packing tool reads.
#include <string>
#include <string_view>

namespace kavrel::signing {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// Makes a new key pair: the private key into a PEM file (mode 0600, never overwritten), the
// public key as base64. False with the reason in `error`.
bool GenerateKeyPair(const std::string& privateKeyPem, std::string& publicKey, std::string& error);
// The base64 public key of a private key file; empty with the reason in `error`.
std::string PublicKeyOf(const std::string& privateKeyPem, std::string& error);
// Signs `message` with the private key file; the base64 signature, or empty with `error`.
std::string Sign(const std::string& privateKeyPem, std::string_view message, std::string& error);
// True only for a well-formed public key and a signature of exactly these bytes by it.
bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace kavrel::signing
