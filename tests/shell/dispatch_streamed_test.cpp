// The two answers written row by row (list_all_sessions, get_session_with_trials) against the
// same commands' records written whole: the same text, and the same refusal for a bad row.

#include <string>
#include <utility>

#include "commands/sessions.hpp"
#include "db/answer_text.hpp"
#include "db/sqlite.hpp"
#include "shell/json_out.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;

// The fixture writes rows directly with SQL, so the streamed answers can be compared with
// page_json of the same commands' whole records, including values that the commands themselves
// would never store.
class Streamed : public ShellTest {
protected:
    // The database lock is held only for the one statement; a failed ASSERT here leaves only this
    // helper and is reported with the SQL text.
    void sql(const std::string& text) {
        auto guard = db->lock();
        ASSERT_TRUE(db::exec(guard.connection(), text.c_str())) << text;
    }
    // Sessions s<from> through s<to - 1> are added for patient p1, so a caller must insert that
    // patient first.
    void add_sessions(int from, int to) {
        for (int n = from; n < to; ++n) {
            const std::string id = "s" + std::to_string(n);
            // Every other row leaves the optional texts out; texts carry quotes, controls and UTF-8.
            const std::string optional = n % 2 ? "NULL" : "'{\"note\":\"caf\xc3\xa9 \\\"x\\\"\\n\"}'";
            // n % 3 chooses between completed and in_progress, the seed n * 7919 - 50000 is -50000
            // for n = 0 and 5433 for n = 7, the started-at second is 10 + n % 50, and the
            // calibration text begins with a tab character.
            sql("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, session_label, rng_seed,"
                " started_at, completed_at, status, calibration_json, environment_json, summary_json, readiness_json)"
                " VALUES ('" +
                id + "', 'p1', '{\"a\":[1,2]}', 'central_rt', 'pre', " + std::to_string(n * 7919 - 50000) +
                ", '2026-01-01T00:00:" + std::to_string(10 + n % 50) + "Z', " +
                (n % 3 ? "NULL" : "'2026-01-02T00:00:00Z'") + ", '" + (n % 3 ? "in_progress" : "completed") +
                "', char(9) || 'cal', " + optional + ", " + optional + ", " + optional + ")");
            // Session sN gets N % 4 trials, so s0 has none and s3 has three; odd trials have
            // is_catch 1, no onset and an extra text, while even trials have onset 1500.25 and no
            // extra text.
            for (int t = 0; t < n % 4; ++t) {
                sql("INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms, response_key,"
                    " rt_ms, outcome, frame_drops, extra_json) VALUES ('" +
                    id + "', " + std::to_string(t) + ", " + std::to_string(t % 2) + ", '{}', " +
                    (t % 2 ? "NULL" : "1500.25") + ", ' ', 250.0, 'hit', 1, " + (t % 2 ? "'{\"e\":1}'" : "NULL") + ")");
            }
        }
    }
    // The list is checked once, then each session s0 through s<sessions - 1> is fetched with its
    // trials.
    void expect_same_answers(int sessions) {
        EXPECT_EQ(call("list_all_sessions", "{}").resolved, shell::page_json(commands::list_all_sessions(*db).value()));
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
    // An empty table must stream the same text as an empty record list.
    expect_same_answers(0);
    add_sessions(0, 12);
    expect_same_answers(12);
    // The next answers are shorter and longer than the one before.
    sql("DELETE FROM sessions WHERE id NOT IN ('s0', 's1', 's2', 's3')");
    expect_same_answers(4);
    add_sessions(12, 60);
    // At 60 sessions only the list is compared.
    EXPECT_EQ(call("list_all_sessions", "{}").resolved, shell::page_json(commands::list_all_sessions(*db).value()));
}

TEST_F(Streamed, ABadRowRefusesTheWholeAnswerAsTheCommandDoes) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    add_sessions(0, 4);
    // s2's summary becomes bytes that are not valid UTF-8, and one of s3's trials gets a text
    // rt_ms.
    sql("UPDATE sessions SET summary_json = CAST(X'7B22FF227D' AS TEXT) WHERE id = 's2'");
    sql("UPDATE trials SET rt_ms = 'slow' WHERE session_id = 's3' AND trial_index = 1");
    const auto listed = call("list_all_sessions", "{}");
    EXPECT_FALSE(listed.resolved);
    EXPECT_EQ(listed.refusal(), commands::list_all_sessions(*db).error().display());
    // The list refusal names s2's summary and not s3's trial, and it equals the display text of
    // the whole-record command's error.
    EXPECT_EQ(listed.refusal(), "database error: column summary_json holds text that is not valid UTF-8");
    const auto detail = call_value("get_session_with_trials", {{"id", "s3"}});
    EXPECT_FALSE(detail.resolved);
    // s3's bad trial refuses its detail answer with the same text that the whole-record command
    // gives.
    EXPECT_EQ(detail.refusal(), commands::get_session_with_trials(*db, "s3").error().display());
    // An unknown id gives the word session followed by the id.
    EXPECT_EQ(call_value("get_session_with_trials", {{"id", "nope"}}).refusal(), "session nope");
}

