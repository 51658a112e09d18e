/*
 * Converts between OffsetTime values and RFC 3339 text. format_time_text shifts the instant by its
 * offset to get local calendar fields and prints the date and time. It adds a fraction of 3, 6 or
 * 9 digits only when there is one, and ends with a signed hh:mm offset. parse_rfc3339 reads the
 * same shape with the Reader cursor, also accepting 't', 'z' and any number of fraction digits. It
 * returns the instant with its offset, or nullopt on any deviation.
 */
#include "text/time_text.hpp"

#include <cstdio>

namespace tessellane {

using namespace std::chrono;

std::string format_time_text(const OffsetTime& time) {
    const auto local = time.instant + time.offset;
    // floor rounds down rather than truncating, so instants before the epoch still land on the
    // right day with a non-negative time of day.
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    const long long nanos = clock.subseconds().count();

    char buffer[64];
    int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                      static_cast<long long>(clock.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(n));
    if (nanos != 0) {
        // The shortest exact precision is used: 2,000,000 ns prints ".002" and 1,500,000 ns prints
        // ".001500".
        if (nanos % 1'000'000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            n = std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1'000);
        } else {
            n = std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    const long long offset = time.offset.count();
    const long long magnitude = offset < 0 ? -offset : offset;
    // The minute offset is split by its magnitude: -330 prints "-05:30", and zero prints "+00:00"
    // rather than "Z".
    n = std::snprintf(buffer, sizeof buffer, "%c%02lld:%02lld", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// UTC is written with an explicit "+00:00" offset.
std::string format_utc_time_text(Instant instant) { return format_time_text(OffsetTime{instant, minutes{0}}); }

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool digits(std::size_t count, int& value) {
        // With too few characters left, this fails without moving; a non-digit also leaves pos_ in
        // place, though value may be partly written.
        if (text_.size() - pos_ < count) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        return true;
    }

    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Tries a, then b, consuming whichever matches.
    bool one_of(char a, char b) { return literal(a) || literal(b); }
    std::optional<char> peek() const { return pos_ < text_.size() ? std::optional<char>(text_[pos_]) : std::nullopt; }
    void skip() { ++pos_; }
    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

}  // namespace

std::optional<OffsetTime> parse_rfc3339(std::string_view text) {
    Reader in(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!in.digits(4, y) || !in.literal('-') || !in.digits(2, mo) || !in.literal('-') || !in.digits(2, d)) {
        return std::nullopt;
    }
    if (!in.one_of('T', 't')) {
        return std::nullopt;
    }
    if (!in.digits(2, h) || !in.literal(':') || !in.digits(2, mi) || !in.literal(':') || !in.digits(2, s)) {
        return std::nullopt;
    }
    long long nanos = 0;
    if (in.literal('.')) {
        if (!is_digit(in.peek())) {
            return std::nullopt;
        }
        // Digits after the ninth get scale zero and are dropped, not rounded: ".1234567891" keeps
        // 123456789 ns.
        long long scale = 100'000'000;
        while (is_digit(in.peek())) {
            nanos += (*in.peek() - '0') * scale;
            scale /= 10;
            in.skip();
        }
    }
    minutes offset{0};
    if (!in.one_of('Z', 'z')) {
        const auto sign = in.peek();
        if (sign != '+' && sign != '-') {
            return std::nullopt;
        }
        in.skip();
        int oh = 0, om = 0;
        // Offset hours above 23 or minutes above 59 are refused.
        if (!in.digits(2, oh) || !in.literal(':') || !in.digits(2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = minutes{(*sign == '-' ? -1 : 1) * (oh * 60 + om)};
    }
    if (!in.at_end()) {
        return std::nullopt;
    }

    // Month lengths and leap years are checked by year_month_day::ok below.
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // A seconds value of 60 is accepted and adds a full minute, so 23:59:60 lands on 00:00:00 of
    // the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    const auto local = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{nanos};
    // The offset is subtracted: "10:00:00+02:00" gives the instant of 08:00:00 the same day, with
    // offset 120 minutes.
    return OffsetTime{local - offset, offset};
}

}  // namespace tessellane
