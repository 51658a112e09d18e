#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessellane::db {

// Makes room for a long answer at once. Where the text is large, the kernel is asked to back it
// with huge pages: writing it then takes a page fault per 2 MiB instead of one per 4 KiB, which
// is most of the time of a long answer where faults are dear (virtual machines). Only a hint;
// the text is the same either way.
void reserve_answer(std::string& out, std::size_t size);

// The most room a list's text is given on a guess; a longer one grows as it is written.
inline constexpr std::size_t most_room_guessed = std::size_t{512} * 1024 * 1024;

// Room for the rest of a list once its first row is written: half as much again per row as the
// first took (room not written to costs no memory, running out costs a copy of all written),
// bounded, since neither the first row's length nor the number of rows the caller expects is.
inline std::size_t room_for_rows(std::size_t first_row, std::int64_t rows_expected) {
    if (rows_expected <= 1) return 0;
    const std::size_t per_row = first_row + first_row / 2;
    const auto rest = static_cast<std::uint64_t>(rows_expected - 1);
    if (per_row != 0 && rest > most_room_guessed / per_row) return most_room_guessed;
    return std::min<std::size_t>(static_cast<std::size_t>(rest) * per_row + 64, most_room_guessed);
}

// At least `more` bytes free after the text, growing it as reserve_answer does (at least
// doubling, so that a text that outgrows its guess is copied a few times only).
inline void make_room(std::string& out, std::size_t more) {
    if (out.capacity() - out.size() < more) reserve_answer(out, std::max(out.size() + more, 2 * out.capacity()));
}

}  // namespace tessellane::db
