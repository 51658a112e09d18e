// The two answers written row by row (list_all_sessions, get_session_with_trials) against the
// same commands' records written whole: the same text, and the same refusal for a bad row.

#include <string>

#include "commands/sessions.hpp"
#include "db/sqlite.hpp"
#include "shell/json_out.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;

class Streamed : public ShellTest {
protected:
    void sql(const std::string& text) {
        auto guard = db->lock();
        ASSERT_TRUE(db::exec(guard.connection(), text.c_str())) << text;
    }
    void add_sessions(int from, int to) {
        for (int n = from; n < to; ++n) {
            const std::string id = "s" + std::to_string(n);
            // Every other row leaves the optional texts out; texts carry quotes, controls and UTF-8.
            const std::string optional = n % 2 ? "NULL" : "'{\"note\":\"caf\xc3\xa9 \\\"x\\\"\\n\"}'";
            sql("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, session_label, rng_seed,"
                " started_at, completed_at, status, calibration_json, environment_json, summary_json, readiness_json)"
                " VALUES ('" + id + "', 'p1', '{\"a\":[1,2]}', 'central_rt', 'pre', " + std::to_string(n * 7919 - 50000) +
                ", '2026-01-01T00:00:" + std::to_string(10 + n % 50) + "Z', " + (n % 3 ? "NULL" : "'2026-01-02T00:00:00Z'") +
                ", '" + (n % 3 ? "in_progress" : "completed") + "', char(9) || 'cal', " + optional + ", " + optional +
                ", " + optional + ")");
            for (int t = 0; t < n % 4; ++t) {
                sql("INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms, response_key,"
                    " rt_ms, outcome, frame_drops, extra_json) VALUES ('" + id + "', " + std::to_string(t) + ", " +
                    std::to_string(t % 2) + ", '{}', " + (t % 2 ? "NULL" : "1500.25") + ", ' ', 250.0, 'hit', 1, " +
                    (t % 2 ? "'{\"e\":1}'" : "NULL") + ")");
            }
        }
    }
    void expect_same_answers(int sessions) {
        EXPECT_EQ(call("list_all_sessions", "{}").resolved,
                  shell::page_json(commands::list_all_sessions(*db).value()));
        for (int n = 0; n < sessions; ++n) {
            const std::string id = "s" + std::to_string(n);
            EXPECT_EQ(call_value("get_session_with_trials", {{"id", id}}).resolved,
                      shell::page_json(commands::get_session_with_trials(*db, id).value()))
                << id;
        }
    }
};

TEST_F(Streamed, RowByRowGivesTheTextOfTheWholeRecords) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    expect_same_answers(0);
    add_sessions(0, 12);
    expect_same_answers(12);
    // The next answers are shorter and longer than the one before.
    sql("DELETE FROM sessions WHERE id NOT IN ('s0', 's1', 's2', 's3')");
    expect_same_answers(4);
    add_sessions(12, 60);
    EXPECT_EQ(call("list_all_sessions", "{}").resolved, shell::page_json(commands::list_all_sessions(*db).value()));
}

TEST_F(Streamed, ABadRowRefusesTheWholeAnswerAsTheCommandDoes) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    add_sessions(0, 4);
    sql("UPDATE sessions SET summary_json = CAST(X'7B22FF227D' AS TEXT) WHERE id = 's2'");
    sql("UPDATE trials SET rt_ms = 'slow' WHERE session_id = 's3' AND trial_index = 1");
    const auto listed = call("list_all_sessions", "{}");
    EXPECT_FALSE(listed.resolved);
    EXPECT_EQ(listed.refusal(), commands::list_all_sessions(*db).error().display());
    EXPECT_EQ(listed.refusal(), "database error: column summary_json holds text that is not valid UTF-8");
    const auto detail = call_value("get_session_with_trials", {{"id", "s3"}});
    EXPECT_FALSE(detail.resolved);
    EXPECT_EQ(detail.refusal(), commands::get_session_with_trials(*db, "s3").error().display());
    EXPECT_EQ(call_value("get_session_with_trials", {{"id", "nope"}}).refusal(), "session nope");
}

}  // namespace
}  // namespace tessellane::testing
