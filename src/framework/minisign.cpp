/*
 * Checks a minisign signature of data against a public key, each given as base64 of its whole text
 * file. verify_minisign decodes both files and splits them with lines_of, then decodes the key and
 * signature lines and checks their lengths, algorithm and key ids. It verifies the Ed25519
 * signature over the data or its BLAKE2b digest, then the global signature that covers the trusted
 * comment. The first failing check returns its description.
 */
#include "framework/minisign.hpp"

#include <sodium.h>

#include <array>
#include <optional>
#include <vector>

namespace tessellane::framework {
namespace {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Three bytes for every four characters, plus three for an unpadded tail: 10 characters get 9
    // bytes of room. Whitespace is skipped; any other non-base64 character fails.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // CRLF and LF files split alike, and a final newline adds no empty line: "a\r\nb\n" gives
        // "a" and "b".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view public_key_b64, std::string_view signature_b64,
                                                 std::span<const std::uint8_t> data) {
    if (sodium_init() < 0) return refuse("the signature library could not start");
    auto key_file = base64_decode(public_key_b64);
    if (!key_file) return refuse("the update public key is not valid base64");
    std::string key_text(key_file->begin(), key_file->end());
    auto key_lines = lines_of(key_text);
    if (key_lines.size() < 2) return refuse("the update public key is not a minisign public key");
    auto key = base64_decode(key_lines[1]);
    // Two algorithm bytes, an 8-byte key id at offset 2 and the 32-byte key at offset 10 make 42.
    if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
        return refuse("the update public key is not a minisign Ed25519 key");
    }

    auto sig_file = base64_decode(signature_b64);
    if (!sig_file) return refuse("the update signature is not valid base64");
    std::string sig_text(sig_file->begin(), sig_file->end());
    auto sig_lines = lines_of(sig_text);
    // The lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (sig_lines.size() < 4) return refuse("the update signature is not a minisign signature");
    auto signature = base64_decode(sig_lines[1]);
    // Two algorithm bytes, the 8-byte key id and the 64-byte signature at offset 10 make 74.
    if (!signature || signature->size() != 74 || (*signature)[0] != 'E') {
        return refuse("the update signature is not a minisign signature");
    }
    const bool prehashed = (*signature)[1] == 'D';
    if (!prehashed && (*signature)[1] != 'd') return refuse("the update signature uses an unknown algorithm");
    if (!std::equal(signature->begin() + 2, signature->begin() + 10, key->begin() + 2)) {
        return refuse("the update was signed with another key");
    }
    const unsigned char* public_key = key->data() + 10;
    const unsigned char* sig = signature->data() + 10;

    // crypto_generichash_BYTES_MAX is 64, so this is the BLAKE2b-512 digest that the prehashed
    // form signs.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    const unsigned char* message = data.data();
    unsigned long long message_length = data.size();
    if (prehashed) {
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        message = digest.data();
        message_length = digest.size();
    }
    if (crypto_sign_verify_detached(sig, message, message_length, public_key) != 0) {
        return refuse("the update's signature does not match its contents");
    }

    constexpr std::string_view trusted_prefix = "trusted comment: ";
    if (!sig_lines[2].starts_with(trusted_prefix)) return refuse("the update signature has no trusted comment");
    std::string_view comment = sig_lines[2].substr(trusted_prefix.size());
    auto global = base64_decode(sig_lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return refuse("the update signature has no comment signature");
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this signature.
    std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), public_key) != 0) {
        return refuse("the update signature's trusted comment was altered");
    }
    return {};
}

}  // namespace tessellane::framework
