/*
 * Tests the session read and upkeep commands on the SessionTest patient. They cover the two
 * listings, loading a session with its trials, finding a comparison session, refreshing a summary
 * and discarding a session. Sessions are made with start and finish, then read back and compared
 * whole against what those helpers returned. Two tests hold the database lock or write trials with
 * raw SQL to show when a command checks its input and what a discard removes.
 */
#include <future>

#include "session_fixture.hpp"

namespace tessellane::testing {
namespace {

using commands::Session;

class SessionLookupsTest : public SessionTest {
protected:
    std::vector<std::string> ids(const std::vector<Session>& sessions) {
        std::vector<std::string> out;
        for (const auto& s : sessions) out.push_back(s.id);
        return out;
    }
};

// Bob's session d leads the full list but is absent from Ann's. An unknown patient gives an empty
// list rather than an error.
TEST_F(SessionLookupsTest, ListsAreNewestFirstOverEveryStatus) {
    EXPECT_TRUE(must(commands::list_all_sessions(db)).empty());
    Session a = finish(start(), "completed");
    Session b = finish(start(), "aborted");
    Session c = start();
    commands::PatientInput other;
    other.first_name = "Bob";
    auto bob = must(commands::create_patient(db, other));
    auto in = input();
    in.patient_id = bob.id;
    Session d = must(commands::create_session(db, in));

    EXPECT_EQ(ids(must(commands::list_all_sessions(db))), (std::vector{d.id, c.id, b.id, a.id}));
    auto mine = must(commands::list_sessions_for_patient(db, patient_id));
    EXPECT_EQ(ids(mine), (std::vector{c.id, b.id, a.id}));
    // The last, oldest entry equals the whole record finish returned for a, not just its id.
    EXPECT_EQ(mine.back(), a);
    EXPECT_TRUE(must(commands::list_sessions_for_patient(db, "nobody")).empty());
}

TEST_F(SessionLookupsTest, SessionWithTrialsOrdersByIndex) {
    Session open = start();
    auto in_progress = must(commands::get_session_with_trials(db, open.id));
    EXPECT_EQ(in_progress.session, open);
    EXPECT_TRUE(in_progress.trials.empty());

    // Trials come back sorted by trial_index ascending, negative indices included, whatever order
    // they were written in.
    Session done = finish(start(), "completed", {trial(10), trial(-1), trial(9), trial(0), trial(2)});
    auto with = must(commands::get_session_with_trials(db, done.id));
    EXPECT_EQ(with.session, done);
    std::vector<std::int64_t> order;
    for (const auto& t : with.trials) order.push_back(t.trial_index);
    EXPECT_EQ(order, (std::vector<std::int64_t>{-1, 0, 2, 9, 10}));

    auto missing = commands::get_session_with_trials(db, "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), Error::Kind::NotFound);
    EXPECT_EQ(missing.error().display(), "session gone");
}

// Only completed sessions with the same test type and label qualify. That leaves oldest, middle
// and latest for central_rt/pre and rules out the post, aborted and unfinished ones.
TEST_F(SessionLookupsTest, ComparisonSessionIsTheLatestMatchingCompletedOne) {
    Session oldest = finish(start("central_rt", "pre"), "completed");
    Session middle = finish(start("central_rt", "pre"), "completed");
    finish(start("central_rt", "post"), "completed");
    Session choice = finish(start("choice_rt", "pre"), "completed");
    Session latest = finish(start("central_rt", "pre"), "completed");
    finish(start("central_rt", "pre"), "aborted");
    start("central_rt", "pre");

    using Opt = std::optional<std::string>;
    struct Case {
        const char* what;
        std::string test_type, label;
        Opt exclude, before, want;
    };
    // The cases show several rules. The empty exclude behaves like none. A before bound leaves out
    // the session that started at it, so before latest gives middle. The string "9999" lies after
    // every started_at here. Labels are matched case-sensitively.
    const Case cases[] = {
        {"no filters", "central_rt", "pre", {}, {}, latest.id},
        {"exclude latest", "central_rt", "pre", latest.id, {}, middle.id},
        {"empty exclude", "central_rt", "pre", "", {}, latest.id},
        {"before latest", "central_rt", "pre", {}, latest.started_at, middle.id},
        {"before middle, exclude oldest", "central_rt", "pre", oldest.id, middle.started_at, {}},
        {"before oldest", "central_rt", "pre", {}, oldest.started_at, {}},
        {"before far future", "central_rt", "pre", middle.id, "9999", latest.id},
        {"label differs in case", "central_rt", "Pre", {}, {}, {}},
        {"other test type", "choice_rt", "pre", {}, {}, choice.id},
    };
    for (const auto& c : cases) {
        auto found = must(commands::find_comparison_session(db, patient_id, c.test_type, c.label, c.exclude, c.before));
        EXPECT_EQ(found ? Opt(found->id) : Opt(), c.want) << c.what;
    }
    EXPECT_EQ(must(commands::find_comparison_session(db, "nobody", "central_rt", "pre", {}, {})), std::nullopt);
    // Without filters, the result compares equal to latest as a whole record.
    EXPECT_EQ(must(commands::find_comparison_session(db, patient_id, "central_rt", "pre", {}, {})), latest);
}

// An in-progress session and an unknown id both succeed and change nothing. On final sessions the
// summary is replaced verbatim, spacing included, while status and completed_at stay. Any single
// JSON value, scalars included, is accepted.
TEST_F(SessionLookupsTest, RefreshSummaryOnlyTouchesFinalSessions) {
    Session open = start();
    Session completed = finish(start(), "completed");
    Session aborted = finish(start(), "aborted");
    const std::string summary = "{ \"mean\" : 312.5,  \"n\": [1, 2] }";
    for (const auto* s : {&open, &completed, &aborted}) {
        ASSERT_TRUE(commands::refresh_session_summary(db, s->id, summary));
    }
    ASSERT_TRUE(commands::refresh_session_summary(db, "nobody", summary));
    EXPECT_EQ(must(commands::get_session_with_trials(db, open.id)).session, open);
    for (const auto* s : {&completed, &aborted}) {
        Session after = must(commands::get_session_with_trials(db, s->id)).session;
        EXPECT_EQ(after.summary_json, summary);
        EXPECT_EQ(after.status, s->status);
        EXPECT_EQ(after.completed_at, s->completed_at);
    }
    for (const std::string value : {"3", "\"text\"", "true", "false", "null"}) {
        ASSERT_TRUE(commands::refresh_session_summary(db, completed.id, value)) << value;
        EXPECT_EQ(must(commands::get_session_with_trials(db, completed.id)).session.summary_json, value);
    }
}

TEST_F(SessionLookupsTest, RefreshSummaryRefusesTextThatIsNotJson) {
    Session done = finish(start(), "completed");
    struct Case {
        std::string text, reason;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"{\"a\":\r\n  tru}", "expected ident at line 2 column 6"},
    };
    for (const auto& c : cases) {
        auto refreshed = commands::refresh_session_summary(db, done.id, c.text);
        ASSERT_FALSE(refreshed);
        EXPECT_EQ(refreshed.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refreshed.error().display(), "summary is not valid JSON: " + c.reason);
    }
    EXPECT_EQ(must(commands::get_session_with_trials(db, done.id)).session, done);
}

// The lock is held on this thread while the refusal runs on another, so the call can finish only
// if the JSON is checked before locking. Releasing the lock before get lets a blocked call end, so
// the test fails instead of hanging.
TEST_F(SessionLookupsTest, RefreshSummaryChecksBeforeTakingTheLock) {
    std::optional<db::Db::Guard> held(db.lock());
    auto refreshed = std::async(std::launch::async, [&] { return commands::refresh_session_summary(db, "any", ""); });
    const bool finished = refreshed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset();
    EXPECT_TRUE(finished) << "the refusal waited for the lock";
    auto result = refreshed.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), Error::Kind::Invalid);
}