// The trials' text is sized from their highest number; numbers far apart or past any size change
// nothing in the answer.
TEST_F(Streamed, TrialNumbersOnlyGuideTheSizing) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    add_sessions(0, 4);
    // The pairs are negative numbers, numbers far apart, and the largest 64-bit value; each pair
    // replaces s3's trials.
    const std::pair<const char*, const char*> numbers[] = {
        {"-5", "-2"}, {"1", "40000000"}, {"7", "9223372036854775807"}};
    for (const auto& [first, second] : numbers) {
        // The savepoint is rolled back and released after each pair, so every pair starts again
        // from s3's original three trials.
        sql("SAVEPOINT numbers");
        sql("DELETE FROM trials WHERE session_id = 's3'");
        for (const char* number : {first, second}) {
            sql(std::string("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s3', ") +
                number + ", '{}', 'hit')");
        }
        // The second number is printed on a mismatch to identify the pair.
        EXPECT_EQ(call_value("get_session_with_trials", {{"id", "s3"}}).resolved,
                  shell::page_json(commands::get_session_with_trials(*db, "s3").value()))
            << second;
        sql("ROLLBACK TO numbers");
        sql("RELEASE numbers");
    }
}

// A long first trial and a high trial number together once asked for room by their product
// (1.5 GB here, terabytes for higher numbers); the room guessed is bounded and the answer is the
// same.
TEST_F(Streamed, ALongFirstTrialAndAHighNumberAskForBoundedRoom) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    add_sessions(0, 4);
    sql("DELETE FROM trials WHERE session_id = 's3'");
    // hex() of 500000 zero bytes gives a stim text about one million characters long in trial 0,
    // which is followed by trial number 999.
    sql("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s3', 0, "
        "json_object('pad', hex(zeroblob(500000))), 'hit')");
    sql("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s3', 999, '{}', 'hit')");
    const Reply reply = call_value("get_session_with_trials", {{"id", "s3"}});
    ASSERT_TRUE(reply.resolved);
    EXPECT_EQ(*reply.resolved, shell::page_json(commands::get_session_with_trials(*db, "s3").value()));
    // Capacity may exceed the guessed room only by what ordinary growth adds, here bounded by
    // twice the answer's size.
    EXPECT_LE(reply.resolved->capacity(), db::most_room_guessed + 2 * reply.resolved->size());
}

