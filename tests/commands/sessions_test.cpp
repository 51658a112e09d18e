/*
 * Checks the two session commands against a database and a settable clock supplied by the
 * SessionTest fixture. Creating a session stores its input as given and picks a start time from
 * the clock and the largest stored start. Completing a session writes its trials and final status
 * together, and each refusal leaves the session row and the trial table as they were. Tests build
 * state through start(), finish() and trial(), then read it back through get_session_with_trials,
 * count and trial_count.
 */
#include "session_fixture.hpp"

namespace tessellane::testing {
namespace {

using commands::Session;
using commands::Trial;

// Empty subclasses that only give the creation tests and the completion tests their own names
// under the shared fixture.
class CreateSessionTest : public SessionTest {};
class CompleteSessionTest : public SessionTest {};

// Free text, a non-JSON environment and a label with a trailing space all come back exactly as
// given, so create_session neither validates nor trims these fields.
TEST_F(CreateSessionTest, StoresTheInputAndTheClockTime) {
    commands::SessionInput in = input("any text at all", "Post ");
    in.environment_json = "not json";
    in.readiness_json = "[]";
    Session s = must(commands::create_session(db, in));
    // Only the id's length is pinned, not its content.
    EXPECT_EQ(s.id.size(), 36u);
    EXPECT_EQ(s.patient_id, patient_id);
    EXPECT_EQ(s.protocol_id, std::nullopt);
    EXPECT_EQ(s.protocol_snapshot_json, in.protocol_snapshot_json);
    EXPECT_EQ(s.test_type, "any text at all");
    EXPECT_EQ(s.session_label, "Post ");
    EXPECT_EQ(s.rng_seed, in.rng_seed);
    // The first start in an empty table is the fixture's clock time unchanged, with nanoseconds
    // and offset.
    EXPECT_EQ(s.started_at, "2026-12-14T19:05:09.123456789+00:00");
    EXPECT_EQ(s.completed_at, std::nullopt);
    EXPECT_EQ(s.status, "in_progress");
    EXPECT_EQ(s.environment_json, "not json");
    EXPECT_EQ(s.summary_json, std::nullopt);
    EXPECT_EQ(s.readiness_json, "[]");
}

// While the clock does not pass the latest stored start, each new start is that start plus one
// millisecond: .123456789 becomes .124456789, then .125456789.
TEST_F(CreateSessionTest, StartTimesStayDistinctAndIncreasing) {
    // Standing still.
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.123456789+00:00");
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.124456789+00:00");
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.125456789+00:00");
    // Running backwards.
    set_clock("2026-12-14T18:00:00+00:00");
    // Setting the clock back an hour has no effect; the start still follows the stored maximum by
    // one millisecond.
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.126456789+00:00");
    // Moving past the maximum again.
    set_clock("2026-12-14T19:05:10+00:00");
    // Once the clock is past the maximum, its time is used as it is, with no fraction written; a
    // second start at the same clock time adds .001.
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:10+00:00");
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:10.001+00:00");
}

// A start placed ahead of the clock by hand is followed too: .999 plus one millisecond rolls over
// to the next whole second, written without a fraction.
TEST_F(CreateSessionTest, FutureMaximumIsFollowedUntilTheClockPassesIt) {
    Session first = start();
    sql("UPDATE sessions SET started_at = '2027-01-01T00:00:00.999+00:00' WHERE id = '" + first.id + "'");
    EXPECT_EQ(start().started_at, "2027-01-01T00:00:01+00:00");
    EXPECT_EQ(start().started_at, "2027-01-01T00:00:01.001+00:00");
    // After the clock moves past the stored value, clock time is used again.
    set_clock("2027-01-01T00:00:02+00:00");
    EXPECT_EQ(start().started_at, "2027-01-01T00:00:02+00:00");
}

// A stored start that does not read as a date is not used as a floor, so both starts get the clock
// time and repeat it; distinct times hold only while the maximum is a readable date.
TEST_F(CreateSessionTest, MaximumThatIsNoDateGivesTheClockTime) {
    Session first = start();
    sql("UPDATE sessions SET started_at = 'yesterday' WHERE id = '" + first.id + "'");
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.123456789+00:00");
    EXPECT_EQ(start().started_at, "2026-12-14T19:05:09.123456789+00:00");
}

// The following starts track the stored value a millisecond at a time and keep its +02:00 offset
// instead of switching to the clock's.
TEST_F(CreateSessionTest, MaximumWithAnotherOffsetKeepsItsOffset) {
    Session first = start();
    sql("UPDATE sessions SET started_at = '2026-12-14T21:00:00+02:00' WHERE id = '" + first.id + "'");
    set_clock("2026-12-14T19:30:00+00:00");
    EXPECT_EQ(start().started_at, "2026-12-14T21:00:00.001+02:00");
    EXPECT_EQ(start().started_at, "2026-12-14T21:00:00.002+02:00");
}

// An unknown patient id or protocol id is refused by the foreign key and reported as a Database
// error carrying the driver's message.
TEST_F(CreateSessionTest, UnknownPatientOrProtocolIsADatabaseError) {
    commands::SessionInput no_patient = input();
    no_patient.patient_id = "nobody";
    commands::SessionInput no_protocol = input();
    no_protocol.protocol_id = "no-protocol";
    for (const auto& in : {no_patient, no_protocol}) {
        auto created = commands::create_session(db, in);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), Error::Kind::Database);
        EXPECT_EQ(created.error().display(), "database error: FOREIGN KEY constraint failed");
    }
    // Neither failed insert left a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
}

