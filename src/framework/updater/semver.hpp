#pragma once

#include <string_view>

#include "error/error.hpp"
#include "semver/semver.hpp"

namespace tessellane::updater {

using semver::compare_precedence;
using semver::to_string;
using semver::Version;

inline Result<Version> parse_version(std::string_view text) {
    auto version = semver::parse_version(text);
    if (!version) return fail(Error::invalid(std::move(version.error())));
    return std::move(*version);
}

}  // namespace tessellane::updater
