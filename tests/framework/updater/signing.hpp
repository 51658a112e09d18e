#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/updater/minisign.hpp"

namespace tessellane::updater::testing {

// A minisign key pair made with libsodium for one test.
struct TestKey {
    KeyId id{};
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};
};

TestKey make_test_key();

std::string base64(std::string_view bytes);

// The base64 text of the key's minisign public-key file, as the configuration holds it.
std::string public_key_setting(const TestKey& key);

// The pieces of a .minisig file, so that a test can spoil one of them.
struct SignatureParts {
    std::string algorithm;  // "ED" or "Ed"
    KeyId key_id{};
    std::string signature;  // 64 bytes
    std::string trusted_comment;
    std::string global_signature;  // 64 bytes
};

SignatureParts sign_parts(const TestKey& key, std::string_view data, SignatureAlgorithm algorithm,
                          std::string trusted_comment = "timestamp:1700000000\tfile:update.AppImage");

// The .minisig file text of the parts, and its base64 text as a manifest carries it.
std::string signature_file(const SignatureParts& parts);
std::string signature_setting(const SignatureParts& parts);

}  // namespace tessellane::updater::testing
