/*
 * Tests the semver parser, precedence comparison and printing. v parses a literal and records a
 * test failure when it is refused. The tests check every pair of an ascending pre-release list,
 * run a table of pairs in both directions, round-trip every part of one version, and refuse a list
 * of malformed strings with a fixed message prefix.
 */
#include "semver/semver.hpp"

#include <gtest/gtest.h>

namespace tessellane::semver {
namespace {

// On a refused literal, v returns an empty Version after the failure is recorded, so the loops go
// on and report every bad case.
Version v(const char* text) {
    auto parsed = parse_version(text);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().display());
    return parsed.value_or(Version{});
}

TEST(SemanticVersion, PreReleasesFollowThePrecedenceRules) {
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            // Every ordered pair is checked against the comparison of the indexes, so the list
            // must be strictly ascending: "alpha.1" below "alpha.beta" because numeric ranks below
            // alphanumeric, and "beta.2" below "beta.11" by number.
            EXPECT_EQ(compare_precedence(v(ascending[i]), v(ascending[j])), i <=> j)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(SemanticVersion, ComparesAgainstTheRunningVersion) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    // The 20-digit pre-release pair is larger than 18446744073709551615, the largest 64-bit value,
    // yet it is still expected to compare by number.
    const Case cases[] = {
        {"0.1.0", "0.1.1", std::strong_ordering::less},
        {"0.1.0", "0.10.0", std::strong_ordering::less},  // numbers, not text
        {"0.9.0", "0.10.0", std::strong_ordering::less},
        {"0.1.0", "0.1.0+build.7", std::strong_ordering::equal},
        {"0.1.0+a", "0.1.0+b", std::strong_ordering::equal},
        {"0.1.0", "0.1.0", std::strong_ordering::equal},
        {"0.1.0", "0.0.9", std::strong_ordering::greater},
        {"0.1.0", "1.0.0-alpha", std::strong_ordering::less},
        {"0.1.0", "0.1.1-rc.1", std::strong_ordering::less},
        {"0.1.0", "0.1.0-rc.1", std::strong_ordering::greater},
        {"2.0.0", "10.0.0", std::strong_ordering::less},
        {"1.0.0-2", "1.0.0-10", std::strong_ordering::less},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", std::strong_ordering::less},
        {"1.0.0-1", "1.0.0-a", std::strong_ordering::less},  // numeric ranks below alphanumeric
        {"1.0.0-B", "1.0.0-a", std::strong_ordering::less},  // ASCII order
        {"1.0.0-alpha-1", "1.0.0-alpha-2", std::strong_ordering::less},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_precedence(v(c.a), v(c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must reverse the order: 0 <=> less is greater, and equal stays
        // equal.
        EXPECT_EQ(compare_precedence(v(c.b), v(c.a)), 0 <=> c.expected) << c.b << " vs " << c.a;
    }
}

TEST(SemanticVersion, ReadsAndWritesEveryPart) {
    Version parsed = v("12.3.45-rc.1.x-y+build.007");
    EXPECT_EQ(parsed.major, 12u);
    EXPECT_EQ(parsed.minor, 3u);
    EXPECT_EQ(parsed.patch, 45u);
    EXPECT_EQ(parsed.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(parsed.build, (std::vector<std::string>{"build", "007"}));
    EXPECT_EQ(to_string(parsed), "12.3.45-rc.1.x-y+build.007");
    // The largest 64-bit value is accepted as a major version; one more, in the refused list
    // below, is not.
    EXPECT_EQ(v("18446744073709551615.0.0").major, 18446744073709551615u);
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
    // Refused: a leading "v" (which compare_versions accepts), leading zeros in the core or in a
    // numeric pre-release identifier, empty identifiers, an underscore, surrounding spaces and
    // overflow. A leading zero in build metadata, as in "007" above, is allowed.
    for (const char* bad : {"",
                            "1",
                            "1.2",
                            "1.2.3.4",
                            "v1.2.3",
                            "01.2.3",
                            "1.02.3",
                            "1.2.03",
                            "1.2.3-",
                            "1.2.3-01",
                            "1.2.3-a..b",
                            "1.2.3+",
                            "1.2.3+a..b",
                            "1.2.3-a_b",
                            "1.2.x",
                            "-1.2.3",
                            " 1.2.3",
                            "1.2.3 ",
                            "18446744073709551616.0.0",
                            "1..3"}) {
        auto parsed = parse_version(bad);
        ASSERT_FALSE(parsed) << '"' << bad << '"';
        // Every message starts with the refused text in double quotes.
        EXPECT_TRUE(parsed.error().display().starts_with("\"" + std::string(bad) + "\" is not a semantic version: "))
            << parsed.error().display();
    }
}

}  // namespace
}  // namespace tessellane::semver
