/*
 * Parses the steps of a save address and tracks each save in progress under its owner window and
 * save id. Each entry records the page number of the document that began it, the next part
 * expected, a deadline and the target. begin opens the target through the caller's function,
 * append writes parts strictly in order, finish checks the part count and finishes the target, and
 * cancel drops it. Every refusal erases the entry, so a save that goes wrong cannot be resumed.
 * Erasing destroys the target, which by SaveTarget's contract removes what it wrote.
 */
#include "framework/pending_saves.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tessellane::framework {
namespace {

constexpr std::size_t max_save_id = 64;

// A decimal count without sign or leading zero, at most nine digits.
std::optional<std::size_t> count(std::string_view text) {
    // Unlike the part count in a call address, "0" is accepted here, so finish=0 can close a save
    // that had no parts; "00" is still refused.
    if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1)) return std::nullopt;
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_id(std::string_view id) {
    return !id.empty() && id.size() <= max_save_id && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string save_text(const std::string& id) { return "save " + id; }

}  // namespace

Result<SaveStep> parse_save_step(std::string_view rest) {
    auto refused = fail(Error::invalid("no such save address"));
    const std::size_t mark = rest.find('?');
    // The id runs up to the '?' and must pass is_id: "abc?part=3" gives Part, "abc", 3.
    if (mark == std::string_view::npos || !is_id(rest.substr(0, mark))) return refused;
    std::string id(rest.substr(0, mark));
    const std::string_view query = rest.substr(mark + 1);
    // begin and cancel must match exactly; "begin=1" falls through and is refused at the end.
    if (query == "begin") return SaveStep{SaveStep::Kind::Begin, std::move(id)};
    if (query == "cancel") return SaveStep{SaveStep::Kind::Cancel, std::move(id)};
    for (auto [name, kind] : {std::pair{std::string_view("part="), SaveStep::Kind::Part},
                              std::pair{std::string_view("finish="), SaveStep::Kind::Finish}}) {
        if (!query.starts_with(name)) continue;
        auto number = count(query.substr(name.size()));
        // Part numbers start at 1, so part=0 is refused. count takes everything after the '=', so
        // "part=3&x" fails.
        if (!number || (kind == SaveStep::Kind::Part && *number == 0)) return refused;
        return SaveStep{kind, std::move(id), *number};
    }
    return refused;
}

std::expected<PendingSaves::Saves::iterator, nlohmann::json> PendingSaves::find(std::string_view owner,
                                                                                std::uint64_t page,
                                                                                const std::string& id,
                                                                                Clock::time_point now) {
    auto it = saves_.find(std::pair{std::string(owner), id});
    // A late save and one of a document that has gone are no longer anyone's.
    if (it != saves_.end() && (it->second.deadline <= now || it->second.page != page)) {
        saves_.erase(it);
        it = saves_.end();
    }
    // An unknown id and one just erased above get the same refusal.
    if (it == saves_.end()) return std::unexpected(save_text(id) + " is not in progress; nothing was written");
    return it;
}

PendingSaves::Status PendingSaves::begin(std::string_view owner, std::uint64_t page, const std::string& id,
                                         const std::function<SaveTargetResult()>& open, Clock::time_point now) {
    // Expired saves are swept before the count against open_saves_cap, so late saves do not block
    // new ones.
    std::erase_if(saves_, [now](const auto& kept) { return kept.second.deadline <= now; });
    auto key = std::pair{std::string(owner), id};
    if (auto it = saves_.find(key); it != saves_.end()) {
        // A repeated begin from the same document is refused and leaves the running save as it
        // was; a begin from a later document replaces the earlier save.
        if (it->second.page == page) return std::unexpected(save_text(id) + " was begun already");
        saves_.erase(it);
    }
    if (saves_.size() >= open_saves_cap) {
        return std::unexpected("more than " + std::to_string(open_saves_cap) + " saves are in progress; " +
                               save_text(id) + " was not begun");
    }
    // open runs only after every check has passed, so a refused begin creates no target; a refusal
    // from open itself is passed through unchanged.
    auto target = open();
    if (!target) return std::unexpected(std::move(target.error()));
    saves_.emplace(std::move(key), Kept{page, 1, now + save_step_lifetime, std::move(*target)});
    return {};
}

PendingSaves::Status PendingSaves::append(std::string_view owner, std::uint64_t page, const SaveStep& step,
                                          std::span<const std::uint8_t> bytes, Clock::time_point now) {
    auto it = find(owner, page, step.id, now);
    if (!it) return std::unexpected(std::move(it.error()));
    Kept& kept = (*it)->second;
    if (step.number != kept.next) {
        // due is copied before the erase, because the erase destroys kept.
        const std::size_t due = kept.next;
        saves_.erase(*it);
        return std::unexpected("part " + std::to_string(step.number) + " of " + save_text(step.id) +
                               " arrived out of order (part " + std::to_string(due) +
                               " was due); the save was dropped and nothing was written");
    }
    // A failed write also drops the save, destroying the target together with what it wrote, and
    // the target's own refusal is returned.
    if (auto written = kept.target->append(bytes); !written) {
        saves_.erase(*it);
        return written;
    }
    kept.next++;
    kept.deadline = now + save_step_lifetime;
    return {};
}

PendingSaves::Status PendingSaves::finish(std::string_view owner, std::uint64_t page, const SaveStep& step,
                                          Clock::time_point now) {
    auto it = find(owner, page, step.id, now);
    if (!it) return std::unexpected(std::move(it.error()));
    // The target is moved out before the entry is erased, so it lives on either for finish() or,
    // on a count mismatch, until its destruction at return. came is the number of parts appended,
    // because next starts at 1 and advances once per part.
    auto target = std::move((*it)->second.target);
    const std::size_t came = (*it)->second.next - 1;
    saves_.erase(*it);
    // Three parts appended leave next at 4, so came is 3: finish=3 goes on to the target, while
    // finish=2 is refused.
    if (came != step.number) {
        return std::unexpected(save_text(step.id) + " was finished after " + std::to_string(step.number) +
                               " parts, but " + std::to_string(came) + " came; nothing was written");
    }
    return target->finish();
}

void PendingSaves::cancel(std::string_view owner, std::uint64_t page, const std::string& id) {
    auto it = saves_.find(std::pair{std::string(owner), id});
    // A cancel for an unknown id or for another document's save is ignored without a refusal, and
    // no deadline is checked.
    if (it != saves_.end() && it->second.page == page) saves_.erase(it);
}

void PendingSaves::drop_owner(std::string_view owner) {
    // Drops every save of this owner, whatever document began it.
    std::erase_if(saves_, [owner](const auto& kept) { return kept.first.first == owner; });
}

}  // namespace tessellane::framework
