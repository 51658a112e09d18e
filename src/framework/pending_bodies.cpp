#include "framework/pending_bodies.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace tessellane::framework {

std::string random_token() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without a random source an address could be guessed; no reply is worth that.
            throw std::runtime_error("the system's random source failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0xf];
    }
    return token;
}

std::string PendingBodies::keep(std::string owner, std::string body, Clock::time_point now) {
    drop_expired(now);
    std::string token = random_token();
    bodies_.insert_or_assign(token, Kept{std::move(owner), std::move(body), now + kept_reply_lifetime});
    return token;
}

std::optional<std::string> PendingBodies::take(std::string_view token, std::string_view owner,
                                               Clock::time_point now) {
    drop_expired(now);
    auto it = bodies_.find(token);
    if (it == bodies_.end() || it->second.owner != owner) return std::nullopt;
    std::string body = std::move(it->second.body);
    bodies_.erase(it);
    return body;
}

void PendingBodies::drop_owner(std::string_view owner) {
    std::erase_if(bodies_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

void PendingBodies::drop_expired(Clock::time_point now) {
    std::erase_if(bodies_, [now](const auto& entry) { return entry.second.deadline <= now; });
}

}  // namespace tessellane::framework