TEST_F(SessionLookupsTest, DiscardDeletesOnlySessionsInProgress) {
    Session open = start();
    Session completed = finish(start(), "completed", {trial(1), trial(2)});
    Session aborted = finish(start(), "aborted", {trial(1)});
    // Discarding the open session twice, the final ones and an unknown id all succeed. Only the
    // open session disappears: two trials of the completed session and one of the aborted session
    // remain, three in all.
    for (const auto* s : {&open, &open, &completed, &aborted}) {
        ASSERT_TRUE(commands::discard_session(db, s->id));
    }
    ASSERT_TRUE(commands::discard_session(db, "nobody"));
    EXPECT_EQ(commands::get_session_with_trials(db, open.id).error().kind(), Error::Kind::NotFound);
    EXPECT_EQ(must(commands::get_session_with_trials(db, completed.id)).trials.size(), 2u);
    EXPECT_EQ(must(commands::get_session_with_trials(db, aborted.id)).session, aborted);
    EXPECT_EQ(trial_count(), 3);
}

TEST_F(SessionLookupsTest, DiscardTakesTheTrialsAlong) {
    // Only data not written by complete_session gives a session in progress trials.
    Session open = start();
    // A raw insert gives the open session a trial, and the discard must remove it with the
    // session.
    sql("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('" + open.id + "', 1, '{}', 'hit')");
    ASSERT_TRUE(commands::discard_session(db, open.id));
    EXPECT_EQ(trial_count(), 0);
}

}  // namespace
}  // namespace tessellane::testing
