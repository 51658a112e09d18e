/*
 * Compares semantic-version texts by precedence. Parsing drops a leading "v" and any build
 * metadata after "+", splits pre-release identifiers after the first "-", and needs exactly three
 * numeric core parts without leading zeros. Cores compare numerically; then a release outranks its
 * pre-releases, and pre-releases compare identifier by identifier.
 */
#include "framework/semver.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tessellane::framework {
namespace {

// pre views the caller's text and is valid only while that text lives.
struct Version {
    std::uint64_t core[3];
    std::vector<std::string_view> pre;
};

bool numeric(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", and "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<Version> parse(std::string_view text) {
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    // "1.2.3+build.5" becomes "1.2.3".
    text = text.substr(0, text.find('+'));
    Version version{};
    // Only the first dash starts the pre-release, so "1.2.3-rc-1" has the one identifier "rc-1".
    std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre = split(text.substr(dash + 1), '.');
        for (std::string_view id : version.pre) {
            if (id.empty()) return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    auto parts = split(text, '.');
    if (parts.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        // "0" is accepted, "01" rejected.
        if (!numeric(parts[i]) || (parts[i].size() > 1 && parts[i][0] == '0')) return std::nullopt;
        auto [end, error] = std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), version.core[i]);
        // Fails on a part too big for 64 bits.
        if (error != std::errc()) return std::nullopt;
    }
    return version;
}

int compare_identifier(std::string_view a, std::string_view b) {
    bool an = numeric(a), bn = numeric(b);
    if (an && bn) {
        // Digit strings compare by length first, so "9" < "10" though "9" sorts after "1" as text.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    if (an != bn) return an ? -1 : 1;  // numeric identifiers sort first
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a_text, std::string_view b_text) {
    auto a = parse(a_text);
    auto b = parse(b_text);
    if (!a || !b) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if (a->core[i] != b->core[i]) return a->core[i] < b->core[i] ? -1 : 1;
    }
    // When exactly one side has pre-release identifiers, the side without them is newer: "1.0.0" >
    // "1.0.0-rc.1".
    if (a->pre.empty() || b->pre.empty()) {
        if (a->pre.empty() == b->pre.empty()) return 0;
        return a->pre.empty() ? 1 : -1;  // a release outranks its pre-releases
    }
    for (std::size_t i = 0; i < a->pre.size() && i < b->pre.size(); ++i) {
        if (int c = compare_identifier(a->pre[i], b->pre[i]); c != 0) return c;
    }
    if (a->pre.size() == b->pre.size()) return 0;
    // Equal common identifiers: the longer list is newer, so "1.0.0-alpha" < "1.0.0-alpha.1".
    return a->pre.size() < b->pre.size() ? -1 : 1;
}

}  // namespace tessellane::framework
