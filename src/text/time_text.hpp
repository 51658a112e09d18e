#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessellane {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date-time: the instant it names and the offset it was written with.
struct OffsetTime {
    Instant instant;
    std::chrono::minutes offset{0};
};

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+HH:MM": the fraction only when the nanoseconds
// are not zero, and as short as three, six or nine digits allow. UTC is written +00:00, never Z.
std::string format_time_text(const OffsetTime& time);
std::string format_utc_time_text(Instant instant);

// Strict RFC 3339 date-time (upper- or lower-case T and Z, any number of fraction digits,
// beyond nine truncated). A leap second :60 counts as the first second of the next minute.
std::optional<OffsetTime> parse_rfc3339(std::string_view text);

}  // namespace tessellane
