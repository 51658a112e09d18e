#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "db/trials.hpp"

namespace tessellane::db::sessions {

struct Session {
    std::string id;
    std::string patient_id;
    std::optional<std::string> protocol_id;
    std::string protocol_snapshot_json;
    std::string test_type;
    std::string session_label;
    std::int64_t rng_seed = 0;
    std::string started_at;
    std::optional<std::string> completed_at;
    std::string status;
    std::string calibration_json;
    std::optional<std::string> environment_json;
    std::optional<std::string> summary_json;
    std::optional<std::string> readiness_json;
    bool operator==(const Session&) const = default;
};

struct SessionInput {
    std::string patient_id;
    std::optional<std::string> protocol_id;
    std::string protocol_snapshot_json;
    std::string test_type;
    std::string session_label;
    std::int64_t rng_seed = 0;
    std::string calibration_json;
    std::optional<std::string> environment_json;
    std::optional<std::string> readiness_json;
    bool operator==(const SessionInput&) const = default;
};

struct SessionWithTrials {
    Session session;
    std::vector<trials::Trial> trials;
    bool operator==(const SessionWithTrials&) const = default;
};

// Into a record that may hold an earlier row: its texts keep their capacity.
Status read_row(const Row& row, Session& s);
Result<Session> from_row(const Row& row);
Result<Session> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::sessions
