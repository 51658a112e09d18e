/*
 * Tests the minisign reader. parse_public_key and parse_signature take base64 text of a whole
 * minisign key or signature file, and verify_file and verify_update check a file on disk against
 * them. Test helpers build keys and signatures in the same file format, with parts that the
 * refusal cases spoil one at a time. Each refusal checks a message prefix, which shows whether
 * parsing, the key id, the data signature or the trusted-comment signature rejected the input. A
 * final test, run only when the minisign tool is installed, checks agreement with that tool in
 * both directions.
 */
#include "framework/updater/minisign.hpp"

#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "framework/updater/install.hpp"
#include "framework/updater/signing.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

using testing::base64;
using testing::make_test_key;
using testing::public_key_setting;
using testing::sign_parts;
using testing::signature_file;
using testing::signature_setting;
using testing::TestKey;

// Parses both texts and checks a file of data against them; the first failure is the result.
Status check(std::string_view pubkey, std::string_view signature, std::string_view data) {
    TESSELLANE_TRY(PublicKey key, parse_public_key(pubkey));
    TESSELLANE_TRY(Signature sig, parse_signature(signature));
    // verify_file reads from a path, so the data is first written to a file in a temporary folder.
    tessellane::testing::TempDir dir;
    const auto file = dir.path() / "update.AppImage";
    tessellane::testing::write_file(file, std::string(data));
    return verify_file(key, sig, file);
}

class MinisignTest : public ::testing::Test {
protected:
    // Each test gets a fresh key; pubkey is its base64 setting form, the text parse_public_key
    // expects.
    TestKey key = make_test_key();
    std::string pubkey = public_key_setting(key);
    std::string data = "the new release\n";
};

TEST_F(MinisignTest, ThePublicKeySettingHasTheConfiguredForm) {
    // 152 characters, the same length checked for the minisign tool's own key file further down.
    EXPECT_EQ(pubkey.size(), 152u);
    auto parsed = parse_public_key(pubkey);
    ASSERT_TRUE(parsed) << parsed.error().display();
    EXPECT_EQ(parsed->key_id, key.id);
    EXPECT_EQ(parsed->key, key.public_key);
    // A line break after the setting's text is harmless.
    EXPECT_TRUE(parse_public_key(pubkey + "\n"));
}

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesOfTheData) {
    for (auto algorithm : {SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy}) {
        auto parts = sign_parts(key, data, algorithm);
        auto status = check(pubkey, signature_setting(parts), data);
        EXPECT_TRUE(status) << parts.algorithm << ": " << status.error().display();
        auto parsed = parse_signature(signature_setting(parts));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->algorithm, algorithm);
        // The parsed trusted comment is exactly the text the signing helper writes, with a tab
        // between its fields.
        EXPECT_EQ(parsed->trusted_comment, "timestamp:1700000000\tfile:update.AppImage");
    }
    // Files written on Windows carry CR LF line ends.
    auto parts = sign_parts(key, data, SignatureAlgorithm::Prehashed);
    // Puts a '\r' before every '\n', so each line of the signature file ends in CR LF; the reader
    // has to strip the '\r' before checking line prefixes and base64.
    std::string crlf;
    for (char c : signature_file(parts)) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    EXPECT_TRUE(check(pubkey, base64(crlf), data));
}

