#include "text/utf8.hpp"

#include <gtest/gtest.h>

namespace tessellane {
namespace {

TEST(Utf8, InvalidSequencesBecomeOneReplacementEachMaximalSubpart) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\xE2\x82", fffd},                          // truncated three-byte sequence: one replacement
        {"\xE2\x82" "A", fffd + "A"},
        {"\xC0\xAF", fffd + fffd},                   // overlong: each byte on its own
        {"\xED\xA0\x80", fffd + fffd + fffd},        // a surrogate is not UTF-8
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
}

}  // namespace
}  // namespace tessellane
