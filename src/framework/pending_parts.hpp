#pragma once

// A call posted in parts: the engine hands a request body to the scheme on the page's thread, in
// one piece, so a body of hundreds of megabytes stalls the page for seconds. Sent in parts of a
// few megabytes, each stalls it only briefly; the parts wait here until the last one arrives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/error.hpp"

namespace tessellane::framework {

// What the address of a part names after the command: "?call=<id>&part=<k>&of=<n>", k from 1.
struct CallPart {
    std::string call;
    std::size_t part = 0;
    std::size_t of = 0;
};

// The address without its query, and the part it names; an address without a query is one
// whole call (part 1 of 1 under no id).
Result<std::pair<std::string_view, CallPart>> parse_call_part(std::string_view address);

// Two full-sized studies in flight at once (256 MB files at up to four text bytes a byte), as
// when one just cancelled waits out its lateness while it is made again; a page that sends more
// than that is not sending an export.
inline constexpr std::size_t kept_parts_cap = std::size_t{2} << 30;
// Parts follow one another within milliseconds; a call whose next part is this late is dropped.
inline constexpr std::chrono::seconds kept_parts_lifetime{60};

// Main thread only. The parts of one call belong to one document of one window, and arrive in
// order; anything else drops the call and is refused.
class PendingParts {
public:
    using Clock = std::chrono::steady_clock;

    explicit PendingParts(std::size_t cap = kept_parts_cap) : cap_(cap) {}

    // The whole body once `part` is the last; an empty optional inside while more are due;
    // the refusal's text otherwise. `page` counts the window's documents.
    Result<std::optional<std::string>> add(std::string_view owner, std::uint64_t page, std::string_view command,
                                           const CallPart& part, std::string body, Clock::time_point now);
    // Drops the calls of documents that are no longer shown and those whose next part is late.
    template <class Shown>
    void drop_stale(Shown shown, Clock::time_point now) {
        for (auto it = calls_.begin(); it != calls_.end();) {
            if (it->second.deadline <= now || !shown(it->first.first, it->second.page)) {
                it = erase(it);
            } else {
                ++it;
            }
        }
    }
    bool empty() const { return calls_.empty(); }
    // The bytes of all parts kept.
    std::size_t size() const { return size_; }

private:
    struct Kept {
        std::uint64_t page;
        std::string command;
        std::size_t of;
        std::size_t next;
        std::string body;
        Clock::time_point deadline;
    };
    using Calls = std::map<std::pair<std::string, std::string>, Kept, std::less<>>;
    Calls::iterator erase(Calls::iterator it);
    Calls calls_;
    std::size_t cap_;
    std::size_t size_ = 0;
};

}  // namespace tessellane::framework
