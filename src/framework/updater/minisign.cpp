/*
 * Reads minisign public-key and signature files given as base64 text and checks a downloaded file
 * against them with libsodium. parse_public_key and parse_signature each unwrap the outer base64,
 * split the result into lines and copy the fixed-size fields of the inner base64 lines into
 * PublicKey or Signature. verify_file first requires matching key ids, then checks the Ed25519
 * signature over the file or its BLAKE2b hash, and last checks the global signature that binds the
 * trusted comment to that signature. Each public entry initialises libsodium itself, so they may
 * be called in any order.
 */
#include "framework/updater/minisign.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "files/durable_file.hpp"

namespace tessellane::updater {

namespace {

// Lines are recognised by these prefixes alone; the text after the untrusted one is never read.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// A fixed 64 KiB buffer keeps memory flat for pre-hashed checks of a file of any size.
constexpr std::size_t chunk_size = 64 * 1024;

// sodium_init returns 1 when it has already run, so repeated calls from every entry point succeed;
// only a negative result is a failure.
Status ensure_sodium() {
    if (sodium_init() < 0) {
        return fail(Error::invalid("the signature library could not be initialised"));
    }
    return {};
}

// Whitespace is skipped only where asked: the configured key may carry a line break at its end.
std::optional<std::string> decode_base64(std::string_view text, const char* ignore) {
    // The capacity is an upper bound: each 4 characters decode to at most 3 bytes, plus slack, so
    // 56 characters reserve 45 bytes.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // The call must also have consumed all the input, so junk after valid base64 is refused rather
    // than silently dropped.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), ignore,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Splits on '\n' and drops a '\r' before it, so CRLF text parses the same: "a\r\nb\n\n" gives
// ["a", "b"]. A blank line in the middle stays and counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Blank lines after the last one that counts change nothing.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string key_id_text(const KeyId& id) {
    // minisign shows the id as a little-endian 64-bit number in hex.
    std::string out;
    char digits[3];
    // Bytes are walked last to first, each as two upper-case hex digits: stored bytes 01 02 … 08
    // print as 0807060504030201.
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(*it));
        out += digits;
    }
    return out;
}

Error bad_signature(const std::string& reason) {
    return Error::invalid("the update's signature is not a valid minisign signature: " + reason);
}

// Callers pass errno straight after the failing call, before anything else can change it.
Error read_failure(const std::filesystem::path& file, int os_errno) {
    return Error::io_condition("could not read the downloaded update " + file.string() + ": " +
                               std::strerror(os_errno));
}

// Calls consume(chunk) for each chunk of the file.
template <class Consume>
Status read_chunks(const std::filesystem::path& file, Consume consume) {
    files::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(read_failure(file, errno));
    }
    std::vector<unsigned char> buffer(chunk_size);
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(read_failure(file, errno));
        }
        // Zero bytes means end of file; an empty file never calls consume.
        if (n == 0) {
            break;
        }
        // The span points into the reused buffer, so consume must use or copy the bytes before it
        // returns.
        consume(std::span<const unsigned char>(buffer.data(), static_cast<std::size_t>(n)));
    }
    return {};
}

Status check_key_id(const PublicKey& key, const Signature& signature) {
    // Checked before any signature math, so a file signed by another key gets an error naming both
    // ids rather than a bare mismatch.
    if (key.key_id != signature.key_id) {
        return fail(Error::invalid("the update was signed with the key " + key_id_text(signature.key_id) +
                                   ", not with the configured key " + key_id_text(key.key_id)));
    }
    return {};
}

Status check_global_signature(const PublicKey& key, const Signature& signature) {
    // The signed text is the 64 signature bytes followed by the trusted comment, so the comment
    // cannot be moved onto another signature.
    std::vector<unsigned char> signed_text(signature.signature.begin(), signature.signature.end());
    signed_text.insert(signed_text.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(), signed_text.size(),
                                    key.key.data()) != 0) {
        return fail(Error::invalid("the trusted comment of the update's signature does not verify"));
    }
    return {};
}

