#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace tessellane::updater {

// A semantic version (MAJOR.MINOR.PATCH[-pre.release][+build]).
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
};

Result<Version> parse_version(std::string_view text);

// Precedence as semantic versioning defines it; build metadata takes no part, so 0.1.0 and
// 0.1.0+build compare equal.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

std::string to_string(const Version& version);

}  // namespace tessellane::updater
