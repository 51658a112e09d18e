#pragma once

// Checking a minisign signature (Ed25519; "Ed" signs the file, "ED" its BLAKE2b-512 digest).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tessellane::framework {

// public_key_b64: base64 of the public-key file (comment line, then the key line).
// signature_b64: base64 of the .minisig file. Both encodings are how the update settings and
// release manifests carry them. Checks the key id, the signature and the trusted comment.
std::expected<void, std::string> verify_minisign(std::string_view public_key_b64, std::string_view signature_b64,
                                                 std::span<const std::uint8_t> data);

}  // namespace tessellane::framework
