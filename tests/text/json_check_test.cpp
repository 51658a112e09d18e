/*
 * Tests check_json, which either accepts a text as JSON or returns an error whose display() reads
 * as a description followed by "at line L column C". Each table pairs an input with its exact
 * expected message, or with an empty reason when the input must be accepted, and expect_cases runs
 * every entry through check_json. The tests cover every value kind, the double range of numbers,
 * each error description with its position, line counting at line feeds, and the 127-level nesting
 * limit. A last test walks a conformance folder on disk and requires every refusal to use one of
 * the listed descriptions.
 */
#include "text/json_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.hpp"
#include "support/test_support.hpp"

namespace tessellane {
namespace {

// One input for check_json and the exact display() text expected for it.
struct Case {
    std::string text;
    std::string reason;  // empty when the text is valid
};

// Writes depth opening brackets and then as many closing ones, so depth 3 gives "[[[]]]": the
// innermost array is empty and the nesting is exactly depth containers deep.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Objects and arrays by turns, so both count towards one limit.
std::string nested_mixed(int depth) {
    // open grows at its end and close at its front, so the closers mirror the openers: depth 3
    // gives {"k":[{"k":0}]}.
    std::string open;
    std::string close;
    for (int level = 0; level < depth; ++level) {
        // Even levels open an object whose single key holds the next level, and odd levels open an
        // array.
        if (level % 2 == 0) {
            open += "{\"k\":";
            close.insert(0, "}");
        } else {
            open += "[";
            close.insert(0, "]");
        }
    }
    // The 0 gives the innermost container a value, so an innermost object is complete rather than
    // empty.
    return open + "0" + close;
}

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto result = check_json(c.text);
        if (c.reason.empty()) {
            // The streamed message is evaluated only when the expectation fails, so result.error()
            // is read only when there is an error to read.
            EXPECT_TRUE(result.has_value()) << "text: " << c.text << "\nreason: " << result.error().display();
        } else {
            // ASSERT rather than EXPECT: on an unexpected success there is no error to compare, so
            // the function returns before error() is reached, which also skips the remaining
            // cases.
            ASSERT_FALSE(result.has_value()) << "text: " << c.text;
            EXPECT_EQ(result.error().display(), c.reason) << "text: " << c.text;
        }
    }
}

TEST(JsonCheck, AcceptsEveryKindOfValue) {
    expect_cases({
        {"null", ""},
        {"true", ""},
        {"false", ""},
        {"0", ""},
        {"-0", ""},
        {"-0.0e-0", ""},
        {"12.5E+2", ""},
        {"\"\"", ""},
        {"\"h\xC3\xA9llo \xE2\x82\xAC\"", ""},
        {"\"\x7F\"", ""},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uFFFF\"", ""},
        {"\"\\ud83d\\ude00\"", ""},
        {"[]", ""},
        {"{}", ""},
        {"{\"a\":1,\"a\":2}", ""},
        {" \t\r\n[ 1 , { \"b\" : [ null ] } ] \r\n", ""},
    });
}

// Overflow past the largest double is refused, while underflow towards zero and a zero with a huge
// exponent are accepted. The reported column is the last byte read: "1e309" has five bytes and
// reports column 5. For "1e2147483648" the twelfth byte is the digit that takes the exponent past
// 2147483647.
TEST(JsonCheck, NumbersOutsideTheDoubleRangeAreRefusedButUnderflowIsFine) {
    expect_cases({
        {"1e308", ""},
        {"10e307", ""},
        {"1.7976931348623157e308", ""},
        {"-1.7976931348623157e308", ""},
        // Just below the point where rounding reaches infinity.
        {"1.797693134862315807937289714053e308", ""},
        {"0.000001e314", ""},
        {"1e-400", ""},
        {"-1e-99999999999999999999", ""},
        {"0e99999999999999999999", ""},
        {"0.000e400", ""},
        {"1" + std::string(308, '0'), ""},
        {"1e309", "number out of range at line 1 column 5"},
        {"100e307", "number out of range at line 1 column 7"},
        {"1.7976931348623159e308", "number out of range at line 1 column 22"},
        {"1.7976931348623158079372897140531e308", "number out of range at line 1 column 37"},
        {"[-1e400]", "number out of range at line 1 column 7"},
        // An exponent above 2147483647 is refused at the digit that takes it past that bound.
        {"1e99999999999999999999", "number out of range at line 1 column 12"},
        {"123e99999999999", "number out of range at line 1 column 14"},
        {"[0.5e+21474836470]", "number out of range at line 1 column 17"},
        {"1e2147483648", "number out of range at line 1 column 12"},
        {"1e2147483647", "number out of range at line 1 column 12"},
        {"0.0e99999999999", ""},
        {"1e-99999999999", ""},
        {"0.0001e99999", "number out of range at line 1 column 12"},
        {"1" + std::string(309, '0'), "number out of range at line 1 column 310"},
    });
}

