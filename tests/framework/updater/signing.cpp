/*
 * Builds minisign public-key and signature files for tests using libsodium. make_test_key makes an
 * Ed25519 key pair with a random key id, and public_key_setting wraps it as base64 public-key file
 * text. sign_parts signs either the data itself ("Ed") or its 64-byte crypto_generichash ("ED"),
 * then signs that signature followed by the trusted comment. The parts stay separate so a test can
 * change one before signature_file joins them into .minisig text, which signature_setting then
 * encodes as base64 once more.
 */
#include "framework/updater/signing.hpp"

#include <sodium.h>

namespace tessellane::updater::testing {

namespace {

std::string as_text(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Walks the id bytes from last to first and writes two uppercase hex digits per byte; the bytes 01
// 02 … 08 give "0807060504030201".
std::string key_id_hex(const KeyId& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += digits[*it >> 4];
        out += digits[*it & 15];
    }
    return out;
}

std::string ed25519(const TestKey& key, std::string_view message) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.secret_key.data());
    return as_text(sig, sizeof sig);
}

}  // namespace

TestKey make_test_key() {
    // libsodium must be initialised before the key-pair and random-byte calls below, so a failed
    // init ends the process rather than handing back an unusable key.
    if (sodium_init() < 0) {
        std::abort();
    }
    TestKey key;
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    randombytes_buf(key.id.data(), key.id.size());
    return key;
}

std::string base64(std::string_view bytes) {
    // The encoded length counts a trailing NUL that sodium_bin2base64 writes; 3 input bytes give
    // 5: four characters plus the NUL.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string public_key_setting(const TestKey& key) {
    std::string line =
        "Ed" + as_text(key.id.data(), key.id.size()) + as_text(key.public_key.data(), key.public_key.size());
    return base64("untrusted comment: minisign public key " + key_id_hex(key.id) + "\n" + base64(line) + "\n");
}

SignatureParts sign_parts(const TestKey& key, std::string_view data, SignatureAlgorithm algorithm,
                          std::string trusted_comment) {
    SignatureParts parts;
    parts.key_id = key.id;
    parts.trusted_comment = std::move(trusted_comment);
    if (algorithm == SignatureAlgorithm::Prehashed) {
        // crypto_generichash_BYTES_MAX is 64, so the prehashed message is always a 64-byte hash,
        // whatever the size of the data.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                           0);
        parts.algorithm = "ED";
        parts.signature = ed25519(key, as_text(hash, sizeof hash));
    } else {
        parts.algorithm = "Ed";
        parts.signature = ed25519(key, data);
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment, so
    // changing either one after signing makes it fail to verify.
    parts.global_signature = ed25519(key, parts.signature + parts.trusted_comment);
    return parts;
}

std::string signature_file(const SignatureParts& parts) {
    // The binary line is the two-letter algorithm, then the raw key id bytes, then the signature
    // bytes; only that line is base64 here, and the comments stay as text.
    std::string line = parts.algorithm + as_text(parts.key_id.data(), parts.key_id.size()) + parts.signature;
    return "untrusted comment: signature from minisign secret key\n" + base64(line) +
           "\ntrusted comment: " + parts.trusted_comment + "\n" + base64(parts.global_signature) + "\n";
}

std::string signature_setting(const SignatureParts& parts) { return base64(signature_file(parts)); }

}  // namespace tessellane::updater::testing
