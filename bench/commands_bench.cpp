// Session commands against the plain SQLite work they wrap, on the same file system and pragmas.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/patients.hpp"
#include "commands/sessions.hpp"
#include "db/connection.hpp"

#include "bench_support.hpp"

namespace {

using namespace tessellane;
using namespace tessellane::bench;

// The trials saved per session and the sessions listed; the checks inside the benchmarks compare
// the results against these counts.
constexpr int trial_count = 1000;
constexpr int listed_session_count = 10000;

// Every benchmark run starts from a fresh data file of its own, opened as the program opens it.
db::Db open_db(const std::string& name) {
    // The library may call a benchmark function more than once. Deleting the file and its -wal and
    // -shm companions first makes each call start from an empty database.
    const auto file = bench_dir() / (name + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
    // must throws when the connection fails to open, which ends the program instead of timing a
    // broken setup.
    return db::Db(must(db::open_connection(file)));
}

std::string add_patient(db::Db& db) {
    commands::PatientInput input;
    input.first_name = "Bench";
    input.last_name = "Mark";
    return must(commands::create_patient(db, input)).id;
}

commands::SessionInput session_input(const std::string& patient_id) {
    commands::SessionInput in;
    in.patient_id = patient_id;
    in.protocol_snapshot_json = R"({"name":"Simple","trials":1000})";
    in.test_type = "central_rt";
    in.session_label = "pre";
    in.rng_seed = 42;
    in.calibration_json = R"({"px_per_mm":3.78})";
    return in;
}

// Builds the 1,000 trials once per benchmark, outside the timed loop. Every tenth is a catch
// trial, with no response key and no reaction time. Onsets step by 1500.25 ms, so trial 2 starts
// at 4000.5. Reaction times run 250 + i % 97, so trial 98 gets 251.
std::vector<commands::Trial> make_trials() {
    std::vector<commands::Trial> trials(trial_count);
    for (int i = 0; i < trial_count; ++i) {
        auto& t = trials[static_cast<std::size_t>(i)];
        t.trial_index = i;
        t.is_catch = i % 10 == 0;
        t.stim_json = R"({"x":0.25,"y":-0.5,"size":12,"contrast":0.8})";
        t.onset_ts_ms = 1000.0 + i * 1500.25;
        t.response_key = t.is_catch ? std::nullopt : std::optional<std::string>(" ");
        t.rt_ms = t.is_catch ? std::nullopt : std::optional<double>(250.0 + i % 97);
        t.outcome = t.is_catch ? "correct" : "hit";
        t.frame_drops = i % 3;
        t.extra_json = R"({"eye":"left"})";
    }
    return trials;
}

void BM_CompleteSession(benchmark::State& state) {
    db::Db db = open_db("complete");
    const std::string patient = add_patient(db);
    const auto trials = make_trials();
    for (auto _ : state) {
        // Creating the session is left out of the timing, so each iteration times only
        // complete_session on a session that is still open.
        state.PauseTiming();
        const std::string id = must(commands::create_session(db, session_input(patient))).id;
        state.ResumeTiming();
        benchmark::DoNotOptimize(must(commands::complete_session(db, id, trials, R"({"mean_rt":300})", "completed")));
    }
}

// The baseline: the same rows through one prepared statement in one transaction, nothing else.
void BM_RawInsertLoop(benchmark::State& state) {
    db::Db db = open_db("raw");
    const std::string patient = add_patient(db);
    const auto trials = make_trials();
    // The guard is held for the whole benchmark, so this loop never pays for locking. The command
    // being compared takes whatever locking it does inside its own time.
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new session id, since trials from an earlier iteration would
        // clash with reused keys. The same text also serves as started_at.
        const std::string id = "raw-session-" + std::to_string(n++);
        must(db::exec(c, ("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, session_label,"
                          " rng_seed, started_at, calibration_json) VALUES ('" +
                          id + "', '" + patient + "', '{}', 'central_rt', 'pre', 42, '" + id + "', '{}')")
                             .c_str()));
        state.ResumeTiming();

        // Preparing the statement and running the transaction are both timed. Only the session
        // row, inserted above, lies outside the measurement.
        sqlite3_exec(c, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(c,
                           "INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms,"
                           " response_key, rt_ms, outcome, frame_drops, extra_json)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &s, nullptr);
        for (const auto& t : trials) {
            // Lengths are passed explicitly and every text is bound SQLITE_TRANSIENT, so SQLite
            // copies each one.
            sqlite3_bind_text(s, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, t.trial_index);
            sqlite3_bind_int64(s, 3, t.is_catch ? 1 : 0);
            sqlite3_bind_text(s, 4, t.stim_json.data(), static_cast<int>(t.stim_json.size()), SQLITE_TRANSIENT);
            // The optional fields bind null when empty. For a catch trial, that covers
            // response_key and rt_ms.
            t.onset_ts_ms ? sqlite3_bind_double(s, 5, *t.onset_ts_ms) : sqlite3_bind_null(s, 5);
            t.response_key ? sqlite3_bind_text(s, 6, t.response_key->data(), static_cast<int>(t.response_key->size()),
                                               SQLITE_TRANSIENT)
                           : sqlite3_bind_null(s, 6);
            t.rt_ms ? sqlite3_bind_double(s, 7, *t.rt_ms) : sqlite3_bind_null(s, 7);
            sqlite3_bind_text(s, 8, t.outcome.data(), static_cast<int>(t.outcome.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 9, t.frame_drops);
            t.extra_json ? sqlite3_bind_text(s, 10, t.extra_json->data(), static_cast<int>(t.extra_json->size()),
                                             SQLITE_TRANSIENT)
                         : sqlite3_bind_null(s, 10);
            if (sqlite3_step(s) != SQLITE_DONE) {
                state.SkipWithError(sqlite3_errmsg(c));
                // A failed step leaves the trial loop but still reaches the finalize and COMMIT
                // below. The outer loop ends only when COMMIT fails.
                break;
            }
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        if (sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(c));
            break;
        }
    }
}

// Inserts 10,000 completed sessions for one patient in one transaction. add_patient runs first,
// and the braces end the guard's scope before returning.
void fill_sessions(db::Db& db) {
    const std::string patient = add_patient(db);
    {
        auto guard = db.lock();
        sqlite3* c = guard.connection();
        must(db::exec(c, "BEGIN"));
        for (int i = 0; i < listed_session_count; ++i) {
            char started[64];
            // The minute is i / 6000, the second i / 100 % 60, and the millisecond i % 1000. For
            // example, i = 6123 gives "2026-12-14T19:01:01.123+00:00".
            std::snprintf(started, sizeof started, "2026-12-14T19:%02d:%02d.%03d+00:00", i / 6000, i / 100 % 60,
                          i % 1000);
            const std::string row =
                "INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, "
                "session_label, rng_seed, started_at, completed_at, status, calibration_json, "
                "summary_json) VALUES ('s" +
                std::to_string(i) + "', '" + patient +
                "', '{\"name\":\"Simple\",\"trials\":1000}', 'central_rt', 'pre', 42, '" + started + "', '" + started +
                "', 'completed', '{\"px_per_mm\":3.78}', '{\"mean_rt\":300}')";
            must(db::exec(c, row.c_str()));
        }
        must(db::exec(c, "COMMIT"));
    }
}

void BM_ListAllSessions(benchmark::State& state) {
    db::Db db = open_db("list");
    fill_sessions(db);
    for (auto _ : state) {
        auto sessions = must(commands::list_all_sessions(db));
        // A wrong count marks the run as failed but does not stop it, so a broken list cannot pass
        // for a fast one.
        if (sessions.size() != listed_session_count) state.SkipWithError("wrong number of sessions");
        benchmark::DoNotOptimize(sessions);
    }
}

// What the statement alone costs: step through the rows and touch every column.
void BM_RawListAllSessions(benchmark::State& state) {
    db::Db db = open_db("rawlist");
    fill_sessions(db);
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(c, "SELECT * FROM sessions ORDER BY started_at DESC", -1, &s, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                // Asking for every column as text first makes sqlite3_column_bytes give the byte
                // length of its text form, even for integer columns.
                sqlite3_column_text(s, i);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, i));
            }
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_GetSessionWithTrials(benchmark::State& state) {
    db::Db db = open_db("get");
    const std::string patient = add_patient(db);
    // Setup is one session holding the 1,000 trials, done once per call of the benchmark function.
    // The loop times only the read back.
    const std::string id = must(commands::create_session(db, session_input(patient))).id;
    must(commands::complete_session(db, id, make_trials(), "{}", "completed"));
    for (auto _ : state) {
        auto with = must(commands::get_session_with_trials(db, id));
        if (with.trials.size() != trial_count) state.SkipWithError("wrong number of trials");
        benchmark::DoNotOptimize(with);
    }
}

// Each name gets the suffix "/real_time", which is how main finds "BM_RawInsertLoop/real_time".
BENCHMARK(BM_RawInsertLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompleteSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawListAllSessions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListAllSessions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetSessionWithTrials)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!run_benchmarks(argc, argv, reporter)) return 1;

    // Every benchmark's time is printed as a multiple of the raw insert loop, which shows itself
    // as 1.00x. The map prints in name order. If the raw run is missing or took zero time, only
    // the times are printed.
    const auto raw = reporter.real_ms.find("BM_RawInsertLoop/real_time");
    for (const auto& [name, ms] : reporter.real_ms) {
        if (raw != reporter.real_ms.end() && raw->second > 0) {
            std::printf("%-36s %10.3f ms  %6.2fx the raw insert loop\n", name.c_str(), ms, ms / raw->second);
        } else {
            std::printf("%-36s %10.3f ms\n", name.c_str(), ms);
        }
    }
    // The error_code overload lets the scratch folder's removal fail without throwing at exit.
    std::error_code ec;
    std::filesystem::remove_all(bench_dir(), ec);
    return 0;
}
