/*
 * Tests the time text functions: formatting an Instant in UTC or with a minute offset, strict
 * parsing with parse_rfc3339 into an instant and its offset, and that formatted UTC texts sort by
 * bytes in the same order as their instants.
 */
#include <gtest/gtest.h>

#include "text/time_text.hpp"

namespace tessellane {
namespace {

using namespace std::chrono;

// Builds an Instant from a calendar day plus a time of day and an optional sub-second part.
Instant at(sys_days day, hours h, minutes m, seconds s, nanoseconds ns = nanoseconds{0}) {
    return Instant{day} + h + m + s + ns;
}

constexpr sys_days dec14 = sys_days{2026y / December / 14};

// A fraction is printed only when it is nonzero, padded to the shortest of 3, 6 or 9 digits that
// holds it exactly: 250 us needs 6 digits, 1 ns needs 9, and 100000 us fits in 3 as .100.
TEST(TimeText, FractionOnlyWhenNeededInThreeSixOrNineDigits) {
    struct Case {
        nanoseconds ns;
        const char* want;
    };
    const Case cases[] = {
        {nanoseconds{0}, "2026-12-14T19:05:09+00:00"},
        {milliseconds{500}, "2026-12-14T19:05:09.500+00:00"},
        {microseconds{250}, "2026-12-14T19:05:09.000250+00:00"},
        {nanoseconds{123456789}, "2026-12-14T19:05:09.123456789+00:00"},
        {nanoseconds{1}, "2026-12-14T19:05:09.000000001+00:00"},
        {microseconds{100000}, "2026-12-14T19:05:09.100+00:00"},
        {nanoseconds{120000}, "2026-12-14T19:05:09.000120+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_utc_time_text(at(dec14, 19h, 5min, 9s, c.ns)), c.want);
    }
    // 23:30 UTC at offset -05:30 shows 18:00 local time, while at +02:00 it rolls into the next
    // day as 01:30 on the 15th.
    EXPECT_EQ(format_time_text({at(dec14, 23h, 30min, 0s), minutes{-5 * 60 - 30}}), "2026-12-14T18:00:00-05:30");
    EXPECT_EQ(format_time_text({at(dec14, 23h, 30min, 0s), minutes{2 * 60}}), "2026-12-15T01:30:00+02:00");
}

// Lowercase t and z are accepted, and a fraction longer than nine digits is cut to nanoseconds.
// -00:00 gives offset 0, and the leap second 23:59:60 becomes the next day's midnight.
TEST(TimeText, ParsesStrictRfc3339WithItsOwnOffset) {
    struct Case {
        const char* text;
        Instant instant;
        int offset_minutes;
    };
    const Case cases[] = {
        {"2026-12-14T19:05:09+00:00", at(dec14, 19h, 5min, 9s), 0},
        {"2026-12-14T21:00:00+02:00", at(dec14, 19h, 0min, 0s), 120},
        {"2026-12-14t19:05:09.5z", at(dec14, 19h, 5min, 9s, 500ms), 0},
        {"2026-12-14T19:05:09Z", at(dec14, 19h, 5min, 9s), 0},
        {"2026-12-14T19:05:09.1234567891-00:00", at(dec14, 19h, 5min, 9s, 123456789ns), 0},
        {"2026-12-14T00:00:00-01:30", at(dec14, 1h, 30min, 0s), -90},
        {"2028-02-29T23:59:60+00:00", at(sys_days{2028y / March / 1}, 0h, 0min, 0s), 0},
    };
    for (const auto& c : cases) {
        auto parsed = parse_rfc3339(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->instant, c.instant) << c.text;
        EXPECT_EQ(parsed->offset.count(), c.offset_minutes) << c.text;
    }
    // Refused: a missing time or offset, a space as separator, an offset without its colon or at
    // 24:00, trailing or leading extra bytes, a one-digit month, and out-of-range fields including
    // February 29 of a non-leap year.
    for (const char* bad : {"", "zzz", "2026-12-14", "2026-12-14T19:05:09", "2026-12-14 19:05:09+00:00",
                            "2026-13-14T19:05:09+00:00", "2026-02-29T19:05:09+00:00", "2026-12-14T24:00:00+00:00",
                            "2026-12-14T19:60:00+00:00", "2026-12-14T19:05:61+00:00", "2026-12-14T19:05:09.+00:00",
                            "2026-12-14T19:05:09+24:00", "2026-12-14T19:05:09+0000", "2026-12-14T19:05:09+00:00 ",
                            "+2026-12-14T19:05:09+00:00", "2026-1-14T19:05:09+00:00"}) {
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
    }
}

// Checks every ordered pair of steps. A whole second must sort before any fraction of it: "09+"
// comes before "09.500+" because '+' is a lower byte than '.'.
TEST(StartTime, ByteOrderOfTimeTextsIsTheOrderOfInstants) {
    const Instant base = at(dec14, 19h, 5min, 9s);
    const nanoseconds steps[] = {0ns, 1ns, 999ns, 1us, 250us, 1ms, 500ms, 500000001ns, 999999999ns, 1s, 10s, 1h};
    for (auto a : steps) {
        for (auto b : steps) {
            const auto ta = format_utc_time_text(base + a);
            const auto tb = format_utc_time_text(base + b);
            EXPECT_EQ(a < b, ta < tb) << ta << " vs " << tb;
        }
    }
}

}  // namespace
}  // namespace tessellane
