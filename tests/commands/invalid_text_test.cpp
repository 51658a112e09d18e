// Text that is not valid UTF-8 is refused before anything is written: stored, it would make
// every later list of its table fail.

#include <functional>

#include <gtest/gtest.h>

#include "commands/protocols.hpp"
#include "commands/settings.hpp"
#include "session_fixture.hpp"

namespace tessellane::testing {
namespace {

const std::string bad = "Jos\xE9";  // Latin-1, not UTF-8

// Fixture for calls that must refuse text that is not valid UTF-8.
class InvalidText : public SessionTest {
protected:
    // sqlite3_total_changes64 counts rows changed on this connection since it opened. An equal
    // count before and after a call shows that the call wrote nothing.
    std::int64_t changes() {
        auto guard = db.lock();
        return sqlite3_total_changes64(guard.connection());
    }
    // A patient input with last name "Lee" and no other fields set.
    commands::PatientInput patient(std::string first) {
        commands::PatientInput in;
        in.first_name = std::move(first);
        in.last_name = "Lee";
        return in;
    }
};

TEST_F(InvalidText, IsRefusedBeforeAnythingIsWritten) {
    const commands::Session open = start();
    // One open session for complete_session, one finished session for refresh_session_summary, and
    // one saved protocol for the update case.
    const commands::Session done = finish(start("central_rt", "post"));
    const std::string protocol_id = must(commands::save_protocol(db, std::nullopt, {"Mine", "central_rt", "{}"})).id;

    struct Case {
        const char* what;
        std::function<Status()> call;
        std::string message;
    };
    // Turns a result that carries a value into a plain Status, so every call fits the same
    // std::function.
    auto status = [](auto result) -> Status {
        if (!result) return fail(std::move(result.error()));
        return {};
    };
    commands::PatientInput bad_notes = patient("Ann");
    bad_notes.notes = bad;
    commands::PatientInput bad_external = patient("Ann");
    bad_external.external_id = bad;
    commands::SessionInput bad_label = input("central_rt", bad);
    commands::SessionInput bad_readiness = input();
    // The bad text sits inside a JSON string, so JSON fields are checked as text too.
    bad_readiness.readiness_json = "{\"who\":\"" + bad + "\"}";
    std::vector<commands::Trial> trials = {trial(0), trial(1)};
    // Only the second trial is bad, so the message names its index, trials[1].
    trials[1].response_key = bad;

    const Case cases[] = {
        {"create_patient", [&] { return status(commands::create_patient(db, patient(bad))); },
         "first_name is not valid UTF-8 text"},
        {"create_patient notes", [&] { return status(commands::create_patient(db, bad_notes)); },
         "notes is not valid UTF-8 text"},
        {"update_patient", [&] { return status(commands::update_patient(db, patient_id, bad_external)); },
         "external_id is not valid UTF-8 text"},
        {"save_protocol new",
         [&] {
             return status(commands::save_protocol(db, std::nullopt, {bad, "central_rt", "{}"}));
         },
         "name is not valid UTF-8 text"},
        {"save_protocol existing",
         [&] {
             return status(commands::save_protocol(db, protocol_id, {"Mine", "central_rt", "{\"x\":\"" + bad + "\"}"}));
         },
         "params_json is not valid UTF-8 text"},
        {"seed_builtin_protocols",
         [&] {
             // The first protocol is valid and the second is not. Since nothing is written, the
             // whole batch is checked before any insert.
             return commands::seed_builtin_protocols(
                 db, {{"Good", "central_rt", "{}"}, {"Bad", "central_rt", "{\"x\":\"" + bad + "\"}"}});
         },
         "params_json is not valid UTF-8 text"},
        {"create_session", [&] { return status(commands::create_session(db, bad_label)); },
         "session_label is not valid UTF-8 text"},
        {"create_session optional", [&] { return status(commands::create_session(db, bad_readiness)); },
         "readiness_json is not valid UTF-8 text"},
        {"complete_session trial",
         [&] { return status(commands::complete_session(db, open.id, trials, "{}", "completed")); },
         "trials[1].response_key is not valid UTF-8 text"},
        {"complete_session summary",
         [&] { return status(commands::complete_session(db, open.id, {trial(0)}, "\"" + bad + "\"", "aborted")); },
         "summaryJson is not valid UTF-8 text"},
        {"refresh_session_summary", [&] { return commands::refresh_session_summary(db, done.id, "\"" + bad + "\""); },
         "summaryJson is not valid UTF-8 text"},
        {"set_setting value", [&] { return commands::set_setting(db, "theme", "\"" + bad + "\""); },
         "valueJson is not valid UTF-8 text"},
        {"set_setting key", [&] { return commands::set_setting(db, bad, "1"); }, "key is not valid UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = changes();
        auto refused = c.call();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), c.message);
        // The refused call changed no rows.
        EXPECT_EQ(changes(), before) << "nothing written";
        // No transaction is left open.
        EXPECT_FALSE(in_transaction());
        // The lists keep working for everyone.
        EXPECT_TRUE(commands::list_patients(db, true));
        EXPECT_TRUE(commands::list_protocols(db));
        EXPECT_TRUE(commands::list_all_sessions(db));
        EXPECT_TRUE(commands::get_session_with_trials(db, open.id));
        // No theme setting was ever stored.
        EXPECT_EQ(must(commands::get_setting(db, "theme")), std::nullopt);
    }
    // The failed completions left the open session in progress.
    EXPECT_EQ(must(commands::get_session_with_trials(db, open.id)).session.status, "in_progress");

    // Text beyond ASCII that is valid UTF-8 is stored as it is.
    EXPECT_EQ(must(commands::create_patient(db, patient("Jos\xC3\xA9"))).first_name, "Jos\xC3\xA9");
}

}  // namespace
}  // namespace tessellane::testing
