/*
 * Holds reply bodies in a map keyed by a random 64-hex-digit token until the owning window takes
 * them once. keep sweeps expired bodies, evicts the oldest by insertion order until the new body
 * fits under the cap, then stores it. take sweeps too, then hands out and removes a body only for
 * its own owner. size_ tracks the total bytes, and every removal subtracts the removed body's
 * length.
 */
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
    // getrandom may fill fewer bytes than asked, so the loop runs until all 32 are in, and an
    // EINTR interruption simply retries.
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
    // Each byte becomes two digits, high nibble first: 0x3c gives '3' then 'c', so 32 bytes make
    // 64 characters.
    for (std::uint8_t byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0xf];
    }
    return token;
}

template <class Drop>
void PendingBodies::drop_if(Drop drop) {
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        if (drop(it->second)) {
            size_ -= it->second.body.size();
            it = bodies_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string PendingBodies::keep(std::string owner, std::string body, Clock::time_point now) {
    drop_expired(now);
    // Oldest first; bodies are megabytes each, so there are never many to look through.
    while (!bodies_.empty() && size_ + body.size() > cap_) {
        // The map is ordered by token, so the earliest kept body is found by scanning for the
        // smallest order. The loop stops once the map is empty, so a single body larger than the
        // cap is still stored.
        auto oldest = bodies_.begin();
        for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
            if (it->second.order < oldest->second.order) oldest = it;
        }
        size_ -= oldest->second.body.size();
        bodies_.erase(oldest);
    }
    std::string token = random_token();
    size_ += body.size();
    bodies_.emplace(token, Kept{std::move(owner), std::move(body), now + kept_reply_lifetime, next_order_++});
    return token;
}

std::optional<std::string> PendingBodies::take(std::string_view token, std::string_view owner, Clock::time_point now) {
    drop_expired(now);
    auto it = bodies_.find(token);
    // A token held by another window yields nothing but leaves the body in place for its owner to
    // take.
    if (it == bodies_.end() || it->second.owner != owner) return std::nullopt;
    std::string body = std::move(it->second.body);
    size_ -= body.size();
    bodies_.erase(it);
    return body;
}

void PendingBodies::drop_owner(std::string_view owner) {
    drop_if([owner](const Kept& kept) { return kept.owner == owner; });
}

void PendingBodies::drop_expired(Clock::time_point now) {
    drop_if([now](const Kept& kept) { return kept.deadline <= now; });
}

}  // namespace tessellane::framework