TEST(RoomForRows, GrowsWithTheRowsAndStaysBounded) {
    struct Case {
        std::size_t first_row;
        std::int64_t rows;
        std::size_t room;
    };
    // The cases expect no room below two rows and otherwise (rows - 1) × 1.5 × first_row + 64: 100
    // and 2 give 150 + 64, and 0 and 1000 give 64; large products, and inputs near 2^62 whose
    // product would overflow, are capped at most_room_guessed.
    const Case cases[] = {
        {100, 0, 0},
        {100, 1, 0},
        {100, 2, 150 + 64},
        {100, 1001, 1000 * 150 + 64},
        {0, 1000, 64},
        {1'000'000, 1'000'000, db::most_room_guessed},
        {1'000'000, 1'000, db::most_room_guessed},
        {std::size_t{1} << 62, 2, db::most_room_guessed},
        {1, std::int64_t{1} << 62, db::most_room_guessed},
    };
    for (const auto& c : cases) {
        // Both inputs are printed on a mismatch.
        EXPECT_EQ(db::room_for_rows(c.first_row, c.rows), c.room) << c.first_row << " x " << c.rows;
    }
}

// Each way a stored value can break its record's reader, in one row of a list of good ones.
TEST_F(Streamed, EveryBadValueGivesTheRecordsRefusal) {
    struct Case {
        const char* table;
        const char* change;
    };
    // Each change puts a blob where text is read, text or a fraction where an integer is read, or
    // text cast from bytes the reader rejects, into one column of one row.
    const Case cases[] = {
        {"sessions", "protocol_snapshot_json = X'7B7D'"},
        {"sessions", "completed_at = X'00'"},
        {"sessions", "rng_seed = 'seven'"},
        {"sessions", "rng_seed = 1.5"},
        {"sessions", "environment_json = CAST(X'C0AF' AS TEXT)"},
        {"sessions", "calibration_json = CAST(X'6162E282' AS TEXT)"},
        // Read before the summary although written after it: the reader names it first.
        {"sessions", "summary_json = CAST(X'FF' AS TEXT), readiness_json = CAST(X'FE' AS TEXT)"},
        {"trials", "rt_ms = 'slow'"},
        {"trials", "onset_ts_ms = X'01'"},
        {"trials", "is_catch = 0.5"},
        {"trials", "is_catch = 'yes'"},
        {"trials", "frame_drops = 2.5"},
        {"trials", "stim_json = CAST(X'E282' AS TEXT)"},
        {"trials", "response_key = X'20'"},
        {"trials", "extra_json = CAST(X'EDA080' AS TEXT)"},
    };
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    // s7 has three trials because 7 % 4 is 3, so its trial 2 exists; session changes go to s5.
    add_sessions(0, 8);
    for (const auto& c : cases) {
        // Each change is rolled back after its checks, so the cases do not build on one another.
        sql("SAVEPOINT bad");
        const bool trials = std::string(c.table) == "trials";
        sql(std::string("UPDATE ") + c.table + " SET " + c.change +
            (trials ? " WHERE session_id = 's7' AND trial_index = 2" : " WHERE id = 's5'"));
        const auto listed = call("list_all_sessions", "{}");
        const auto detail = call_value("get_session_with_trials", {{"id", trials ? "s7" : "s5"}});
        const auto whole_list = commands::list_all_sessions(*db);
        const auto whole_detail = commands::get_session_with_trials(*db, trials ? "s7" : "s5");
        // Every change must break the whole-record detail read, or the comparison below would
        // prove nothing.
        ASSERT_FALSE(whole_detail) << c.change;
        EXPECT_FALSE(detail.resolved) << c.change;
        EXPECT_EQ(detail.refusal(), whole_detail.error().display()) << c.change;
        // The list reads only session columns, so a bad trial leaves the list answer equal to the
        // whole records, while a bad session column refuses the list too.
        if (trials) {
            EXPECT_EQ(listed.resolved, shell::page_json(whole_list.value())) << c.change;
        } else {
            ASSERT_FALSE(whole_list) << c.change;
            EXPECT_FALSE(listed.resolved) << c.change;
            EXPECT_EQ(listed.refusal(), whole_list.error().display()) << c.change;
        }
        sql("ROLLBACK TO bad");
        sql("RELEASE bad");
    }
    // Once the last rollback has run, s5 reads back normally.
    EXPECT_EQ(call_value("get_session_with_trials", {{"id", "s5"}}).resolved,
              shell::page_json(commands::get_session_with_trials(*db, "s5").value()));
}

// Texts with something to escape at every place in a run, and answers of many megabytes whose
// later rows are far longer than the first (the text outgrows its first guess).
TEST_F(Streamed, LongAndEscapedTextsAreWrittenAsTheRecordsAre) {
    sql("INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
    add_sessions(0, 3);
    // The specials are a quote, a backslash, a newline, a NUL, a control byte, the DEL byte, and
    // UTF-8 sequences of two, three and four bytes.
    const std::string specials[] = {"\"",   "\\",       "\n",           std::string(1, '\0'), "\x1f",
                                    "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string mixed;
    // Run r appends r copies of one letter and then a special, so specials appear at the start
    // (run 0 adds no letters) and after runs of lengths 1 through 19, cycling through the nine
    // specials.
    for (std::size_t run = 0; run < 20; ++run) {
        mixed.append(run, static_cast<char>('a' + run));
        mixed += specials[run % std::size(specials)];
    }
    const std::string big(700'000, 'x');
    {
        // Bound parameters carry the NUL and the quotes intact, which an inline SQL literal would
        // not.
        auto guard = db->lock();
        auto update = db::Statement::prepare(
            guard.connection(), "UPDATE sessions SET summary_json = ?1, calibration_json = ?2 WHERE id = ?3");
        ASSERT_TRUE(update);
        auto trial =
            db::Statement::prepare(guard.connection(), "UPDATE trials SET stim_json = ?1 WHERE session_id = 's2'");
        ASSERT_TRUE(trial);
        // s2's two trials both get the mixed text followed by 700000 x's; this runs before the
        // session update, but the two statements touch different tables.
        ASSERT_TRUE(trial->bind_text(1, mixed + big));
        ASSERT_TRUE(trial->run());
        ASSERT_TRUE(update->bind_text(1, mixed));
        ASSERT_TRUE(update->bind_text(2, mixed + mixed));
        ASSERT_TRUE(update->bind_text(3, "s1"));
        ASSERT_TRUE(update->run());
    }
    expect_same_answers(3);
    const auto detail = call_value("get_session_with_trials", {{"id", "s1"}}).value();
    EXPECT_EQ(detail["summary_json"], mixed);
    EXPECT_EQ(detail["calibration_json"], mixed + mixed);
    // Trial 1 of s2 is checked to show the long text comes back whole.
    EXPECT_EQ(call_value("get_session_with_trials", {{"id", "s2"}}).value()["trials"][1]["stim_json"], mixed + big);
    // The newest session comes first and is short; 14 older ones hold most of 11 MB.
    for (int n = 0; n < 14; ++n) {
        // The big sessions start in 2025, before the 2026 sessions, and each has an
        // 800000-character summary, so the 14 of them hold 11.2 million characters.
        sql("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at,"
            " calibration_json, summary_json) VALUES ('big" +
            std::to_string(n) +
            "', 'p1', '{}', 'central_rt', 1,"
            " '2025-01-01T00:00:" +
            std::to_string(10 + n) + "Z', '{}', printf('%.*c', 800000, 'y'))");
    }
    const auto listed = call("list_all_sessions", "{}");
    ASSERT_TRUE(listed.resolved);
    // More than 11 MB shows the answer outgrew a guess sized from the short first row.
    EXPECT_GT(listed.resolved->size(), 11'000'000u);
    EXPECT_EQ(listed.resolved, shell::page_json(commands::list_all_sessions(*db).value()));
}

}  // namespace
}  // namespace tessellane::testing
