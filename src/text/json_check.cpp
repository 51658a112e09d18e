/*
 * Checks that a text is exactly one JSON value without building it, and reports the first error as
 * a description plus a line and column. Checker walks the bytes with a single cursor. run drives
 * the grammar as a goto state machine over the value, key and after_value states, keeping a fixed
 * array of open containers instead of recursing. It calls ident, number, string, escape and hex4
 * for the leaves. Each failure goes through fail or fail_at_end, which record the description, the
 * offending position and whether the input ran out; reason then turns that position into a line
 * and column. Numbers are checked for syntax and for overflow of a double, which is estimated from
 * digit counts and the exponent.
 */
#include "text/json_check.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tessellane {
namespace {

// Containers open at once; the next opening bracket or brace is refused.
constexpr int max_depth = 127;

// Each failure stores one of these texts as description_, and reason puts it at the start of the
// message.
constexpr const char* eof_value = "EOF while parsing a value";
constexpr const char* eof_list = "EOF while parsing a list";
constexpr const char* eof_object = "EOF while parsing an object";
constexpr const char* eof_string = "EOF while parsing a string";
constexpr const char* expected_value = "expected value";
constexpr const char* expected_ident = "expected ident";
constexpr const char* expected_colon = "expected `:`";
constexpr const char* expected_comma_bracket = "expected `,` or `]`";
constexpr const char* expected_comma_brace = "expected `,` or `}`";
constexpr const char* key_not_string = "key must be a string";
constexpr const char* trailing_comma = "trailing comma";
constexpr const char* trailing_characters = "trailing characters";
constexpr const char* invalid_number = "invalid number";
constexpr const char* number_out_of_range = "number out of range";
constexpr const char* invalid_escape = "invalid escape";
constexpr const char* control_character = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* lone_surrogate = "lone leading surrogate in hex escape";
constexpr const char* unexpected_end_of_hex = "unexpected end of hex escape";
constexpr const char* recursion_limit = "recursion limit exceeded";

// Bytes that end a plain run inside a string: quote, backslash and controls.
constexpr std::array<bool, 256> string_stop = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Hexadecimal digit values; 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> hex_value = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

// The subtraction wraps bytes below '0' to large values, so one comparison covers both ends: '/'
// becomes 255.
inline bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Only the four JSON whitespace bytes count; a form feed or vertical tab is refused like any other
// unexpected byte.
inline bool is_space(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Exponent digits beyond this add nothing to the range decision and must not overflow.
constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;
// Positive exponents above this largest 32-bit signed value are refused when the value is nonzero.
constexpr std::int64_t exponent_limit = 2'147'483'647;

class Checker {
public:
    // The Checker only views the text, so the text must outlive it; p_ moves from begin_ towards
    // end_.
    explicit Checker(std::string_view text)
        : begin_(reinterpret_cast<const unsigned char*>(text.data())), p_(begin_), end_(begin_ + text.size()) {}

    bool run();

    const char* description() const { return description_; }
    bool failed_at_end() const { return at_end_; }
    // This offset is meaningful only after run has returned false.
    std::size_t failed_offset() const { return static_cast<std::size_t>(where_ - begin_); }

private:
    // Here at_end_ is false: the byte at where is the culprit, and reason reports that byte's
    // one-based column.
    bool fail(const char* description, const unsigned char* where) {
        description_ = description;
        where_ = where;
        at_end_ = false;
        return false;
    }
    // This points at end_, and reason then reports the column of the last byte rather than one
    // past it.
    bool fail_at_end(const char* description) {
        description_ = description;
        where_ = end_;
        at_end_ = true;
        return false;
    }

    void skip_space() {
        while (p_ != end_ && is_space(*p_)) ++p_;
    }

    bool ident(const char* rest);
    bool number();
    bool string();
    bool escape();
    bool hex4(unsigned& unit);

    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    const char* description_ = nullptr;
    const unsigned char* where_ = nullptr;
    bool at_end_ = false;
};

// depth counts the open non-empty containers, and in_object[depth-1] tells which kind is
// innermost; every path out of the labels is a return.
bool Checker::run() {
    // Whether each open container is an object; the depth bound keeps this on the stack.
    bool in_object[max_depth];
    int depth = 0;

value:
    skip_space();
    if (p_ == end_) return fail_at_end(eof_value);
    switch (*p_) {
        case '{':
            // A bracket that would open a 128th container is refused, so in_object is indexed at
            // most up to max_depth - 1.
            if (depth == max_depth) return fail(recursion_limit, p_);
            ++p_;
            skip_space();
            if (p_ == end_) return fail_at_end(eof_object);
            // An empty object or list closes at once and is never pushed.
            if (*p_ == '}') {
                ++p_;
                goto after_value;
            }
            in_object[depth++] = true;
            if (*p_ != '"') return fail(key_not_string, p_);
            goto key;
        case '[':
            if (depth == max_depth) return fail(recursion_limit, p_);
            ++p_;
            skip_space();
            if (p_ == end_) return fail_at_end(eof_list);
            if (*p_ == ']') {
                ++p_;
                goto after_value;
            }
            in_object[depth++] = false;
            // After "[" a value follows; the comma handling in after_value brings each later
            // element back here.
            goto value;
        case '"':
            if (!string()) return false;
            goto after_value;
        case 't':
            if (!ident("rue")) return false;
            goto after_value;
        case 'f':
            if (!ident("alse")) return false;
            goto after_value;
        case 'n':
            if (!ident("ull")) return false;
            goto after_value;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (!number()) return false;
            goto after_value;
        default:
            // Any other byte, including a stray "]" or "}" or a bare word, is refused at that
            // byte.
            return fail(expected_value, p_);
    }

key:
    // This state is entered only with p_ on a quote, which both callers check first.
    if (!string()) return false;
    skip_space();
    if (p_ == end_) return fail_at_end(eof_object);
    if (*p_ != ':') return fail(expected_colon, p_);
    ++p_;
    goto value;

// Runs after each complete value: it closes as many containers as the following brackets allow,
// then needs a comma, or the end of the text at depth 0.
after_value:
    for (;;) {
        skip_space();
        if (depth == 0) {
            if (p_ != end_) return fail(trailing_characters, p_);
            return true;
        }
        const bool object = in_object[depth - 1];
        if (p_ == end_) return fail_at_end(object ? eof_object : eof_list);
        const unsigned char close = object ? '}' : ']';
        if (*p_ == close) {
            ++p_;
            --depth;
            continue;
        }
        if (*p_ != ',') return fail(object ? expected_comma_brace : expected_comma_bracket, p_);
        ++p_;
        skip_space();
        if (p_ == end_) return fail_at_end(eof_value);
        // A comma just before the closing bracket, as in "[1,]", is refused as trailing_comma at
        // the bracket.
        if (*p_ == close) return fail(trailing_comma, p_);
        // In a list any value may follow; in an object the next member must start with a quoted
        // key.
        if (!object) goto value;
        if (*p_ != '"') return fail(key_not_string, p_);
        goto key;
    }
}

// p_ is on the letter run's switch already matched, and rest holds the remaining letters: "nul"
// fails with an EOF error, and "nulx" fails with expected_ident at the 'x'.
bool Checker::ident(const char* rest) {
    ++p_;
    for (; *rest != '\0'; ++rest, ++p_) {
        if (p_ == end_) return fail_at_end(eof_value);
        if (*p_ != static_cast<unsigned char>(*rest)) return fail(expected_ident, p_);
    }
    return true;
}

// Checks JSON number syntax: no leading zero before another digit, and at least one digit after
// '.' and after the exponent mark. It estimates the decimal magnitude from digit counts and calls
// from_chars only in the one decade where rounding decides overflow.
bool Checker::number() {
    const unsigned char* const start = p_;
    if (*p_ == '-') {
        ++p_;
        if (p_ == end_) return fail_at_end(eof_value);
    }
    // For a non-zero value: the power of ten just above its leading digit, so the
    // value lies in [10^(magnitude-1), 10^magnitude).
    bool nonzero = false;
    std::int64_t magnitude = 0;
    if (*p_ == '0') {
        ++p_;
        // "01" fails at the '1'.
        if (p_ != end_ && is_digit(*p_)) return fail(invalid_number, p_);
    } else if (is_digit(*p_)) {
        const unsigned char* const digits = p_;
        do ++p_;
        while (p_ != end_ && is_digit(*p_));
        nonzero = true;
        // For example, "123" gives magnitude 3, since the value lies in [100, 1000).
        magnitude = p_ - digits;
    } else {
        return fail(invalid_number, p_);
    }

    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_) return fail_at_end(eof_value);
        if (!is_digit(*p_)) return fail(invalid_number, p_);
        // Fraction digits set the magnitude only when the integer part is zero: "0.005" skips two
        // zeros and gets magnitude -2, the range [0.001, 0.01).
        if (!nonzero) {
            const unsigned char* const digits = p_;
            while (p_ != end_ && *p_ == '0') ++p_;
            if (p_ != end_ && is_digit(*p_)) {
                nonzero = true;
                magnitude = -(p_ - digits);
            }
        }
        while (p_ != end_ && is_digit(*p_)) ++p_;
    }