Status check_data_signature(const PublicKey& key, const Signature& signature, std::span<const unsigned char> message) {
    // message is the whole file for legacy signatures and the 64-byte hash for pre-hashed ones.
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
        return fail(Error::invalid("the update's signature does not match the downloaded file"));
    }
    return {};
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_file) {
    TESSELLANE_CHECK(ensure_sodium());
    auto refuse = [](const std::string& reason) {
        return fail(Error::invalid("the updater public key is not a valid minisign public key: " + reason));
    };
    // The outer text may wrap or end in whitespace; the inner lines may not, hence nullptr below.
    auto file = decode_base64(base64_file, " \t\r\n");
    if (!file) {
        return refuse("it is not base64 text");
    }
    auto lines = lines_of(*file);
    // Exactly two lines remain once trailing blanks are dropped: the untrusted comment and the
    // key.
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
        return refuse("it needs an untrusted comment line and a key line");
    }
    auto line = decode_base64(lines[1], nullptr);
    if (!line) {
        return refuse("the key line is not base64 text");
    }
    PublicKey key;
    // Two algorithm bytes, the 8-byte id and the 32-byte key: 42 bytes.
    if (line->size() != 2 + key.key_id.size() + key.key.size()) {
        return refuse("the key line has the wrong length");
    }
    if (line->compare(0, 2, "Ed") != 0) {
        return refuse("the key is not an Ed25519 key");
    }
    std::memcpy(key.key_id.data(), line->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), line->data() + 2 + key.key_id.size(), key.key.size());
    return key;
}

Result<Signature> parse_signature(std::string_view base64_file) {
    TESSELLANE_CHECK(ensure_sodium());
    auto file = decode_base64(base64_file, " \t\r\n");
    if (!file) {
        return fail(bad_signature("it is not base64 text"));
    }
    auto lines = lines_of(*file);
    // Untrusted comment, signature line, trusted comment, global signature, in that order.
    if (lines.size() != 4) {
        return fail(bad_signature("it needs four lines"));
    }
    if (!lines[0].starts_with(untrusted_prefix)) {
        return fail(bad_signature("the first line is not an untrusted comment"));
    }
    if (!lines[2].starts_with(trusted_prefix)) {
        return fail(bad_signature("the third line is not a trusted comment"));
    }
    Signature signature;
    auto line = decode_base64(lines[1], nullptr);
    // Two algorithm bytes, the 8-byte id and the 64-byte signature: 74 bytes.
    if (!line || line->size() != 2 + signature.key_id.size() + signature.signature.size()) {
        return fail(bad_signature("the signature line is not base64 text of the right length"));
    }
    // Both tags are compared in full: "ED" selects the hash path, "Ed" the whole-file path, and
    // any other tag is refused.
    if (line->compare(0, 2, "ED") == 0) {
        signature.algorithm = SignatureAlgorithm::Prehashed;
    } else if (line->compare(0, 2, "Ed") == 0) {
        signature.algorithm = SignatureAlgorithm::Legacy;
    } else {
        return fail(bad_signature("it uses an unknown algorithm"));
    }
    std::memcpy(signature.key_id.data(), line->data() + 2, signature.key_id.size());
    std::memcpy(signature.signature.data(), line->data() + 2 + signature.key_id.size(), signature.signature.size());
    // Kept as raw text without its prefix, since the global signature covers exactly these bytes.
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = decode_base64(lines[3], nullptr);
    // The global line is the bare 64-byte signature, with no tag or id.
    if (!global || global->size() != signature.global_signature.size()) {
        return fail(bad_signature("the global signature line is not base64 text of the right length"));
    }
    std::memcpy(signature.global_signature.data(), global->data(), global->size());
    return signature;
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
    TESSELLANE_CHECK(ensure_sodium());
    TESSELLANE_CHECK(check_key_id(key, signature));
    if (signature.algorithm == SignatureAlgorithm::Prehashed) {
        crypto_generichash_state state;
        // Unkeyed BLAKE2b with its 64-byte maximum output, the hash a pre-hashed signature is made
        // over.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        TESSELLANE_CHECK(read_chunks(file, [&](std::span<const unsigned char> chunk) {
            crypto_generichash_update(&state, chunk.data(), chunk.size());
        }));
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&state, hash.data(), hash.size());
        TESSELLANE_CHECK(check_data_signature(key, signature, hash));
    } else {
        // The whole file is gathered in memory, because a legacy signature covers its raw bytes.
        std::vector<unsigned char> data;
        TESSELLANE_CHECK(read_chunks(
            file, [&](std::span<const unsigned char> chunk) { data.insert(data.end(), chunk.begin(), chunk.end()); }));
        TESSELLANE_CHECK(check_data_signature(key, signature, data));
    }
    // Reached only once the file matched, so a failure here concerns the trusted comment alone.
    return check_global_signature(key, signature);
}

}  // namespace tessellane::updater
