#pragma once

#include "semver/semver.hpp"

namespace tessellane::updater {

using semver::compare_precedence;
using semver::parse_version;
using semver::to_string;
using semver::Version;

}  // namespace tessellane::updater
