#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::commands {

using db::sessions::Session;
using db::sessions::SessionInput;
using db::sessions::SessionWithTrials;
using db::trials::Trial;

Result<Session> create_session(db::Db& db, const SessionInput& input);
Result<Session> complete_session(db::Db& db, const std::string& session_id, const std::vector<Trial>& trials,
                                 const std::string& summary_json, const std::string& status);
Status discard_session(db::Db& db, const std::string& session_id);
Status refresh_session_summary(db::Db& db, const std::string& session_id, const std::string& summary_json);
Result<SessionWithTrials> get_session_with_trials(db::Db& db, const std::string& id);
Result<std::vector<Session>> list_sessions_for_patient(db::Db& db, const std::string& patient_id);
Result<std::vector<Session>> list_all_sessions(db::Db& db);

// The same two answers one row at a time, for writing them out as they are read: first about how
// many rows will come (to size what is written; for trials a guess), then each row of
// "SELECT * FROM trials" or "SELECT * FROM sessions", valid only during its call. The first
// error, the walk's or the visitor's, ends the walk with it.
using SessionVisitor = std::function<void(const Session&)>;
using CountVisitor = std::function<void(std::int64_t rows)>;
using RowVisitor = std::function<Status(sqlite3_stmt* row)>;
Status visit_session_with_trial_rows(db::Db& db, const std::string& id, const SessionVisitor& on_session,
                                     const CountVisitor& on_count, const RowVisitor& on_trial);
Status visit_all_session_rows(db::Db& db, const CountVisitor& on_count, const RowVisitor& on_session);
Result<std::optional<Session>> find_comparison_session(db::Db& db, const std::string& patient_id,
                                                       const std::string& test_type, const std::string& label,
                                                       const std::optional<std::string>& exclude_session,
                                                       const std::optional<std::string>& before);

}  // namespace tessellane::commands
