#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/fields.hpp"
#include "db/sqlite.hpp"

namespace tessellane::db::trials {

struct Trial {
    std::optional<std::int64_t> id;
    std::string session_id;
    std::int64_t trial_index = 0;
    bool is_catch = false;
    std::string stim_json;
    std::optional<double> onset_ts_ms;
    std::optional<std::string> response_key;
    std::optional<double> rt_ms;
    std::string outcome;
    std::int64_t frame_drops = 0;
    std::optional<std::string> extra_json;
    bool operator==(const Trial&) const = default;
};

// The record's fields in their order (db/fields.hpp); the page sends trials in this shape too.
inline constexpr std::tuple fields{
    Field{"id", &Trial::id},
    Field{"session_id", &Trial::session_id},
    Field{"trial_index", &Trial::trial_index},
    Field{"is_catch", &Trial::is_catch},
    Field{"stim_json", &Trial::stim_json},
    Field{"onset_ts_ms", &Trial::onset_ts_ms},
    Field{"response_key", &Trial::response_key},
    Field{"rt_ms", &Trial::rt_ms},
    Field{"outcome", &Trial::outcome},
    Field{"frame_drops", &Trial::frame_drops},
    Field{"extra_json", &Trial::extra_json},
};

// Into a record that may hold an earlier row: its texts keep their capacity.
Status read_row(const Row& row, Trial& t);
Result<Trial> from_row(const Row& row);

}  // namespace tessellane::db::trials
