#pragma once

// Semantic versions as semver 2.0.0 defines them, read one way by the build's check of the
// configured version and by the updater, so that every version the build accepts can update.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace tessellane::semver {

// MAJOR.MINOR.PATCH[-pre.release][+build]
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
};

// Strict: no leading zeros in numbers or numeric pre-release identifiers, no empty identifiers,
// nothing around the version. The failure is a whole sentence naming the text.
Result<Version> parse_version(std::string_view text);

// Precedence as semantic versioning defines it; build metadata takes no part, so 0.1.0 and
// 0.1.0+build compare equal.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

std::string to_string(const Version& version);

}  // namespace tessellane::semver
