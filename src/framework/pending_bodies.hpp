#pragma once

// Replies too large for the script message wait here until the page fetches them once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessellane::framework {

// Replies at least this long are kept for fetching instead of riding in the message. Below it
// the message is as quick or quicker (the scheme hands the body over in small pieces) and the
// copies it makes are small; above it they grow to several times the text.
inline constexpr std::size_t kept_reply_threshold = 4 * 1024 * 1024;
inline constexpr std::chrono::seconds kept_reply_lifetime{60};
// What all kept replies may hold together; beyond it the oldest are dropped. Well above the
// largest answer a clinic asks for at once (the whole session list), and far below what a page
// that never fetches could otherwise pile up.
inline constexpr std::size_t kept_replies_cap = std::size_t{512} * 1024 * 1024;

// 32 random bytes from the system's source, as 64 hex digits.
std::string random_token();

// Main thread only. Each body belongs to one window and is handed out at most once.
class PendingBodies {
public:
    using Clock = std::chrono::steady_clock;

    explicit PendingBodies(std::size_t cap = kept_replies_cap) : cap_(cap) {}

    // The token under which body waits; a body left unfetched past the lifetime is dropped, and
    // so are the oldest bodies once all together would pass the cap. The newest is always kept,
    // however long.
    std::string keep(std::string owner, std::string body, Clock::time_point now);
    // The body, removed; nothing for an unknown, used or expired token, or another window's.
    std::optional<std::string> take(std::string_view token, std::string_view owner, Clock::time_point now);
    // For a window whose page loads again or which closes.
    void drop_owner(std::string_view owner);
    void drop_expired(Clock::time_point now);
    bool empty() const { return bodies_.empty(); }
    // The bytes of all bodies kept.
    std::size_t size() const { return size_; }

private:
    struct Kept {
        std::string owner;
        std::string body;
        Clock::time_point deadline;
        std::uint64_t order;
    };
    template <class Drop>
    void drop_if(Drop drop);
    std::map<std::string, Kept, std::less<>> bodies_;
    std::size_t cap_;
    std::size_t size_ = 0;
    std::uint64_t next_order_ = 0;
};

}  // namespace tessellane::framework
