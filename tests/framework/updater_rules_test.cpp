/*
 * Tests the framework's compare_versions and verify_minisign. Signer makes its own Ed25519 key
 * pair and writes the minisign public-key and signature files itself with libsodium, so the
 * verifier is checked against the file layout and not against its own encoder. One test shows that
 * plain and prehashed signatures verify. The other refuses altered data, a different key with the
 * same id, text that is not base64, an empty key and a trusted comment edited after signing.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "framework/minisign.hpp"
#include "framework/semver.hpp"

namespace tessellane::framework {
namespace {

// The cases expect a leading "v" to be accepted, build metadata to be ignored, number parts to
// compare as numbers (0.10.0 above 0.9.0), and numeric pre-release identifiers to rank below
// alphanumeric ones.
TEST(Semver, PrecedenceFollowsSemanticVersioning) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"0.2.0", "0.1.0", 1},         {"0.1.0", "0.1.0", 0},          {"0.1.0", "0.1.1", -1},
        {"v1.0.0", "0.9.9", 1},        {"0.10.0", "0.9.0", 1},         {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
        {"1.0.0-beta", "1.0.0-alpha.1", 1},   {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.5", "1.0.0", 0},
    };
    for (const Case& c : cases) {
        auto order = compare_versions(c.a, c.b);
        ASSERT_TRUE(order) << c.a << " " << c.b;
        // Only the sign of the result is tested, so any negative value maps to -1 and any positive
        // one to 1.
        EXPECT_EQ(*order < 0 ? -1 : *order > 0 ? 1 : 0, c.order) << c.a << " " << c.b;
    }
    // Refused: too few or too many parts, a leading zero, a word, an empty pre-release and the
    // empty string.
    for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "one", "1.0.0-", ""}) {
        EXPECT_FALSE(compare_versions(bad, "0.1.0")) << bad;
    }
}

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // Drops the NUL that the encoded length counts.
    out.resize(out.size() - 1);
    return out;
}

std::string base64(const std::string& text) { return base64(std::vector<unsigned char>(text.begin(), text.end())); }

// A key pair and signatures in the minisign file formats, made here with the same primitives.
struct Signer {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
    // A fixed id, so every Signer, the stranger included, has the same one; public_key_file's
    // header writes these bytes in reverse order as hex.
    std::array<unsigned char, 8> key_id{1, 2, 3, 4, 5, 6, 7, 8};

    Signer() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk.data(), sk.data());
    }

    std::string public_key_file() const {
        std::vector<unsigned char> line{'E', 'd'};
        line.insert(line.end(), key_id.begin(), key_id.end());
        line.insert(line.end(), pk.begin(), pk.end());
        return base64("untrusted comment: minisign public key 0807060504030201\n" + base64(line) + "\n");
    }

    std::string signature_file(const std::vector<unsigned char>& data, bool prehashed, std::string comment = "ok") const {
        std::vector<unsigned char> message = data;
        if (prehashed) {
            // A prehashed signature signs the 64-byte crypto_generichash of the data instead of
            // the data itself.
            message.assign(crypto_generichash_BYTES_MAX, 0);
            crypto_generichash(message.data(), message.size(), data.data(), data.size(), nullptr, 0);
        }
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
        // The second letter marks the kind: "Ed" for plain data and "ED" for prehashed.
        std::vector<unsigned char> line{'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), key_id.begin(), key_id.end());
        line.insert(line.end(), sig.begin(), sig.end());
        // The global signature signs the signature bytes followed by the comment text.
        std::vector<unsigned char> global_message(sig.begin(), sig.end());
        global_message.insert(global_message.end(), comment.begin(), comment.end());
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), sk.data());
        return base64("untrusted comment: signature\n" + base64(line) + "\ntrusted comment: " + comment + "\n" +
                      base64(std::vector<unsigned char>(global.begin(), global.end())) + "\n");
    }
};

TEST(Minisign, SignaturesOfBothKindsVerify) {
    Signer signer;
    std::vector<unsigned char> data{'u', 'p', 'd', 'a', 't', 'e'};
    for (bool prehashed : {false, true}) {
        EXPECT_TRUE(verify_minisign(signer.public_key_file(), signer.signature_file(data, prehashed), data))
            << prehashed;
    }
}

TEST(Minisign, AlteredFilesSignaturesAndKeysAreRefused) {
    Signer signer;
    Signer stranger;
    std::vector<unsigned char> data{'u', 'p', 'd', 'a', 't', 'e'};
    std::vector<unsigned char> altered{'u', 'p', 'd', 'a', 't', 'E'};
    std::string signature = signer.signature_file(data, true);

    EXPECT_FALSE(verify_minisign(signer.public_key_file(), signature, altered));
    // Passes only if verification checks the signature against the key itself, not just the
    // matching key id.
    EXPECT_FALSE(verify_minisign(stranger.public_key_file(), signature, data));  // same key id, other key
    EXPECT_FALSE(verify_minisign(signer.public_key_file(), "not base64!", data));
    EXPECT_FALSE(verify_minisign("", signature, data));

    // A trusted comment changed after signing.
    std::string good = signer.signature_file(data, true, "timestamp:1");
    // Base64 text is never shorter than the bytes it encodes, so a buffer as long as the text is
    // enough.
    std::vector<unsigned char> decoded(good.size());
    std::size_t length = 0;
    sodium_base642bin(decoded.data(), decoded.size(), good.data(), good.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    std::string text(decoded.begin(), decoded.begin() + static_cast<long>(length));
    // 11 is the length of "timestamp:1"; the new comment has the same length, so only its content
    // differs and the global signature no longer matches.
    text.replace(text.find("timestamp:1"), 11, "timestamp:2");
    EXPECT_FALSE(verify_minisign(signer.public_key_file(), base64(text), data));
}

}  // namespace
}  // namespace tessellane::framework
