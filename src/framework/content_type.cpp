#include "framework/asset_rules.hpp"

#include <array>
#include <utility>

#include "framework/text.hpp"

namespace tessellane::framework {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string asset_key_for_request(std::string_view request_path) {
    std::string path = to_valid_utf8(percent_decode(request_path));
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return "/" + path;
}

std::optional<AssetResponse> serve_asset(const AssetProvider& assets, const AppConfig& config,
                                         std::string_view request_path) {
    const std::string key = asset_key_for_request(request_path);
    const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html", "/index.html"};
    for (const std::string& candidate : candidates) {
        auto bytes = assets.get(candidate);
        if (!bytes) continue;
        AssetResponse response{candidate, std::move(*bytes), content_type_for(candidate), std::nullopt};
        if (ends_with(candidate, ".html") && config.csp) {
            response.csp = complete_csp(*config.csp, assets.csp_hashes(candidate), config.modify_script_src,
                                        config.modify_style_src);
        }
        return response;
    }
    return std::nullopt;
}

std::string complete_csp(std::string_view policy, const std::vector<HashSource>& hashes, bool modify_script_src,
                         bool modify_style_src) {
    std::string out;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string directive(trim(policy.substr(start, end - start)));
        start = end + 1;
        if (directive.empty()) continue;
        std::string_view name = std::string_view(directive).substr(0, directive.find(' '));
        std::optional<HashSource::Kind> kind;
        if (name == "script-src" && modify_script_src) kind = HashSource::Kind::Script;
        if (name == "style-src" && modify_style_src) kind = HashSource::Kind::Style;
        if (kind) {
            for (const HashSource& hash : hashes) {
                if (hash.kind == *kind) directive += " " + hash.source;
            }
        }
        if (!out.empty()) out += "; ";
        out += directive;
    }
    return out;
}

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
        {".map", "application/json"},
    }};
    for (const auto& [suffix, type] : types) {
        if (ends_with(path, suffix)) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace tessellane::framework