    // ORing with 0x20 folds 'E' to 'e'.
    if (p_ != end_ && (*p_ | 0x20) == 'e') {
        ++p_;
        bool negative = false;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
            negative = *p_ == '-';
            ++p_;
        }
        if (p_ == end_) return fail_at_end(eof_value);
        if (!is_digit(*p_)) return fail(invalid_number, p_);
        std::int64_t exponent = 0;
        do {
            // Digits stop adding up once the cap is reached, so exponent stays far below the int64
            // limit however many digits follow.
            if (exponent < exponent_cap) exponent = exponent * 10 + (*p_ - '0');
            // An exponent past what a 32-bit reader holds is refused at the digit that passes it;
            // a zero value or a negative exponent only rounds to zero.
            if (nonzero && !negative && exponent > exponent_limit) return fail(number_out_of_range, p_);
            ++p_;
        } while (p_ != end_ && is_digit(*p_));
        // For example, "1.5e308" has an integer run of one digit, giving magnitude 1, plus 308
        // makes 309, which goes to the exact check below.
        magnitude += negative ? -exponent : exponent;
    }

    // Below 10^308 every value is finite and from 10^309 on every value overflows;
    // only the decade in between needs the exact rounding. Underflow is fine.
    if (!nonzero || magnitude <= 308) return true;
    // from_chars over the whole number text reports an error when the value rounds past the
    // largest double.
    if (magnitude == 309) {
        double value = 0;
        const auto [end, error] =
            std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p_), value);
        if (error == std::errc{}) return true;
    }
    // The error is reported at the number's last byte.
    return fail(number_out_of_range, p_ - 1);
}