TEST_F(MinisignTest, RefusesEverySpoiledSignature) {
    TestKey other = make_test_key();
    TestKey same_id_other_key = make_test_key();
    // Giving a different key the same id gets past the key-id comparison, so this case fails
    // later, at the signature check, with a different message than the plain other-key case.
    same_id_other_key.id = key.id;
    auto good = [&] { return sign_parts(key, data, SignatureAlgorithm::Prehashed); };

    struct Case {
        const char* what;
        std::string signature;
        std::string data;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"signed by another key", signature_setting(sign_parts(other, data, SignatureAlgorithm::Prehashed)),
                     data, "the update was signed with the key "});
    cases.push_back({"another key under the same id",
                     signature_setting(sign_parts(same_id_other_key, data, SignatureAlgorithm::Prehashed)), data,
                     "the update's signature does not match the downloaded file"});
    {
        auto parts = good();
        // Flipping one bit of the first id byte makes the ids differ, so the refusal comes from
        // the key-id check.
        parts.key_id[0] ^= 1;
        cases.push_back({"wrong key id", signature_setting(parts), data, "the update was signed with the key "});
    }
    cases.push_back({"tampered data", signature_setting(good()), "the new release!\n",
                     "the update's signature does not match the downloaded file"});
    // Empty data still has a signature check to fail; it is not refused as malformed.
    cases.push_back(
        {"empty data", signature_setting(good()), "", "the update's signature does not match the downloaded file"});
    for (auto algorithm : {SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy}) {
        auto parts = sign_parts(key, data, algorithm);
        // Runs for both algorithms, because the global signature covers the trusted comment
        // regardless of how the data was signed.
        parts.trusted_comment += "x";
        cases.push_back({"tampered trusted comment", signature_setting(parts), data,
                         "the trusted comment of the update's signature does not verify"});
    }
    {
        auto parts = good();
        // Relabelling a prehashed signature as legacy makes the reader verify it over the raw data
        // instead of its hash, so the data signature fails.
        parts.algorithm = "Ed";  // a prehashed signature passed off as legacy
        cases.push_back({"algorithm switched", signature_setting(parts), data,
                         "the update's signature does not match the downloaded file"});
        parts.algorithm = "EE";
        cases.push_back({"unknown algorithm", signature_setting(parts), data,
                         "the update's signature is not a valid minisign signature: it uses an unknown algorithm"});
    }
    {
        auto parts = good();
        // A bit flipped in the global signature leaves the data check passing but fails the
        // trusted-comment check.
        parts.global_signature[10] ^= 0x40;
        cases.push_back({"spoiled global signature", signature_setting(parts), data,
                         "the trusted comment of the update's signature does not verify"});
        parts = good();
        parts.signature[0] ^= 0x01;
        cases.push_back({"spoiled signature", signature_setting(parts), data,
                         "the update's signature does not match the downloaded file"});
    }
    std::string file = signature_file(good());
    std::string setting = signature_setting(good());
    // Half of the base64 setting decodes into an incomplete file.
    cases.push_back({"truncated setting", setting.substr(0, setting.size() / 2), data,
                     "the update's signature is not a valid minisign signature: "});
    // Searching back for '\n' from size - 2 finds the line break before the final line, so the
    // substring keeps the first three lines and drops the global signature line.
    cases.push_back({"truncated file", base64(file.substr(0, file.rfind('\n', file.size() - 2) + 1)), data,
                     "the update's signature is not a valid minisign signature: it needs four lines"});
    {
        // The signature line cut short by a few bytes, still valid base64.
        auto parts = good();
        // Shorter than the 64 bytes of an Ed25519 signature, yet still valid base64.
        parts.signature.resize(60);
        cases.push_back({"short signature line", signature_setting(parts), data,
                         "the update's signature is not a valid minisign signature: the signature line"});
        parts = good();
        // 63 bytes, one short of a full Ed25519 signature.
        parts.global_signature.resize(63);
        cases.push_back({"short global signature", signature_setting(parts), data,
                         "the update's signature is not a valid minisign signature: the global signature line"});
    }
    cases.push_back({"bad base64", "not*base64", data,
                     "the update's signature is not a valid minisign signature: it is not base64 text"});
    // A '!' after otherwise valid base64 makes the whole setting invalid base64, rather than being
    // ignored.
    cases.push_back({"trailing garbage", setting + "!", data,
                     "the update's signature is not a valid minisign signature: it is not base64 text"});
    cases.push_back({"empty", "", data, "the update's signature is not a valid minisign signature: "});
    {
        std::string no_trusted = file;
        // Replaces the 7 characters "trusted" just after the line break with "comment", so the
        // third line loses its required "trusted comment: " prefix.
        no_trusted.replace(no_trusted.find("\ntrusted comment: ") + 1, 7, "comment");
        cases.push_back({"no trusted comment prefix", base64(no_trusted), data,
                         "the update's signature is not a valid minisign signature: the third line"});
    }

    for (const auto& c : cases) {
        auto status = check(pubkey, c.signature, c.data);
        ASSERT_FALSE(status) << c.what;
        EXPECT_TRUE(status.error().display().starts_with(c.message))
            << c.what << "\n  gave: " << status.error().display();
    }
}

TEST_F(MinisignTest, RefusesAMalformedPublicKey) {
    // The binary key line: "Ed" + 8-byte id + 32-byte key = 42 bytes.
    std::string raw_line = std::string("Ed") + std::string(reinterpret_cast<const char*>(key.id.data()), 8) +
                           std::string(reinterpret_cast<const char*>(key.public_key.data()), 32);
    // In order: empty text, non-base64, a truncated setting, the bare key line, a key line cut to
    // 41 bytes, a wrong algorithm tag "ED", a first line without the "untrusted comment" prefix,
    // and an extra line after the key.
    const std::string bad[] = {
        "",
        "@@@",
        pubkey.substr(0, 100),
        base64(raw_line),  // the key line alone, not the file
        base64("untrusted comment: k\n" + base64(raw_line.substr(0, 41)) + "\n"),
        base64("untrusted comment: k\n" + base64("ED" + raw_line.substr(2)) + "\n"),
        base64("comment: k\n" + base64(raw_line) + "\n"),
        base64("untrusted comment: k\n" + base64(raw_line) + "\nmore\n"),
    };
    for (const auto& text : bad) {
        auto parsed = parse_public_key(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_TRUE(parsed.error().display().starts_with("the updater public key is not a valid minisign public key: "))
            << parsed.error().display();
    }
}

TEST_F(MinisignTest, VerifiesALargeFileInChunks) {
    tessellane::testing::TempDir dir;
    // 3 × 65536 + 12345 = 208953 bytes, not a multiple of 64 KiB, so the last byte falls in a
    // partial final block when the file is read in 64 KiB pieces; (i * 7919) % 251 varies the
    // bytes so that no block repeats another.
    std::string big(3 * 64 * 1024 + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) % 251);
    }
    auto path = dir.path() / "update.AppImage";
    tessellane::testing::write_file(path, big);
    for (auto algorithm : {SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy}) {
        auto signature = signature_setting(sign_parts(key, big, algorithm));
        auto verified = verify_update(path, signature, pubkey);
        EXPECT_TRUE(verified) << verified.error().display();
        // One changed byte in the last chunk.
        std::string changed = big;
        // Only the very last byte changes, so a reader that skipped the partial final block would
        // wrongly accept the file.
        changed.back() ^= 1;
        tessellane::testing::write_file(path, changed);
        auto refused = verify_update(path, signature, pubkey);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "the update's signature does not match the downloaded file");
        // The original is restored so the next algorithm is checked against the signed content.
        tessellane::testing::write_file(path, big);
    }
    auto missing = verify_update(dir.path() / "absent",
                                 signature_setting(sign_parts(key, big, SignatureAlgorithm::Prehashed)), pubkey);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("io error: could not read the downloaded update "));
}

