#pragma once

// Files the page saves as it makes them, in steps posted to "ipc://localhost/save/<id>":
// "?begin" with the arguments' JSON ({"path": ...}), "?part=<k>" with the next bytes (k from
// 1, in order), "?finish=<n>" once all n parts are in, and "?cancel". A save belongs to the
// document that began it; anything out of turn drops it, and a dropped save leaves nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace tessellane::framework {

inline constexpr std::string_view save_address_prefix = "ipc://localhost/save/";

// The file behind a save, made by the application. Destroyed before finish() has succeeded,
// it removes what it wrote. Refusals are the values the page is rejected with.
class SaveTarget {
public:
    virtual ~SaveTarget() = default;
    virtual std::expected<void, nlohmann::json> append(std::span<const std::uint8_t> bytes) = 0;
    virtual std::expected<void, nlohmann::json> finish() = 0;
};
using SaveTargetResult = std::expected<std::unique_ptr<SaveTarget>, nlohmann::json>;

struct SaveStep {
    enum class Kind { Begin, Part, Finish, Cancel };
    Kind kind;
    std::string id;
    // The part's number, or the count of parts at the finish.
    std::size_t number = 0;
};

// The step an address names after save_address_prefix.
Result<SaveStep> parse_save_step(std::string_view rest);

// Parts of a save follow one another within seconds; one whose next step is this late is dropped.
inline constexpr std::chrono::seconds save_step_lifetime{60};
// Each save holds a descriptor open; a page that begins more is not saving exports.
inline constexpr std::size_t open_saves_cap = 8;

// Main thread only.
class PendingSaves {
public:
    using Clock = std::chrono::steady_clock;
    using Status = std::expected<void, nlohmann::json>;

    // `open` makes the target; it is not called when the step is refused.
    Status begin(std::string_view owner, std::uint64_t page, const std::string& id,
                 const std::function<SaveTargetResult()>& open, Clock::time_point now);
    Status append(std::string_view owner, std::uint64_t page, const SaveStep& step, std::span<const std::uint8_t> bytes,
                  Clock::time_point now);
    Status finish(std::string_view owner, std::uint64_t page, const SaveStep& step, Clock::time_point now);
    void cancel(std::string_view owner, std::uint64_t page, const std::string& id);

    // Drops the saves of documents no longer shown and those whose next step is late.
    template <class Shown>
    void drop_stale(Shown shown, Clock::time_point now) {
        std::erase_if(saves_, [&](const auto& kept) {
            return kept.second.deadline <= now || !shown(kept.first.first, kept.second.page);
        });
    }
    void drop_owner(std::string_view owner);
    void clear() { saves_.clear(); }
    bool empty() const { return saves_.empty(); }

private:
    struct Kept {
        std::uint64_t page;
        std::size_t next;
        Clock::time_point deadline;
        std::unique_ptr<SaveTarget> target;
    };
    using Saves = std::map<std::pair<std::string, std::string>, Kept, std::less<>>;
    // The save this step may go on, or the refusal; a save of another document is dropped.
    std::expected<Saves::iterator, nlohmann::json> find(std::string_view owner, std::uint64_t page,
                                                        const std::string& id, Clock::time_point now);
    Saves saves_;
};

}  // namespace tessellane::framework
