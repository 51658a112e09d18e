/*
 * Gives the config records their small helpers: the lock check on policy directives, and parsing
 * and printing of URLs and semantic versions. parse_semver takes the updater's own parse and joins
 * its identifier lists back into dotted text.
 */
#include "config/app_config.hpp"

#include <algorithm>
#include <charconv>

#include "semver/semver.hpp"

namespace tessellane::config {

bool CspModificationLock::allows(std::string_view directive) const {
    // A lock with all set allows nothing; otherwise only directives absent from the list are
    // allowed.
    return !all && std::ranges::find(directives, directive) == directives.end();
}

std::string Url::text() const {
    std::string out = scheme + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out + path;
}

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    // Leading zeros are refused, so "0" parses but "08" does not; from_chars also fails on values
    // past T's range, such as "70000" for a 16-bit port.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    Url url;
    url.scheme = std::string(text.substr(0, sep));
    if (!std::ranges::all_of(url.scheme, is_scheme_char)) return std::nullopt;
    std::string_view rest = text.substr(sep + 3);
    const auto path_at = rest.find('/');
    std::string_view authority = rest.substr(0, path_at);
    url.path = path_at == std::string_view::npos ? "/" : std::string(rest.substr(path_at));
    // The last colon in the authority splits off the port; "host:" with nothing after the colon
    // fails.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        auto port = parse_number<std::uint16_t>(authority.substr(colon + 1));
        if (!port) return std::nullopt;
        url.port = *port;
        authority = authority.substr(0, colon);
    }
    if (authority.empty() || authority.find_first_of("@ ?#") != std::string_view::npos) return std::nullopt;
    url.host = std::string(authority);
    return url;
}

std::string SemVer::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    auto version = semver::parse_version(text);
    if (!version) return std::nullopt;
    auto joined = [](const std::vector<std::string>& identifiers) {
        std::string out;
        // Pre-release {"rc", "1"} becomes "rc.1"; an empty list gives empty text, which text()
        // then leaves out.
        for (const auto& id : identifiers) out += (out.empty() ? "" : ".") + id;
        return out;
    };
    return SemVer{version->major, version->minor, version->patch, joined(version->pre_release), joined(version->build)};
}

}  // namespace tessellane::config