// The id and session_id on incoming trials are ignored: the database assigns ids, and each trial
// is filed under the session id passed to the call.
TEST_F(CompleteSessionTest, StoresEveryTrialUnderTheCallsSessionId) {
    Session s = start();
    std::vector<Trial> trials = {trial(3), trial(1, "miss"), trial(2, "false_alarm")};
    trials[0].id = 999;
    trials[0].session_id = "elsewhere";
    trials[0].is_catch = true;
    trials[0].onset_ts_ms = 250.0;
    trials[0].response_key = " ";
    trials[0].rt_ms = 312.5;
    trials[0].frame_drops = 2;
    trials[0].extra_json = "x";
    // The completion time comes from the clock even when it is earlier than started_at; no
    // ordering against the start is checked.
    set_clock("2026-12-14T19:00:00+00:00");

    // An empty summary is stored as an empty string, not as absent, and "aborted" is accepted as a
    // final status.
    Session done = must(commands::complete_session(db, s.id, trials, "", "aborted"));
    EXPECT_EQ(done.status, "aborted");
    EXPECT_EQ(done.completed_at, "2026-12-14T19:00:00+00:00");
    EXPECT_EQ(done.summary_json, "");
    EXPECT_EQ(done.started_at, s.started_at);

    // Trials come back ordered by trial_index rather than by insertion, so the first trial passed,
    // index 3, sits at position 2.
    auto stored = must(commands::get_session_with_trials(db, s.id));
    EXPECT_EQ(stored.session, done);
    ASSERT_EQ(stored.trials.size(), 3u);
    EXPECT_EQ(stored.trials[0].trial_index, 1);
    EXPECT_EQ(stored.trials[2].trial_index, 3);
    Trial first = stored.trials[2];
    EXPECT_NE(first.id, 999);
    EXPECT_EQ(first.session_id, s.id);
    EXPECT_TRUE(first.is_catch);
    EXPECT_EQ(first.onset_ts_ms, 250.0);
    EXPECT_EQ(first.response_key, " ");
    EXPECT_EQ(first.rt_ms, 312.5);
    EXPECT_EQ(first.outcome, "hit");
    EXPECT_EQ(first.frame_drops, 2);
    EXPECT_EQ(first.extra_json, "x");
    // A trial given no onset keeps it absent.
    EXPECT_EQ(stored.trials[0].onset_ts_ms, std::nullopt);
    // Ids follow the order of the array.
    EXPECT_LT(*stored.trials[2].id, *stored.trials[0].id);
    EXPECT_LT(*stored.trials[0].id, *stored.trials[1].id);
}

// With no trials, completion still succeeds; the expected summary is the one finish() supplies.
TEST_F(CompleteSessionTest, EmptyTrialListCompletes) {
    Session done = finish(start(), "completed");
    EXPECT_EQ(done.status, "completed");
    EXPECT_EQ(done.summary_json, "{\"score\":1}");
    EXPECT_EQ(trial_count(), 0);
}

// The status must match an accepted word exactly. Changes of case, whitespace, the empty string
// and the initial "in_progress" are all refused as Invalid before anything is written, and the
// message quotes the status raw.
TEST_F(CompleteSessionTest, BadStatusChangesNothing) {
    Session s = start();
    for (const std::string status : {"Completed", "in_progress", "", " completed", "aborted\n"}) {
        auto done = commands::complete_session(db, s.id, {trial(1)}, "{}", status);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(done.error().display(), "bad session status " + status);
    }
    // The stored session still equals what start() returned, so no field changed.
    EXPECT_EQ(must(commands::get_session_with_trials(db, s.id)).session, s);
    EXPECT_EQ(trial_count(), 0);
}

