/*
 * Provides the base fixture for session tests. SetUp parses a fixed instant into clock_now, points
 * the session clock at clock_now through a lambda, and creates one patient whose id every input()
 * uses. TearDown installs an empty clock function so that no clock keeps this fixture's this once
 * the test ends. start and finish wrap create_session and complete_session in must.
 */
#pragma once

#include "command_fixture.hpp"
#include "system/clock.hpp"
#include "commands/patients.hpp"
#include "commands/sessions.hpp"
#include "text/time_text.hpp"

namespace tessellane::testing {

// A patient to test, and a session clock that reads whatever the test sets.
class SessionTest : public CommandTest {
protected:
    std::chrono::system_clock::time_point clock_now;
    std::string patient_id;

    void SetUp() override {
        set_clock("2026-12-14T19:05:09.123456789+00:00");
        set_session_clock([this] { return clock_now; });
        commands::PatientInput input;
        input.first_name = "Ann";
        input.last_name = "Lee";
        patient_id = must(commands::create_patient(db, input)).id;
    }
    void TearDown() override { set_session_clock({}); }

    void set_clock(const std::string& rfc3339) {
        auto parsed = parse_rfc3339(rfc3339);
        ASSERT_TRUE(parsed) << rfc3339;
        // time_point_cast drops any precision finer than system_clock's tick, for example the
        // trailing digits of .123456789 when that tick is coarser than a nanosecond.
        clock_now = std::chrono::time_point_cast<std::chrono::system_clock::duration>(parsed->instant);
    }

    commands::SessionInput input(std::string test_type = "central_rt", std::string label = "pre") {
        commands::SessionInput in;
        in.patient_id = patient_id;
        in.protocol_snapshot_json = "{\"snapshot\":true}";
        in.test_type = std::move(test_type);
        in.session_label = std::move(label);
        // This is the smallest int64, -2^63. It is written as a subtraction because
        // 9223372036854775808 does not fit in a long long literal.
        in.rng_seed = -9223372036854775807LL - 1;
        in.calibration_json = "{}";
        return in;
    }

    commands::Session start(std::string test_type = "central_rt", std::string label = "pre") {
        return must(commands::create_session(db, input(std::move(test_type), std::move(label))));
    }

    static commands::Trial trial(std::int64_t index, std::string outcome = "hit") {
        commands::Trial t;
        t.trial_index = index;
        // The index is embedded in the stimulus, so each trial's stim_json differs, for example
        // {"i":10}.
        t.stim_json = "{\"i\":" + std::to_string(index) + "}";
        t.outcome = std::move(outcome);
        return t;
    }

    commands::Session finish(const commands::Session& s, std::string status = "completed",
                             std::vector<commands::Trial> trials = {}) {
        return must(commands::complete_session(db, s.id, trials, "{\"score\":1}", status));
    }

    std::int64_t trial_count() { return count("SELECT COUNT(*) FROM trials"); }
};

}  // namespace tessellane::testing
