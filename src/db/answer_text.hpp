#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace tessellane::db {

// Makes room for a long answer at once. Where the text is large, the kernel is asked to back it
// with huge pages: writing it then takes a page fault per 2 MiB instead of one per 4 KiB, which
// is most of the time of a long answer where faults are dear (virtual machines). Only a hint;
// the text is the same either way.
void reserve_answer(std::string& out, std::size_t size);

// At least `more` bytes free after the text, growing it as reserve_answer does (at least
// doubling, so that a text that outgrows its guess is copied a few times only).
inline void make_room(std::string& out, std::size_t more) {
    if (out.capacity() - out.size() < more) reserve_answer(out, std::max(out.size() + more, 2 * out.capacity()));
}

}  // namespace tessellane::db