// A database failure partway through the trial inserts is rolled back. The session stays in
// progress, no trial remains and the connection leaves its transaction, whichever final status was
// asked for.
TEST_F(CompleteSessionTest, EveryFailureLeavesTheSessionInProgressWithNoTrials) {
    struct Case {
        const char* what;
        std::vector<Trial> trials;
        Error::Kind kind;
        std::string message;
    };
    // "timeout" is not an accepted outcome and fails a CHECK constraint. In the second case the
    // third trial repeats index 1 after two rows went in, which breaks the uniqueness of
    // (session_id, trial_index).
    const Case cases[] = {
        {"bad outcome",
         {trial(1), trial(2, "timeout")},
         Error::Kind::Database,
         "database error: CHECK constraint failed: "},
        {"repeated index",
         {trial(1), trial(2), trial(1)},
         Error::Kind::Database,
         "database error: UNIQUE constraint failed: trials.session_id, trials.trial_index"},
    };
    // A single session is reused for every case, which works only because each failure restored
    // it.
    Session s = start();
    for (const auto& c : cases) {
        for (const std::string status : {"completed", "aborted"}) {
            auto done = commands::complete_session(db, s.id, c.trials, "{}", status);
            ASSERT_FALSE(done) << c.what;
            EXPECT_EQ(done.error().kind(), c.kind) << c.what;
            // Only the prefix is compared, since the CHECK message goes on with the constraint's
            // own text.
            EXPECT_TRUE(done.error().display().starts_with(c.message)) << c.what << ": " << done.error().display();
            EXPECT_FALSE(in_transaction()) << c.what;
            EXPECT_EQ(must(commands::get_session_with_trials(db, s.id)).session, s) << c.what;
            EXPECT_EQ(trial_count(), 0) << c.what;
        }
    }
    // The connection is out of the transaction: the next completion works.
    EXPECT_EQ(finish(s, "completed", {trial(1), trial(2)}).status, "completed");
    EXPECT_EQ(trial_count(), 2);
}

// With trials, the refusal is the trials' foreign key. With none, it is Invalid with a not-found
// message. In both cases nothing is stored and no transaction stays open.
TEST_F(CompleteSessionTest, UnknownSessionFailsOnTheForeignKeyOrAsNotFound) {
    auto with_trials = commands::complete_session(db, "nope", {trial(1)}, "{}", "completed");
    ASSERT_FALSE(with_trials);
    EXPECT_EQ(with_trials.error().kind(), Error::Kind::Database);
    EXPECT_EQ(with_trials.error().display(), "database error: FOREIGN KEY constraint failed");

    auto without = commands::complete_session(db, "nope", {}, "{}", "completed");
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(without.error().display(), "session nope was not found or is already finalized");
    EXPECT_FALSE(in_transaction());
    EXPECT_EQ(trial_count(), 0);
}

// A completed session refuses a second completion. With no trials or with new indexes the refusal
// is Invalid. With a repeated index it is the UNIQUE constraint's Database error instead. The
// stored session, its summary and its one trial are unchanged each time, and the later clock time
// is not written.
TEST_F(CompleteSessionTest, FinalSessionStaysAsItWas) {
    Session s = finish(start(), "completed", {trial(1)});
    set_clock("2030-01-01T00:00:00+00:00");
    struct Case {
        std::vector<Trial> trials;
        Error::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {{}, Error::Kind::Invalid, "session " + s.id + " was not found or is already finalized"},
        {{trial(5), trial(6)}, Error::Kind::Invalid, "session " + s.id + " was not found or is already finalized"},
        {{trial(1)},
         Error::Kind::Database,
         "database error: UNIQUE constraint failed: trials.session_id, trials.trial_index"},
    };
    for (const auto& c : cases) {
        auto again = commands::complete_session(db, s.id, c.trials, "{\"new\":1}", "aborted");
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().kind(), c.kind);
        EXPECT_EQ(again.error().display(), c.message);
        EXPECT_FALSE(in_transaction());
        auto stored = must(commands::get_session_with_trials(db, s.id));
        EXPECT_EQ(stored.session, s);
        EXPECT_EQ(stored.trials.size(), 1u);
    }
}

}  // namespace
}  // namespace tessellane::testing
