#include "text/utf8.hpp"

#include <gtest/gtest.h>

namespace tessellane {
namespace {

// The page, the stored text and the second launch's hand-over all see this one repair.
TEST(Utf8, InvalidSequencesBecomeOneReplacementEachMaximalSubpart) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\xE2\x82", fffd},  // truncated three-byte sequence: one replacement
        {"\xE2\x82"
         "A",
         fffd + "A"},
        {"\xF0\x9F\x98", fffd},  // truncated four-byte sequence: one as well
        {"\xF0\x9F\x98"
         "\xF0\x9F\x98\x80",
         fffd + "\xF0\x9F\x98\x80"},
        {"\xC3", fffd},
        {"\x80", fffd},  // a continuation byte alone
        {"\xBF\x80", fffd + fffd},
        {"\xC0\xAF", fffd + fffd},  // overlong: each byte on its own
        {"\xC0\x80", fffd + fffd},  // the overlong NUL
        {"\xE0\x80\xAF", fffd + fffd + fffd},
        {"\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate is not UTF-8
        {"\xED\xBF\xBF", fffd + fffd + fffd},
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                 // U+D7FF, just below them
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},         // U+10FFFF
        {"\xF5\x80\x80\x80", fffd + fffd + fffd + fffd},  // 0xF5 and above never begin a sequence
        {"\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
        {"\xFE", fffd},
        // Noncharacters are Unicode scalar values: they stay.
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBE\xEF\xBF\xBF"},
        {"\xEF\xB7\x90", "\xEF\xB7\x90"},
        {"\xF4\x8F\xBF\xBE", "\xF4\x8F\xBF\xBE"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is valid UTF-8
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(Utf8, APathIsTextWithItsBrokenBytesReplaced) {
    EXPECT_EQ(path_text(std::filesystem::path("/media/usb\xFF/d\xC3\xA9")), "/media/usb\xEF\xBF\xBD/d\xC3\xA9");
}

}  // namespace
}  // namespace tessellane