// Runs argv; true when it exits with status 0.
bool run(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    // g_spawn_sync needs a null-terminated char* array; the pointers come from args, which
    // outlives the call.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    bool spawned = g_spawn_sync(cwd.c_str(), argv.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                                nullptr, nullptr, nullptr, &status, &error);
    if (!spawned) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    // True only for a normal exit with status 0; stdout is discarded, but the tool's stderr still
    // reaches the test log.
    return g_spawn_check_wait_status(status, nullptr);
}

// Checks our reading against the real tool, both ways, when it is installed.
TEST(MinisignTool, SignaturesOfTheToolVerifyAndOursVerifyWithTheTool) {
    gchar* tool = g_find_program_in_path("minisign");
    if (tool == nullptr) {
        GTEST_SKIP() << "minisign is not installed";
    }
    g_free(tool);
    tessellane::testing::TempDir dir;
    const auto& d = dir.path();
    // -G generates a key pair and -W leaves the secret key without a password, so the tool never
    // prompts.
    ASSERT_TRUE(run({"minisign", "-G", "-W", "-p", (d / "key.pub").string(), "-s", (d / "key.sec").string()}, d));
    std::string payload = "release payload\n" + std::string(100000, 'z');
    tessellane::testing::write_file(d / "update.deb", payload);
    std::string pubkey = base64(tessellane::testing::read_file(d / "key.pub"));
    EXPECT_EQ(pubkey.size(), 152u);

    for (bool legacy : {false, true}) {
        // -S signs the file given by -m with the secret key, -t sets the trusted comment, and -l,
        // added below, asks for a legacy signature; the tool writes the signature beside the file
        // as update.deb.minisig.
        std::vector<std::string> sign = {
            "minisign",        "-S", "-s", (d / "key.sec").string(), "-m", (d / "update.deb").string(), "-t",
            "tessellane 0.2.0"};
        if (legacy) {
            sign.push_back("-l");
        }
        ASSERT_TRUE(run(sign, d));
        std::string signature = base64(tessellane::testing::read_file(d / "update.deb.minisig"));
        auto verified = verify_update(d / "update.deb", signature, pubkey);
        EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().display();
        auto parsed = parse_signature(signature);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->algorithm, legacy ? SignatureAlgorithm::Legacy : SignatureAlgorithm::Prehashed);
        EXPECT_EQ(parsed->trusted_comment, "tessellane 0.2.0");

        tessellane::testing::write_file(d / "tampered.deb", payload + "x");
        // The tool's signature must also reject content with one extra byte.
        EXPECT_FALSE(verify_update(d / "tampered.deb", signature, pubkey));
    }

    // The test's own signing makes files the tool accepts, so the other tests sign in the real format.
    TestKey key = make_test_key();
    gsize length = 0;
    // The setting is decoded back into key-file bytes, because the tool reads a key file, not
    // base64 text.
    guchar* decoded = g_base64_decode(public_key_setting(key).c_str(), &length);
    tessellane::testing::write_file(d / "ours.pub", std::string(reinterpret_cast<char*>(decoded), length));
    g_free(decoded);
    for (auto algorithm : {SignatureAlgorithm::Prehashed, SignatureAlgorithm::Legacy}) {
        tessellane::testing::write_file(d / "ours.sig", signature_file(sign_parts(key, payload, algorithm)));
        // -V verifies the file given by -m against the signature file given by -x and the public
        // key given by -p; -q keeps the tool quiet on success.
        EXPECT_TRUE(run({"minisign", "-V", "-q", "-p", (d / "ours.pub").string(), "-x", (d / "ours.sig").string(), "-m",
                         (d / "update.deb").string()},
                        d));
    }
}

}  // namespace
}  // namespace tessellane::updater
