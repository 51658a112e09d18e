#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace tessellane::updater {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<unsigned char, 32> key{};
};

enum class SignatureAlgorithm {
    Legacy,     // "Ed": Ed25519 over the file itself
    Prehashed,  // "ED": Ed25519 over the file's BLAKE2b-512 hash
};

struct Signature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    // Ed25519 over signature || trusted_comment.
    std::array<unsigned char, 64> global_signature{};
};

// Both take the base64 text of the whole minisign file (comment line and key or signature lines).
Result<PublicKey> parse_public_key(std::string_view base64_file);
Result<Signature> parse_signature(std::string_view base64_file);

// Pre-hashed signatures are checked reading the file in chunks; legacy ones need it whole in memory.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace tessellane::updater