// Bytes from 0x80 up pass unchecked: the texts checked here arrive as decoded
// JSON strings and are UTF-8 already.
bool Checker::string() {
    // This skips the opening quote, which the caller has already seen.
    ++p_;
    for (;;) {
        while (p_ != end_ && !string_stop[*p_]) ++p_;
        if (p_ == end_) return fail_at_end(eof_string);
        if (*p_ == '"') {
            ++p_;
            return true;
        }
        if (*p_ != '\\') return fail(control_character, p_);
        ++p_;
        if (!escape()) return false;
    }
}

// Called with p_ just past the backslash.
bool Checker::escape() {
    if (p_ == end_) return fail_at_end(eof_string);
    switch (*p_) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p_;
            return true;
        case 'u':
            ++p_;
            break;
        default:
            return fail(invalid_escape, p_);
    }

    unsigned unit = 0;
    if (!hex4(unit)) return false;
    // A trailing surrogate on its own is refused; p_ - 1 is its last hex digit.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail(lone_surrogate, p_ - 1);
    // Outside the leading-surrogate range a single escape is complete.
    if (unit < 0xD800 || unit > 0xDBFF) return true;

    // A leading surrogate must be followed by an escaped trailing one.
    if (p_ == end_) return fail_at_end(eof_string);
    if (*p_ != '\\') return fail(unexpected_end_of_hex, p_);
    ++p_;
    if (p_ == end_) return fail_at_end(eof_string);
    if (*p_ != 'u') return fail(unexpected_end_of_hex, p_);
    ++p_;
    if (!hex4(unit)) return false;
    if (unit < 0xDC00 || unit > 0xDFFF) return fail(lone_surrogate, p_ - 1);
    return true;
}

// Reads exactly four hex digits into unit, most significant first: "00e9" gives 0xE9.
bool Checker::hex4(unsigned& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
        if (p_ == end_) return fail_at_end(eof_string);
        const std::uint8_t digit = hex_value[*p_];
        if (digit == 0xFF) return fail(invalid_escape, p_);
        unit = unit << 4 | digit;
    }
    return true;
}

std::string reason(std::string_view text, const Checker& checker) {
    // An error byte that is itself an LF stays on the line that LF ends.
    const std::size_t offset = checker.failed_offset();
    std::size_t line = 1;
    std::size_t line_start = 0;
    const char* const data = text.data();
    const char* cursor = data;
    const char* const stop = data + offset;
    while (cursor < stop) {
        const void* lf = std::memchr(cursor, '\n', static_cast<std::size_t>(stop - cursor));
        if (lf == nullptr) break;
        ++line;
        cursor = static_cast<const char*>(lf) + 1;
        line_start = static_cast<std::size_t>(cursor - data);
    }
    const std::size_t column = checker.failed_at_end() ? offset - line_start : offset - line_start + 1;

    std::string out = checker.description();
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(column);
    return out;
}

}  // namespace

Status check_json(std::string_view text) {
    Checker checker(text);
    if (checker.run()) return {};
    return fail(Error::invalid(reason(text, checker)));
}

}  // namespace tessellane
