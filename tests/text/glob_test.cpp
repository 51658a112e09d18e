/*
 * Table-driven check of Glob: each pattern must compile, and matches must agree with the expected
 * result for its text. The cases cover case-sensitive whole-text literals, * and ?, bracket ranges
 * with ! negation, a backslash escape, and * running across "/". An unclosed bracket and a
 * trailing backslash must fail to compile.
 */
#include "text/glob.hpp"

#include <gtest/gtest.h>

namespace tessellane {
namespace {

TEST(GlobPatterns, ShellStyleMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // Matching is on the whole text, so "main" does not match "main2" and "m*n" does not match
    // "mains".
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "", false},
        {"*", "", true},
        {"m*n", "main", true},
        {"m*n", "mains", false},
        {"?ain", "main", true},
        {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"https://*", "https://x/y", true},
        {"*.svg", "/a.svg", true},
        // The opener's and the file-system plug-in's scopes.
        {"https://*", "https://example.org/a?b", true},
        {"https://*", "http://example.org", false},
        {"mailto:*", "mailto:a@b.c", true},
        {"tel:*", "tel:", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"?x", "ax", true},
        {"", "", true},
        {"$APPDATA/**", "$APPDATA/logs/a.log", true},
        {"$APPDATA/*", "$APPDATA", false},
    };
    // Each pattern is compiled anew for its own case.
    for (const auto& c : cases) {
        const auto g = Glob::compile(c.pattern);
        // ASSERT stops the loop before dereferencing a pattern that failed to compile.
        ASSERT_TRUE(g) << c.pattern;
        EXPECT_EQ(g->matches(c.text), c.match) << c.pattern << " ~ " << c.text;
    }
    EXPECT_FALSE(Glob::compile("[abc"));
    // A backslash with nothing after it has nothing to escape, so compiling fails.
    EXPECT_FALSE(Glob::compile("abc\\"));
}

}  // namespace
}  // namespace tessellane
