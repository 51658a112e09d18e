#include "db/answer_text.hpp"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace tessellane::db {

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// Below this a text spans too few huge pages to be worth the call.
constexpr std::size_t worth_it = 4 * huge_page;

void advise_huge_pages(std::string& out) {
    const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (begin + out.capacity()) & ~(huge_page - 1);
    if (last <= first) return;
    // A refusal (no such support, another kernel setting) leaves ordinary pages: nothing to report.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void reserve_answer(std::string& out, std::size_t size) {
    if (size <= out.capacity()) return;
    if (size < worth_it) {
        out.reserve(size);
        return;
    }
    // A guess too large for this machine leaves the text to grow as it is written.
    try {
        // Advised before the text so far is copied in, so that the copy lands on huge pages too.
        std::string grown;
        grown.reserve(size);
        advise_huge_pages(grown);
        grown.append(out);
        out.swap(grown);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace tessellane::db
