/*
 * Declares a session record as it sits in a row, along with a narrower input record. It also
 * declares constexpr tables that tie each member to its column name for the generic readers of
 * db/fields.hpp. SessionWithTrials pairs one session with its trials. read_row, from_row and get,
 * defined in sessions.cpp, read rows through these tables.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/fields.hpp"
#include "db/sqlite.hpp"
#include "db/trials.hpp"

namespace tessellane::db::sessions {

// Optional members are the columns that may be NULL. The defaulted == compares every member.
struct Session {
    std::string id;
    std::string patient_id;
    std::optional<std::string> protocol_id;
    std::string protocol_snapshot_json;
    std::string test_type;
    std::string session_label;
    // Fixed at 0 until a row or input sets it.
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

// Holds the columns of Session without id, started_at, completed_at, status and summary_json, in
// the same relative order.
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

// The records' fields in their order (db/fields.hpp).
inline constexpr std::tuple fields{
    Field{"id", &Session::id},
    Field{"patient_id", &Session::patient_id},
    Field{"protocol_id", &Session::protocol_id},
    Field{"protocol_snapshot_json", &Session::protocol_snapshot_json},
    Field{"test_type", &Session::test_type},
    Field{"session_label", &Session::session_label},
    Field{"rng_seed", &Session::rng_seed},
    Field{"started_at", &Session::started_at},
    Field{"completed_at", &Session::completed_at},
    Field{"status", &Session::status},
    Field{"calibration_json", &Session::calibration_json},
    Field{"environment_json", &Session::environment_json},
    Field{"summary_json", &Session::summary_json},
    Field{"readiness_json", &Session::readiness_json},
};

// Names the nine SessionInput members in declaration order, each with its column name.
inline constexpr std::tuple input_fields{
    Field{"patient_id", &SessionInput::patient_id},
    Field{"protocol_id", &SessionInput::protocol_id},
    Field{"protocol_snapshot_json", &SessionInput::protocol_snapshot_json},
    Field{"test_type", &SessionInput::test_type},
    Field{"session_label", &SessionInput::session_label},
    Field{"rng_seed", &SessionInput::rng_seed},
    Field{"calibration_json", &SessionInput::calibration_json},
    Field{"environment_json", &SessionInput::environment_json},
    Field{"readiness_json", &SessionInput::readiness_json},
};

// Equality compares the trials element by element, so two values holding the same trials in
// another order differ.
struct SessionWithTrials {
    Session session;
    std::vector<trials::Trial> trials;
    bool operator==(const SessionWithTrials&) const = default;
};

// Into a record that may hold an earlier row: its texts keep their capacity.
Status read_row(const Row& row, Session& s);
// Builds a fresh Session from the statement's current row, reading columns in read_order.
Result<Session> from_row(const Row& row);
// Runs SELECT * on sessions with id bound to ?1 and maps the row with from_row.
Result<Session> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::sessions
