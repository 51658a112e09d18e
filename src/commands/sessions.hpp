#pragma once

#include <cstdint>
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

// The same two answers' text for the page, written as the rows are read, keeping no records.
// On failure `out` holds part of a text and is not to be sent.
Status write_session_with_trials(db::Db& db, const std::string& id, std::string& out);
Status write_all_sessions(db::Db& db, std::string& out);
Result<std::optional<Session>> find_comparison_session(db::Db& db, const std::string& patient_id,
                                                       const std::string& test_type, const std::string& label,
                                                       const std::optional<std::string>& exclude_session,
                                                       const std::optional<std::string>& before);

}  // namespace tessellane::commands