TEST(JsonCheck, ReasonsAndPositions) {
    expect_cases({
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {" \n\t", "EOF while parsing a value at line 2 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"[fals", "EOF while parsing a value at line 1 column 5"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},

        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[[]\n", "EOF while parsing a list at line 2 column 0"},

        {"{", "EOF while parsing an object at line 1 column 1"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"{\"a\":1 ", "EOF while parsing an object at line 1 column 7"},

        {"\"", "EOF while parsing a string at line 1 column 1"},
        {"[\"abc", "EOF while parsing a string at line 1 column 5"},
        {"{\"a", "EOF while parsing a string at line 1 column 3"},
        {"\"\\", "EOF while parsing a string at line 1 column 2"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
        {"\"\\ud800\\u", "EOF while parsing a string at line 1 column 9"},

        {"x", "expected value at line 1 column 1"},
        {"\xC3\xA9", "expected value at line 1 column 1"},
        {" \f", "expected value at line 1 column 2"},
        {".5", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"]", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {"[1,,]", "expected value at line 1 column 4"},
        {"{\"a\":}", "expected value at line 1 column 6"},

        {"trux", "expected ident at line 1 column 4"},
        {"nulL", "expected ident at line 1 column 4"},
        {"fALSE", "expected ident at line 1 column 2"},
        {"nan", "expected ident at line 1 column 2"},
        {"[tru]", "expected ident at line 1 column 5"},

        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\",1}", "expected `:` at line 1 column 5"},
        {"{\"a\"\n}", "expected `:` at line 2 column 1"},

        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1:2]", "expected `,` or `]` at line 1 column 3"},
        {"[1}", "expected `,` or `]` at line 1 column 3"},
        {"[1x]", "expected `,` or `]` at line 1 column 3"},
        {"[\"a\" \"b\"]", "expected `,` or `]` at line 1 column 6"},

        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{\"a\":1]", "expected `,` or `}` at line 1 column 7"},

        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{]", "key must be a string at line 1 column 2"},
        {"{'a':1}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2:3}", "key must be a string at line 1 column 8"},

        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1, \n]", "trailing comma at line 2 column 1"},

        {"{} {}", "trailing characters at line 1 column 4"},
        {"{\"a\":1}\n[2]", "trailing characters at line 2 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[]]", "trailing characters at line 1 column 3"},
        {"null x", "trailing characters at line 1 column 6"},
        {"\"a\"\"b\"", "trailing characters at line 1 column 4"},
        {"1.5e3.2", "trailing characters at line 1 column 6"},
        {"1x", "trailing characters at line 1 column 2"},

        {"01", "invalid number at line 1 column 2"},
        {"-01", "invalid number at line 1 column 3"},
        {"[00]", "invalid number at line 1 column 3"},
        {"-a", "invalid number at line 1 column 2"},
        {"- 1", "invalid number at line 1 column 2"},
        {"[-]", "invalid number at line 1 column 3"},
        {"1.a", "invalid number at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1ex", "invalid number at line 1 column 3"},
        {"1E+x", "invalid number at line 1 column 4"},
        {"1e-]", "invalid number at line 1 column 4"},

        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\'\"", "invalid escape at line 1 column 3"},
        {"\"\\U0041\"", "invalid escape at line 1 column 3"},
        {"\"\\uZZZZ\"", "invalid escape at line 1 column 4"},
        {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        {"\"\\u12\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\\uDC0G\"", "invalid escape at line 1 column 13"},

        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[\"\x1F\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {std::string("\"\0\"", 3),
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},

        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\uDFFF\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13"},

        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        {"\"\\uDBFF\\\\\"", "unexpected end of hex escape at line 1 column 9"},
    });
}

TEST(JsonCheck, LinesEndAtLineFeeds) {
    expect_cases({
        // The CR belongs to the line before the LF.
        {"{\r\n\"a\": 1,\r\n}", "trailing comma at line 3 column 1"},
        {"[1,\r\n2\r\nx]", "expected `,` or `]` at line 3 column 1"},
        {"\r\n\r\n  x", "expected value at line 3 column 3"},
        {"1\r\n2", "trailing characters at line 2 column 1"},
        {"[\r", "EOF while parsing a list at line 1 column 2"},
        {"[\r\n", "EOF while parsing a list at line 2 column 0"},
        // An offending LF is the last byte of its own line.
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[\n\"\\\n\"]", "invalid escape at line 2 column 3"},
        {"t\nrue", "expected ident at line 1 column 2"},
        {"-\n1", "invalid number at line 1 column 2"},
    });
}

// 127 nested containers are accepted and the 128th is refused at its own opening byte; alternating
// objects and arrays counts against the same limit.
TEST(JsonCheck, NestingIsLimitedTo127Levels) {
    expect_cases({
        {nested_arrays(127), ""},
        {nested_mixed(127), ""},
        {nested_arrays(128), "recursion limit exceeded at line 1 column 128"},
        {"\n" + std::string(127, '[') + "{}", "recursion limit exceeded at line 2 column 128"},
        // Far deeper input is refused at the same point, without exhausting the stack.
        {std::string(100000, '['), "recursion limit exceeded at line 1 column 128"},
    });
    // 64 objects of 5 bytes and 63 arrays open before the 128th container.
    const auto mixed = check_json(nested_mixed(128));
    ASSERT_FALSE(mixed.has_value());
    // Levels 0 to 127 alternate, so the refused 128th container is level 127, an array. Its
    // bracket sits at column 64*5 + 63 + 1 = 384.
    EXPECT_EQ(mixed.error().display(), "recursion limit exceeded at line 1 column " + std::to_string(64 * 5 + 63 + 1));
}

// Empty text is not counted as digits, so a missing line or column number fails the check.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<one of the listed descriptions> at line L column C"
bool is_listed_reason(std::string_view reason) {
    // The descriptions check_json is expected to produce; the conformance test requires every
    // refusal to start with one of them.
    static const std::set<std::string_view> descriptions = {
        "EOF while parsing a value",
        "EOF while parsing a list",
        "EOF while parsing an object",
        "EOF while parsing a string",
        "expected value",
        "expected ident",
        "expected `:`",
        "expected `,` or `]`",
        "expected `,` or `}`",
        "key must be a string",
        "trailing comma",
        "trailing characters",
        "invalid number",
        "number out of range",
        "invalid escape",
        "control character (\\u0000-\\u001F) found while parsing a string",
        "lone leading surrogate in hex escape",
        "unexpected end of hex escape",
        "recursion limit exceeded",
    };
    // Splits the text at the first " at line " and at the first " column " after it.
    const std::size_t at_line = reason.find(" at line ");
    const std::size_t column = reason.find(" column ", at_line);
    // When " at line " is absent, find(" column ", npos) also yields npos, so this one test covers
    // both misses.
    if (at_line == std::string_view::npos || column == std::string_view::npos) return false;
    const std::string_view line_number = reason.substr(at_line + 9, column - at_line - 9);
    return descriptions.contains(reason.substr(0, at_line)) && all_digits(line_number) && line_number[0] != '0' &&
           all_digits(reason.substr(column + 8));
}

// Reads every file in test_parsing under the test data folder. Any refusal must carry a listed
// reason. Files named y_ must be accepted. Files named n_ must be refused only when their bytes
// are valid UTF-8, and every other file may go either way.
TEST(JsonCheck, ConformanceSuite) {
    const std::filesystem::path folder =
        std::filesystem::path(TESSELLANE_TESTDATA_DIR) / "json-conformance" / "test_parsing";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string text = testing::read_file(entry.path());
        const auto result = check_json(text);
        ++seen;
        if (!result.has_value()) {
            EXPECT_TRUE(is_listed_reason(result.error().display())) << name << ": " << result.error().display();
        }
        if (name.starts_with("y_")) {
            EXPECT_TRUE(result.has_value()) << name << ": " << result.error().display();
        } else if (name.starts_with("n_") && is_valid_utf8(text)) {
            EXPECT_FALSE(result.has_value()) << name;
        }
    }
    // Keeps a missing or empty folder from letting the test pass with nothing checked.
    EXPECT_GT(seen, 0) << "no test files in " << folder;
}

}  // namespace
}  // namespace tessellane
