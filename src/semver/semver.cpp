/*
 * Parses, orders and prints semantic versions. parse_version splits text into MAJOR.MINOR.PATCH,
 * pre-release identifiers and build identifiers, and fills a Version. compare_precedence orders
 * two Versions by the numbers and then by the pre-release, ignoring build metadata. to_string
 * writes the parts back in the same layout, so a parsed version prints as its input.
 */
#include "semver/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tessellane::semver {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty pieces: "a..b" gives "a", "", "b", and "" gives one empty piece. is_identifier and
// is_digits then reject those empty parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += sep;
        }
        out += part;
    }
    return out;
}

// A numeric identifier ranks below any other, so "9" < "alpha". Two non-numeric identifiers
// compare by bytes, so "Z" < "a".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_numeric = is_digits(a);
    bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // No leading zeros, so the longer number is the larger; this holds past 64 bits as well.
        if (a.size() != b.size()) {
            // "10" against "9": sizes 2 and 1, so "10" is greater.
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    auto refuse = [&](std::string_view reason) {
        return fail(Error::invalid("\"" + std::string(text) + "\" is not a semantic version: " + std::string(reason)));
    };
    Version version;
    std::string_view rest = text;
    // Build metadata is cut off at the first '+' before any '-' is looked for, so hyphens in build
    // identifiers never start a pre-release. The first remaining '-' starts the pre-release, and
    // later hyphens belong to its identifiers: "1.0.0-rc-1+x.7" gives pre-release ["rc-1"] and
    // build ["x", "7"].
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto id : split(rest.substr(plus + 1), '.')) {
            if (!is_identifier(id)) {
                return refuse("the build metadata needs non-empty identifiers of letters, digits and hyphens");
            }
            version.build.emplace_back(id);
        }
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto id : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(id)) {
                return refuse("the pre-release needs non-empty identifiers of letters, digits and hyphens");
            }
            if (is_digits(id) && id.size() > 1 && id[0] == '0') {
                return refuse("a numeric pre-release identifier has a leading zero");
            }
            version.pre_release.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    // Empty text or "1.2" splits into fewer than three parts and is refused here.
    if (core.size() != 3) {
        return refuse("it needs three numbers MAJOR.MINOR.PATCH");
    }
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string_view part = core[i];
        if (!is_digits(part)) {
            return refuse("MAJOR, MINOR and PATCH must be numbers");
        }
        if (part.size() > 1 && part[0] == '0') {
            return refuse("a version number has a leading zero");
        }
        // from_chars reports result_out_of_range for values above 2^64-1, such as
        // 18446744073709551616.
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *fields[i]);
        if (ec != std::errc() || end != part.data() + part.size()) {
            return refuse("a version number is too large");
        }
    }
    return version;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
    // Build metadata is never compared, so "1.0.0+a" and "1.0.0+b" are equal.
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) {
        return c;
    }
    // A pre-release ranks below its release.
    if (a.pre_release.empty() && b.pre_release.empty()) {
        return std::strong_ordering::equal;
    }
    if (a.pre_release.empty()) {
        return std::strong_ordering::greater;
    }
    if (b.pre_release.empty()) {
        return std::strong_ordering::less;
    }
    std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) {
            return c;
        }
    }
    // When one list is a prefix of the other, the longer one ranks higher: "alpha" < "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const Version& version) {
    std::string out =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    if (!version.pre_release.empty()) {
        out += "-" + join(version.pre_release, '.');
    }
    if (!version.build.empty()) {
        out += "+" + join(version.build, '.');
    }
    return out;
}

}  // namespace tessellane::semver
