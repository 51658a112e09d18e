/*
 * Answers a page request from the asset table. The raw path is percent-decoded and mapped to a
 * list of candidate keys, and the first key the provider holds is served. HTML assets also get the
 * configured content security policy, with the provider's script and style hashes appended to
 * their directives.
 */
#include "config/asset_request.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace tessellane::config {
namespace {

// Returns -1 for any character that is not a hex digit, which makes the caller keep the percent
// sign as text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string with_root(std::string_view path) {
    if (path.starts_with('/')) return std::string(path);
    return "/" + std::string(path);
}

struct Directive {
    std::string name;
    std::string sources;
};

std::vector<Directive> split_policy(std::string_view policy) {
    std::vector<Directive> out;
    while (!policy.empty()) {
        const auto semi = policy.find(';');
        std::string_view part = policy.substr(0, semi);
        policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        // Parts that are empty after trimming spaces, as from ";;" or a trailing ";", are dropped.
        if (part.empty()) continue;
        const auto space = part.find(' ');
        // The first word is the name and the rest, inner spaces kept, its sources: "img-src 'self'
        // data:" gives img-src with "'self' data:".
        out.push_back({std::string(part.substr(0, space)),
                       space == std::string_view::npos ? std::string{} : std::string(part.substr(space + 1))});
    }
    return out;
}

}  // namespace

std::string decode_request_path(std::string_view raw_path) {
    std::string bytes;
    bytes.reserve(raw_path.size());
    for (std::size_t i = 0; i < raw_path.size(); ++i) {
        if (raw_path[i] == '%' && i + 2 < raw_path.size()) {
            const int hi = hex_value(raw_path[i + 1]);
            const int lo = hex_value(raw_path[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For "a%20b" the bytes are a, space, b; "%zz" fails the hex test and is copied as
                // it stands.
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(raw_path[i]);
    }
    // Decoded bytes can take any value, so they pass through replace_invalid_utf8 before use as a
    // key.
    std::string path = replace_invalid_utf8(bytes);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return path;
}

std::vector<std::string> asset_candidates(std::string_view decoded_path) {
    const std::string path = with_root(decoded_path);
    // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and then
    // "/index.html", the root page as a last fallback.
    return {path, path + ".html", path + "/index.html", "/index.html"};
}

std::string complete_policy(std::string_view policy, std::span<const HashSource> hashes,
                            const CspModificationLock& lock) {
    auto directives = split_policy(policy);
    auto add = [&](const char* name, std::string_view source) {
        // A locked directive gets no hashes at all.
        if (!lock.allows(name)) return;
        auto it = std::ranges::find(directives, std::string_view(name), &Directive::name);
        if (it == directives.end()) {
            // Without its own directive the type falls back to default-src; keep that limit.
            auto fallback = std::ranges::find(directives, std::string_view("default-src"), &Directive::name);
            // With policy "default-src 'self'" a script hash yields "script-src 'self' <hash>";
            // with no default-src the new directive holds only the hash.
            directives.push_back({name, fallback == directives.end() ? std::string{} : fallback->sources});
            it = directives.end() - 1;
        }
        if (!it->sources.empty()) it->sources += ' ';
        it->sources += source;
    };
    for (const auto& h : hashes) add(h.kind == HashKind::Script ? "script-src" : "style-src", h.source);
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        if (!d.sources.empty()) out += " " + d.sources;
    }
    return out;
}

std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view raw_path,
                                       const SecurityConfig& security) {
    for (auto& key : asset_candidates(decode_request_path(raw_path))) {
        auto bytes = assets.get(key);
        if (!bytes) continue;
        ServedAsset served{std::move(key), std::move(*bytes), std::nullopt};
        // Only HTML keys get a policy, and only when a CSP is configured; other assets carry none.
        if (served.key.ends_with(".html") && security.csp) {
            const auto hashes = assets.csp_hashes(served.key);
            served.csp = complete_policy(*security.csp, hashes, security.csp_modification_lock);
        }
        return served;
    }
    return std::nullopt;
}

}  // namespace tessellane::config
