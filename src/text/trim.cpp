/*
 * Strips Unicode white space from both ends of UTF-8 text. Two helpers report how many bytes of
 * white space start or end a view: one byte for an ASCII space or control in the
 * tab-to-carriage-return range, or the full length of a multi-byte sequence listed in one of the
 * two tables. trim_white_space narrows the view from the front until nothing matches, then from
 * the back the same way, and copies the result into a std::string only once, at the end.
 */
#include "text/trim.hpp"

#include <array>

namespace tessellane {

namespace {

// UTF-8 encodings of the white-space characters above U+007F.
constexpr std::array<std::string_view, 17> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
};
// Scanned after wide_spaces, by the same whole-sequence match, so the two arrays act as one list.
constexpr std::array<std::string_view, 2> more_wide_spaces = {"\xE2\x81\x9F", "\xE3\x80\x80"};

// The range covers bytes 9 through 13, which are tab, line feed, vertical tab, form feed and
// carriage return.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t leading_space_length(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    // A byte that passes is_ascii_space is below 0x80, so it can never be part of a multi-byte
    // sequence and is removed on its own.
    if (is_ascii_space(s.front())) {
        return 1;
    }
    for (auto w : wide_spaces) {
        if (s.starts_with(w)) return w.size();
    }
    for (auto w : more_wide_spaces) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

// A continuation byte never starts a character, so matching a whole sequence at the end is exact.
std::size_t trailing_space_length(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    if (is_ascii_space(s.back())) {
        return 1;
    }
    for (auto w : wide_spaces) {
        if (s.ends_with(w)) return w.size();
    }
    for (auto w : more_wide_spaces) {
        if (s.ends_with(w)) return w.size();
    }
    return 0;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    // Each pass removes at least one byte, so the loop ends; text that is all white space comes
    // out empty.
    while (auto n = leading_space_length(text)) {
        text.remove_prefix(n);
    }
    while (auto n = trailing_space_length(text)) {
        text.remove_suffix(n);
    }
    return std::string(text);
}

}  // namespace tessellane
