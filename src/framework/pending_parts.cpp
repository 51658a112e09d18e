/*
 * Parses the call, part and of fields of a posted address, and collects the bodies of a multi-part
 * call until its last part arrives. Calls are keyed by owner window and call id, and each is
 * tagged with its document's page number. add sweeps late calls and drops an earlier document's
 * leftovers, then checks order, command, part count and the byte cap before it appends. Any
 * refusal erases the call, so a failed call must start again from part 1; erase keeps size_ equal
 * to the bytes held.
 */
#include "framework/pending_parts.hpp"

#include <algorithm>
#include <charconv>

namespace tessellane::framework {
namespace {

constexpr std::size_t max_parts = 100000;
constexpr std::size_t max_call_id = 64;

// A decimal count from 1 to max_parts, without sign or leading zero.
std::optional<std::size_t> count(std::string_view text) {
    // Six digits are enough for max_parts. A leading '0' is refused, so "0" and "007" both fail
    // and the value never comes back as 0.
    if (text.empty() || text.size() > 6 || text[0] == '0') return std::nullopt;
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > max_parts) return std::nullopt;
    return value;
}

// The value of `name=` at the front of `query`, and the rest after its '&'.
std::optional<std::string_view> take_field(std::string_view& query, std::string_view name) {
    // The name must be followed directly by '=': with name "part", both "partx=1" and a bare
    // "part" are refused.
    if (!query.starts_with(name) || query.size() == name.size() || query[name.size()] != '=') return std::nullopt;
    query.remove_prefix(name.size() + 1);
    const std::size_t amp = query.find('&');
    std::string_view value = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    return value;
}

std::string call_text(const std::string& call) { return "call " + call; }

}  // namespace

Result<std::pair<std::string_view, CallPart>> parse_call_part(std::string_view address) {
    const std::size_t mark = address.find('?');
    if (mark == std::string_view::npos) return std::pair{address, CallPart{{}, 1, 1}};
    std::string_view query = address.substr(mark + 1);
    auto refused = fail(Error::invalid("no such call address"));
    auto call = take_field(query, "call");
    if (!call || call->empty() || call->size() > max_call_id || !std::ranges::all_of(*call, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        })) {
        return refused;
    }
    // The fields must come in the order call, part, of; a query such as "part=1&call=a&of=2" is
    // refused at the first take_field.
    auto part = take_field(query, "part");
    if (!part) return refused;
    auto of = take_field(query, "of");
    if (!of) return refused;
    const std::size_t k = count(*part).value_or(0);
    const std::size_t n = count(*of).value_or(0);
    // Text left after of is refused, and so is a trailing '&', which take_field swallows without a
    // trace: for "?call=a&part=1&of=2&" the query ends empty but the address still ends in '&'.
    // Counts that failed to parse became 0, so the k == 0 test covers them too.
    if (k == 0 || n == 0 || k > n || !query.empty() || address.back() == '&') return refused;
    return std::pair{address.substr(0, mark), CallPart{std::string(*call), k, n}};
}

PendingParts::Calls::iterator PendingParts::erase(Calls::iterator it) {
    size_ -= it->second.body.size();
    return calls_.erase(it);
}

Result<std::optional<std::string>> PendingParts::add(std::string_view owner, std::uint64_t page,
                                                     std::string_view command, const CallPart& part, std::string body,
                                                     Clock::time_point now) {
    // A single-part call never enters the map and never counts against the cap.
    if (part.of == 1) return std::optional<std::string>(std::move(body));
    // Late calls are swept first, so their bytes do not count in this part's cap check.
    for (auto it = calls_.begin(); it != calls_.end();) it = it->second.deadline <= now ? erase(it) : std::next(it);
    auto key = std::pair{std::string(owner), part.call};
    auto it = calls_.find(key);
    // A document that has gone left its parts behind; they are no part of this one's call.
    if (it != calls_.end() && it->second.page != page) {
        erase(it);
        it = calls_.end();
    }
    // A new call must begin at part 1; an existing call expects its next counter.
    const std::size_t due = it == calls_.end() ? 1 : it->second.next;
    const std::string dropped = it == calls_.end() ? "nothing was done" : "the call was dropped";
    if (part.part != due) {
        if (it != calls_.end()) erase(it);
        return fail(Error::invalid("part " + std::to_string(part.part) + " of " + std::to_string(part.of) + " of " +
                                   call_text(part.call) + " arrived out of order (part " + std::to_string(due) +
                                   " was due); " + dropped));
    }
    // Only later parts are compared with the first one; a new call takes its command and part
    // count from this part.
    if (it != calls_.end() && (it->second.of != part.of || it->second.command != command)) {
        erase(it);
        return fail(Error::invalid("part " + std::to_string(part.part) + " of " + call_text(part.call) +
                                   " names another command or number of parts than its first; the call was dropped"));
    }
    // The cap is checked before anything is stored, and a call that would pass it is dropped
    // whole, not just this part.
    if (size_ + body.size() > cap_) {
        if (it != calls_.end()) erase(it);
        return fail(Error::invalid("the calls in flight would hold more than " + std::to_string(cap_) + " bytes; " +
                                   call_text(part.call) + " was dropped"));
    }
    if (it == calls_.end())
        it = calls_.emplace(std::move(key), Kept{page, std::string(command), part.of, 1, {}, now}).first;
    Kept& kept = it->second;
    size_ += body.size();
    // The parts are of one size but the last, so the first tells the whole; growing by
    // doubling instead would hold up to twice the body while it is copied.
    if (kept.next == 1) kept.body.reserve(std::min(body.size() * kept.of, cap_ - (size_ - body.size())));
    kept.body += body;
    kept.next++;
    kept.deadline = now + kept_parts_lifetime;
    // next runs one past the last part received. With of 3, next becomes 4 after part 3, and the
    // joined body is handed out and erased.
    if (kept.next <= kept.of) return std::optional<std::string>();
    std::string whole = std::move(kept.body);
    size_ -= whole.size();
    calls_.erase(it);
    return std::optional<std::string>(std::move(whole));
}

}  // namespace tessellane::framework
