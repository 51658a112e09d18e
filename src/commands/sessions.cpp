/*
 * Implements the session life cycle. A session is created in progress with a chosen start time. It
 * is completed once, with its trials and status stored in one transaction, or discarded while
 * still in progress, and a finished session's summary can be refreshed. Reads go through two
 * walkers that call visitors while the lock is held. One set of visitors builds structs; another
 * streams text through db::RowList.
 */
#include "commands/sessions.hpp"

#include <functional>

#include "system/clock.hpp"
#include "text/json_check.hpp"
#include "commands/start_time.hpp"
#include "commands/text_check.hpp"
#include "text/time_text.hpp"
#include "system/uuid.hpp"
#include "db/lookup.hpp"
#include "db/record_text.hpp"
#include "db/row_list.hpp"
#include "db/row_fields.hpp"

namespace tessellane::commands {

namespace {

// The clock is read through session_clock, cast to nanoseconds and formatted as UTC text; this
// same text form is used for started_at and completed_at.
std::string clock_text() {
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(session_clock()());
    return format_utc_time_text(now);
}

// From trial_index on: the fields the page's trial gives the table.
constexpr auto trial_columns = db::fields_from<2>(db::trials::fields);

Status insert_trial(db::Statement& stmt, const std::string& session_id, const Trial& t) {
    // Reset lets the one prepared INSERT serve every trial of the call.
    TESSELLANE_CHECK(stmt.reset());
    // The database numbers the trial; it is stored under the call's session, whatever it names.
    TESSELLANE_CHECK(stmt.bind_text(1, session_id));
    // The trial's fields from trial_index onward bind to parameters 2 to 10, in the INSERT's
    // column order.
    TESSELLANE_CHECK(db::bind_fields(stmt, 2, t, trial_columns));
    return stmt.run();
}

// Everything of complete_session that must happen inside its transaction.
Status store_completion(sqlite3* c, const std::string& session_id, const std::vector<Trial>& trials,
                        const std::string& summary_json, const std::string& status) {
    {
        TESSELLANE_TRY(
            auto insert,
            db::Statement::prepare(c,
                                   "INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms,\n"
                                   "         response_key, rt_ms, outcome, frame_drops, extra_json)\n"
                                   "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
        // An empty trial list inserts nothing, and the session is still finalized.
        for (const auto& trial : trials) {
            TESSELLANE_CHECK(insert_trial(insert, session_id, trial));
        }
    }
    const std::string completed_at = clock_text();
    TESSELLANE_TRY(auto update,
                   db::Statement::prepare(c,
                                          "UPDATE sessions SET status = ?2, completed_at = ?3, summary_json = ?4\n"
                                          "         WHERE id = ?1 AND status = 'in_progress'"));
    TESSELLANE_CHECK(update.bind_text(1, session_id));
    TESSELLANE_CHECK(update.bind_text(2, status));
    TESSELLANE_CHECK(update.bind_text(3, completed_at));
    TESSELLANE_CHECK(update.bind_text(4, summary_json));
    TESSELLANE_CHECK(update.run());
    if (sqlite3_changes64(c) == 0) {
        return fail(Error::invalid("session " + session_id + " was not found or is already finalized"));
    }
    return {};
}

// sql must take ?1 exactly when patient_id is given; with null, nothing is bound.
Result<std::vector<Session>> list_sessions(sqlite3* c, const char* sql, const std::string* patient_id) {
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(c, sql));
    if (patient_id != nullptr) {
        TESSELLANE_CHECK(stmt.bind_text(1, *patient_id));
    }
    return db::map_rows<Session>(stmt, db::sessions::from_row);
}

// Far more trials than any procedure records.
constexpr std::int64_t most_trials_guessed = 1'000'000;

// Each row of a walk, valid only during its call; the first error, the walk's or the visitor's,
// ends the walk with it. The count (for trials a guess) comes before the rows.
using SessionVisitor = std::function<void(const Session&)>;
using CountVisitor = std::function<void(std::int64_t rows)>;
using RowVisitor = std::function<Status(sqlite3_stmt* row)>;

Status visit_rows(db::Statement& stmt, const RowVisitor& visit) {
    for (;;) {
        // A false step means the rows are exhausted and the walk succeeds; an error from step or
        // from the visitor ends it at once.
        TESSELLANE_TRY(bool has_row, stmt.step());
        if (!has_row) return {};
        TESSELLANE_CHECK(visit(stmt.get()));
    }
}

}  // namespace

Result<Session> create_session(db::Db& db, const SessionInput& input) {
    auto guard = db.lock();
    TESSELLANE_CHECK(require_utf8(input));
    sqlite3* c = guard.connection();
    const std::string id = new_uuid();
    const std::string now = clock_text();
    // The start time comes from choose_start_time, given the connection and the current clock
    // text.
    TESSELLANE_TRY(std::string started_at, choose_start_time(c, now));

    TESSELLANE_TRY(
        auto stmt,
        db::Statement::prepare(c,
                               "INSERT INTO sessions (id, patient_id, protocol_id, protocol_snapshot_json, test_type,\n"
                               "         session_label, rng_seed, started_at, calibration_json, environment_json,\n"
                               "         readiness_json)\n"
                               "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    // The start time goes between rng_seed and calibration_json, as in the column list.
    constexpr auto& fields = db::sessions::input_fields;
    // The assertion pins index 6, so reordering input_fields breaks the build instead of shifting
    // values into the wrong columns. Fields 0 to 5 go to parameters 2 to 7, the start time to 8,
    // and the rest to 9 to 11.
    static_assert(std::get<6>(fields).name == "calibration_json");
    TESSELLANE_CHECK(db::bind_fields(stmt, 2, input, db::first_fields<6>(fields)));
    TESSELLANE_CHECK(stmt.bind_text(8, started_at));
    TESSELLANE_CHECK(db::bind_fields(stmt, 9, input, db::fields_from<6>(fields)));
    TESSELLANE_CHECK(stmt.run());
    return db::sessions::get(c, id);
}

Result<Session> complete_session(db::Db& db, const std::string& session_id, const std::vector<Trial>& trials,
                                 const std::string& summary_json, const std::string& status) {
    auto guard = db.lock();
    // The status is checked exactly, before any UTF-8 check: "Completed" or "done" is refused.
    if (status != "completed" && status != "aborted") {
        return fail(Error::invalid("bad session status " + status));
    }
    // The names given here identify the failing field in the error.
    TESSELLANE_CHECK(require_utf8("sessionId", session_id));
    TESSELLANE_CHECK(require_utf8(trials));
    TESSELLANE_CHECK(require_utf8("summaryJson", summary_json));
    sqlite3* c = guard.connection();
    {
        // The guard rolls back on every early return, trials included.
        TESSELLANE_TRY(auto transaction, db::Transaction::begin(c, "BEGIN DEFERRED"));
        TESSELLANE_CHECK(store_completion(c, session_id, trials, summary_json, status));
        TESSELLANE_CHECK(transaction.commit());
    }
    // The row is read back after the commit while the lock is still held, so the caller sees the
    // stored completion.
    return db::sessions::get(c, session_id);
}

Status discard_session(db::Db& db, const std::string& session_id) {
    auto guard = db.lock();
    // Only an in-progress session is deleted; a finished or unknown id deletes nothing and still
    // succeeds.
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(guard.connection(),
                                                     "DELETE FROM sessions WHERE id = ?1 AND status = 'in_progress'"));
    TESSELLANE_CHECK(stmt.bind_text(1, session_id));
    return stmt.run();
}

Status refresh_session_summary(db::Db& db, const std::string& session_id, const std::string& summary_json) {
    // The summary is validated before the lock is taken, so bad input never waits on other
    // commands.
    TESSELLANE_CHECK(require_utf8("summaryJson", summary_json));
    if (auto checked = check_json(summary_json); !checked) {
        return fail(Error::invalid("summary is not valid JSON: " + checked.error().display()));
    }
    auto guard = db.lock();
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(
                                  guard.connection(),
                                  "UPDATE sessions SET summary_json = ?2 WHERE id = ?1 AND status != 'in_progress'"));
    TESSELLANE_CHECK(stmt.bind_text(1, session_id));
    TESSELLANE_CHECK(stmt.bind_text(2, summary_json));
    return stmt.run();
}

namespace {

Status visit_session_with_trial_rows(db::Db& db, const std::string& id, const SessionVisitor& on_session,
                                     const CountVisitor& on_count, const RowVisitor& on_trial) {
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    // An unknown id fails here, before any visitor is called.
    TESSELLANE_TRY(Session session, db::sessions::get(c, id));
    // Trials are numbered from 0: the highest number is found in the index at once, where
    // counting them walks it. A guess only, kept within reason for numbers far apart.
    TESSELLANE_TRY(std::int64_t count,
                   db::single_integer(c, "SELECT max(trial_index) + 1 FROM trials WHERE session_id = ?1", id));
    // For indexes 0 to 4 the guess is 5; a stray index of 5,000,000 is cut to 1,000,000, and a
    // negative result to 0.
    count = std::clamp<std::int64_t>(count, 0, most_trials_guessed);
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(c, "SELECT * FROM trials WHERE session_id = ?1 ORDER BY trial_index"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    // Both visitors run only after every statement has been prepared, so a failure there leaves
    // all visitors uncalled.
    on_session(session);
    on_count(count);
    return visit_rows(stmt, on_trial);
}

}  // namespace

Result<SessionWithTrials> get_session_with_trials(db::Db& db, const std::string& id) {
    SessionWithTrials out;
    // One column cache serves every row of the walk, so column positions are looked up once.
    db::ColumnCache columns;
    TESSELLANE_CHECK(visit_session_with_trial_rows(
        db, id, [&out](const Session& s) { out.session = s; }, [](std::int64_t) {},
        [&](sqlite3_stmt* row) -> Status {
            Trial t;
            TESSELLANE_CHECK(db::trials::read_row(db::Row(row, &columns), t));
            out.trials.push_back(std::move(t));
            return {};
        }));
    return out;
}

Result<std::vector<Session>> list_sessions_for_patient(db::Db& db, const std::string& patient_id) {
    auto guard = db.lock();
    // The patient's sessions are returned newest first.
    return list_sessions(guard.connection(), "SELECT * FROM sessions WHERE patient_id = ?1 ORDER BY started_at DESC",
                         &patient_id);
}

namespace {

Status visit_all_session_rows(db::Db& db, const CountVisitor& on_count, const RowVisitor& on_session) {
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    // An exact count here, unlike the trial guess, taken before the rows are read.
    TESSELLANE_TRY(std::int64_t count, db::single_integer(c, "SELECT count(*) FROM sessions"));
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(c, "SELECT * FROM sessions ORDER BY started_at DESC"));
    on_count(count);
    return visit_rows(stmt, on_session);
}

}  // namespace

Result<std::vector<Session>> list_all_sessions(db::Db& db) {
    std::vector<Session> out;
    db::ColumnCache columns;
    TESSELLANE_CHECK(visit_all_session_rows(
        db, [&out](std::int64_t count) { out.reserve(static_cast<std::size_t>(count)); },
        [&](sqlite3_stmt* row) -> Status {
            Session s;
            TESSELLANE_CHECK(db::sessions::read_row(db::Row(row, &columns), s));
            out.push_back(std::move(s));
            return {};
        }));
    return out;
}

Status write_session_with_trials(db::Db& db, const std::string& id, std::string& out) {
    std::optional<db::RowList> trials;
    TESSELLANE_CHECK(visit_session_with_trial_rows(
        db, id,
        [&](const Session& s) {
            db::open_session_with_trials(out, s);
            // The trial list is opened only once the session exists, and the walker calls the
            // count and row visitors only after this one, so the dereferences below always find a
            // value.
            trials.emplace(out, db::trial_row_text());
        },
        [&](std::int64_t rows) { trials->expect(rows); }, [&](sqlite3_stmt* row) { return trials->add(row); }));
    // On a failed walk the function returns before this point, leaving out with the text written
    // so far, unclosed.
    trials->close();
    db::close_session_with_trials(out);
    return {};
}

Status write_all_sessions(db::Db& db, std::string& out) {
    // The list is opened before the walk, so its opening text is already in out when the walk
    // fails.
    db::RowList sessions(out, db::session_row_text());
    TESSELLANE_CHECK(visit_all_session_rows(
        db, [&](std::int64_t rows) { sessions.expect(rows); }, [&](sqlite3_stmt* row) { return sessions.add(row); }));
    sessions.close();
    return {};
}

Result<std::optional<Session>> find_comparison_session(db::Db& db, const std::string& patient_id,
                                                       const std::string& test_type, const std::string& label,
                                                       const std::optional<std::string>& exclude_session,
                                                       const std::optional<std::string>& before) {
    auto guard = db.lock();
    // The query picks the latest completed session with the same patient, test type and label. A
    // null exclusion matches every id, and a null `before` sets no upper bound on the start time.
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(guard.connection(),
                                          "SELECT * FROM sessions\n"
                                          "         WHERE patient_id = ?1 AND test_type = ?2 AND session_label = ?3\n"
                                          "         AND status = 'completed' AND id != COALESCE(?4, '')\n"
                                          "         AND (?5 IS NULL OR started_at < ?5)\n"
                                          "         ORDER BY started_at DESC LIMIT 1"));
    TESSELLANE_CHECK(stmt.bind_text(1, patient_id));
    TESSELLANE_CHECK(stmt.bind_text(2, test_type));
    TESSELLANE_CHECK(stmt.bind_text(3, label));
    TESSELLANE_CHECK(stmt.bind_optional_text(4, exclude_session));
    TESSELLANE_CHECK(stmt.bind_optional_text(5, before));
    TESSELLANE_TRY(bool has_row, stmt.step());
    if (!has_row) {
        // No match is an empty optional, not an error.
        return std::optional<Session>();
    }
    // This single row is read without a column cache.
    TESSELLANE_TRY(Session found, db::sessions::from_row(db::Row(stmt.get())));
    return std::optional<Session>(std::move(found));
}

}  // namespace tessellane::commands
