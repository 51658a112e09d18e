#include "db/answer_text.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace tessellane::db {

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// Below this a text spans too few huge pages to be worth the call.
constexpr std::size_t worth_it = 4 * huge_page;

}  // namespace

void reserve_answer(std::string& out, std::size_t size) {
    out.reserve(size);
    if (out.capacity() < worth_it) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + out.capacity()) & ~(huge_page - 1);
    if (last <= first) return;
    // A refusal (no such support, another kernel setting) leaves ordinary pages: nothing to report.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tessellane::db
