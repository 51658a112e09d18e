#pragma once

// Replies too large for the script message wait here until the page fetches them once.

#include <chrono>
#include <cstddef>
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

// 32 random bytes from the system's source, as 64 hex digits.
std::string random_token();

// Main thread only. Each body belongs to one window and is handed out at most once.
class PendingBodies {
public:
    using Clock = std::chrono::steady_clock;

    // The token under which body waits; a body left unfetched past the lifetime is dropped.
    std::string keep(std::string owner, std::string body, Clock::time_point now);
    // The body, removed; nothing for an unknown, used or expired token, or another window's.
    std::optional<std::string> take(std::string_view token, std::string_view owner, Clock::time_point now);
    // For a window whose page loads again or which closes.
    void drop_owner(std::string_view owner);
    void drop_expired(Clock::time_point now);
    bool empty() const { return bodies_.empty(); }

private:
    struct Kept {
        std::string owner;
        std::string body;
        Clock::time_point deadline;
    };
    std::map<std::string, Kept, std::less<>> bodies_;
};

}  // namespace tessellane::framework
