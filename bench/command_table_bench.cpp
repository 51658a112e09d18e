// The page's two biggest answers through the command table (arguments, command, JSON text, the
// answer) against the plain SQL walk of the same query, at 1,000, 10,000 and 100,000 rows.
// Prints each answer's time as a multiple of its walk: measured apart, and measured in turn (each
// call next to its walk, which keeps a shared machine's changing load out of the ratio).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "shell/dispatch.hpp"

#include "bench_support.hpp"

namespace {

using namespace tessellane;
using namespace tessellane::bench;

// Gives commands whose handlers ask for the app's folders two places under the program's scratch
// folder, so nothing they write lands outside it.
class BenchApp : public commands::AppHandle {
public:
    Result<std::filesystem::path> app_config_dir() const override { return bench_dir() / "config"; }
    Result<std::filesystem::path> app_data_dir() const override { return bench_dir() / "data"; }
};

// Hands the command table a database that the benchmark owns; the context only points at it, so
// the Db must outlive every context built on it.
class BenchContext : public shell::DispatchContext {
public:
    explicit BenchContext(db::Db& db) : db_(&db) {}
    db::Db* db() const override { return db_; }
    const commands::AppHandle& app() const override { return app_; }

private:
    db::Db* db_;
    BenchApp app_;
};

// Builds a uuid-shaped id from a kind letter and a number. For example, uuid('s', 0) gives
// "s0000000-5b1e-4c2a-9d3f-000000000000". The first field is n in seven hex digits, so ids stay
// distinct for every row count used here, the largest being 100,000.
std::string uuid(char kind, long n) {
    char text[40];
    std::snprintf(text, sizeof text, "%c%07lx-5b1e-4c2a-9d3f-%012lx", kind, static_cast<unsigned long>(n) % 0xfffffff,
                  static_cast<unsigned long>(n) * 2654435761UL % 0xffffffffffffUL);
    return text;
}

std::string stamp(long n) {
    char text[40];
    // Spreads the numbers over valid dates. The year runs 2018 to 2025, the month 1 to 12, the day
    // 1 to 28, the hour 0 to 23, and the minute and second 0 to 59, so every value parses as a
    // time. For example, stamp(0) gives "2018-01-01T00:00:00.000+00:00".
    std::snprintf(text, sizeof text, "20%02ld-%02ld-%02ldT%02ld:%02ld:%02ld.%03ld+00:00", 18 + n / 40000 % 8,
                  1 + n / 3000 % 12, 1 + n / 100 % 28, n / 60 % 24, n % 60, n * 7 % 60, n % 1000);
    return text;
}

// What a session row holds in a clinic's file: a protocol snapshot, calibration, environment,
// a summary with its statistics; completed and aborted ones.
constexpr const char* snapshot =
    R"({"name":"Central RT, 60 trials","test_type":"central_rt","params":{"trials":60,"isi_ms":[1500,3000],)"
    R"("stimulus":{"shape":"disc","diameter_deg":1.5,"contrast":0.8,"colour":"#ffffff"},"catch_ratio":0.1,)"
    R"("response_window_ms":1200,"anticipation_ms":100,"keys":[" "],"practice_trials":5}})";
constexpr const char* calibration = R"({"px_per_mm":3.7795,"viewing_distance_mm":570,"refresh_hz":60})";
constexpr const char* environment =
    R"({"user_agent":"Tessellane","screen":{"w":1920,"h":1080,"dpr":1},"room_lux":"dim","notes":"left eye"})";
constexpr const char* summary =
    R"({"n":60,"hits":52,"misses":2,"anticipations":1,"false_alarms":0,"mean_rt_ms":312.4,)"
    R"("median_rt_ms":301.0,"sd_rt_ms":48.77,"min_rt_ms":221.5,"max_rt_ms":488.25,"frame_drops":3})";

// One filled data file per row count. The Db sits behind a unique_ptr, so its address stays fixed
// while the Fixture is moved into the cache. BenchContext keeps that address.
struct Fixture {
    std::unique_ptr<db::Db> db;
    // This equals uuid('s', 0), the first session row inserted. Since 0 % 9 == 0, that session is
    // an aborted one with a null summary.
    std::string session_id;  // the session that holds the trials
};

void exec(sqlite3* c, const std::string& sql) { must(db::exec(c, sql.c_str())); }

// sessions rows for list_all_sessions; as many trials in one session for get_session_with_trials.
Fixture make_fixture(long rows) {
    // The scratch folder is new for each program, and each row count gets its own file name, so
    // each file is built once per program.
    const auto file = bench_dir() / ("rows-" + std::to_string(rows) + ".db");
    auto connection = db::open_connection(file);
    if (!connection) throw std::runtime_error(connection.error().display());
    Fixture f{std::make_unique<db::Db>(std::move(*connection)), uuid('s', 0)};
    auto guard = f.db->lock();
    sqlite3* c = guard.connection();
    // All patients, sessions and trials go in one transaction. Without it, each insert would
    // commit on its own and the setup at 100,000 rows would take far longer.
    exec(c, "BEGIN");
    // About one patient to ten sessions. At 1,000 rows that makes 101 patients, and session n
    // belongs to patient n % 101.
    const long patients = rows / 10 + 1;
    for (long p = 0; p < patients; ++p) {
        exec(c, "INSERT INTO patients (id, first_name, last_name) VALUES ('" + uuid('p', p) + "', 'First" +
                    std::to_string(p) + "', 'Last" + std::to_string(p) + "')");
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, session_label,"
                       " rng_seed, started_at, completed_at, status, calibration_json, environment_json,"
                       " summary_json, readiness_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                       -1, &s, nullptr);
    // test_type cycles through these four, by n % 4.
    static const char* const types[] = {"central_rt", "peripheral_rt", "visual_field", "choice_rt"};
    for (long n = 0; n < rows; ++n) {
        const std::string id = uuid('s', n), patient = uuid('p', n % patients), started = stamp(n);
        // Every ninth session, counting from n = 0, is aborted; it stores a null summary_json in
        // place of the summary.
        const bool aborted = n % 9 == 0;
        // Strings that die with this loop turn are bound SQLITE_TRANSIENT, so SQLite copies them.
        // The constant texts are bound SQLITE_STATIC, because they outlive the statement.
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, patient.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, snapshot, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, types[n % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, n % 2 ? "post" : "pre", -1, SQLITE_STATIC);
        // The multiplication wraps as unsigned, then the result is reinterpreted as a signed
        // 64-bit value. Seeds therefore differ from row to row and may be negative.
        sqlite3_bind_int64(s, 6, static_cast<sqlite3_int64>(static_cast<unsigned long>(n) * 6364136223846793005UL));
        sqlite3_bind_text(s, 7, started.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 8, started.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 9, aborted ? "aborted" : "completed", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 10, calibration, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 11, environment, -1, SQLITE_STATIC);
        aborted ? sqlite3_bind_null(s, 12) : sqlite3_bind_text(s, 12, summary, -1, SQLITE_STATIC);
        // Only every third session, where n % 3 == 0, gets a readiness_json; the rest store null.
        n % 3 ? sqlite3_bind_null(s, 13) : sqlite3_bind_text(s, 13, R"({"ready":true,"checks":3})", -1, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(c));
        // Reset lets the one prepared statement serve every row. All 13 parameters are bound again
        // on each turn, so no value carries over from the row before.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(c,
                       "INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms,"
                       " response_key, rt_ms, outcome, frame_drops, extra_json)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                       -1, &s, nullptr);
    // The trials table gets as many rows as sessions, all of them in the single session
    // f.session_id.
    for (long i = 0; i < rows; ++i) {
        // Every tenth trial is a catch trial. Its response key and reaction time are stored as
        // null, and its outcome is "correct" in place of "hit".
        const bool is_catch = i % 10 == 0;
        sqlite3_bind_text(s, 1, f.session_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, i);
        sqlite3_bind_int64(s, 3, is_catch ? 1 : 0);
        sqlite3_bind_text(s, 4, R"({"x":0.25,"y":-0.5,"size_deg":1.5,"contrast":0.8,"isi_ms":2250})", -1,
                          SQLITE_STATIC);
        sqlite3_bind_double(s, 5, 1523.4567 + static_cast<double>(i) * 2250.125);
        is_catch ? sqlite3_bind_null(s, 6) : sqlite3_bind_text(s, 6, " ", -1, SQLITE_STATIC);
        is_catch ? sqlite3_bind_null(s, 7) : sqlite3_bind_double(s, 7, 250.0 + static_cast<double>(i % 97) * 1.375);
        sqlite3_bind_text(s, 8, is_catch ? "correct" : "hit", -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 9, i % 3);
        sqlite3_bind_text(s, 10, R"({"eye":"left","quadrant":2})", -1, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(c));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec(c, "COMMIT");
    return f;
}

// Builds each row count's file on first use and keeps it for the rest of the program. The Walk,
// Table and InTurn benchmarks of one size therefore read the same file. The build happens outside
// any timing loop.
Fixture& fixture(long rows) {
    static std::map<long, Fixture> made;
    auto found = made.find(rows);
    if (found == made.end()) found = made.emplace(rows, make_fixture(rows)).first;
    return found->second;
}

// One call as the bridge hands it over; the answer is kept so that nothing is optimised away.
std::size_t call(const shell::DispatchContext& context, const char* name, nlohmann::json args) {
    // The responder's callbacks write into these locals by reference; size takes the length of the
    // answer's JSON text.
    std::size_t size = 0;
    bool failed = false;
    framework::Call c{name, framework::Payload(std::move(args)),
                      framework::Responder([&size](std::string text) { size = text.size(); },
                                           [&failed](nlohmann::json) { failed = true; })};
    // The call counts as failed, and throws, when dispatch_command returns false or when the
    // responder's error callback has run.
    if (!shell::dispatch_command(c, context) || failed) throw std::runtime_error(std::string(name) + " failed");
    return size;
}

// Every column of every row, each read by its own type: what any reader of the rows must do.
std::size_t walk(sqlite3_stmt* s) {
    // Each column is read through the accessor for its own type. A little of each value is folded
    // into the total, so the reads have an effect that cannot be optimised away.
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_INTEGER:
                    // Only the lowest bit of each integer is added. A 6 adds 0 and a 7 adds 1, so
                    // the total measures the reading, not the sizes of the values.
                    bytes += static_cast<std::size_t>(sqlite3_column_int64(s, i) & 1);
                    break;
                case SQLITE_FLOAT:
                    bytes += sqlite3_column_double(s, i) > 0 ? 1 : 0;
                    break;
                case SQLITE_TEXT:
                    bytes +=
                        sqlite3_column_text(s, i) != nullptr ? static_cast<std::size_t>(sqlite3_column_bytes(s, i)) : 0;
                    break;
                default:
                    break;
            }
        }
    }
    return bytes;
}

// Prepares, binds, walks and finalizes one statement. id may be null when the SQL has no
// parameter.
std::size_t walk(sqlite3* c, const char* sql, const std::string* id) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, sql, -1, &s, nullptr);
    // SQLITE_STATIC holds here because *id lives in the cached Fixture, and the statement is
    // finalized before this returns.
    if (id != nullptr) sqlite3_bind_text(s, 1, id->c_str(), -1, SQLITE_STATIC);
    const std::size_t bytes = walk(s);
    sqlite3_finalize(s);
    return bytes;
}

void BM_ListAllSessionsTable(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    BenchContext context(*f.db);
    std::size_t size = 0;
    for (auto _ : state) size = call(context, "list_all_sessions", nlohmann::json::object());
    // The answer's byte size from the last iteration is reported next to the time.
    state.counters["reply_bytes"] = static_cast<double>(size);
}

void BM_ListAllSessionsWalk(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    for (auto _ : state) {
        // The lock is taken inside the loop, so each walk pays for locking the database as a
        // dispatched call would.
        auto guard = f.db->lock();
        benchmark::DoNotOptimize(walk(guard.connection(), "SELECT * FROM sessions ORDER BY started_at DESC", nullptr));
    }
}

void BM_GetSessionWithTrialsTable(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    BenchContext context(*f.db);
    std::size_t size = 0;
    for (auto _ : state) size = call(context, "get_session_with_trials", {{"id", f.session_id}});
    state.counters["reply_bytes"] = static_cast<double>(size);
}

void BM_GetSessionWithTrialsWalk(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    for (auto _ : state) {
        auto guard = f.db->lock();
        sqlite3* c = guard.connection();
        std::size_t bytes = walk(c, "SELECT * FROM sessions WHERE id = ?1", &f.session_id);
        bytes += walk(c, "SELECT * FROM trials WHERE session_id = ?1 ORDER BY trial_index", &f.session_id);
        benchmark::DoNotOptimize(bytes);
    }
}

// The answer and its walk in turn, first one then the other, so that both meet the same load
// on a shared machine: their ratio is that of the sums.
template <class Answer, class Walk>
void in_turn(benchmark::State& state, Answer answer, Walk walk) {
    using Clock = std::chrono::steady_clock;
    // answers and walks add up the time each side takes across all iterations.
    Clock::duration answers{}, walks{};
    bool answer_first = false;
    for (auto _ : state) {
        // The order flips every iteration: the first runs the answer then the walk, and the second
        // runs the walk then the answer. Neither side always gets the warm cache left by the
        // other.
        answer_first = !answer_first;
        const auto start = Clock::now();
        answer_first ? answer() : walk();
        const auto middle = Clock::now();
        answer_first ? walk() : answer();
        const auto end = Clock::now();
        // The gap that belongs to each side depends on which one ran first. When the answer ran
        // first, the answer's time is middle − start; otherwise it is end − middle.
        answers += answer_first ? middle - start : end - middle;
        walks += answer_first ? end - middle : middle - start;
        // Under UseManualTime the time reported for an iteration is the pair's total: the answer
        // plus its walk.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // The counters are averages per iteration, in milliseconds; main reads them as table_ms and
    // walk_ms.
    const double calls = static_cast<double>(state.iterations());
    state.counters["table_ms"] = std::chrono::duration<double, std::milli>(answers).count() / calls;
    state.counters["walk_ms"] = std::chrono::duration<double, std::milli>(walks).count() / calls;
}

void BM_ListAllSessionsInTurn(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    BenchContext context(*f.db);
    in_turn(
        state, [&] { benchmark::DoNotOptimize(call(context, "list_all_sessions", nlohmann::json::object())); },
        [&] {
            auto guard = f.db->lock();
            benchmark::DoNotOptimize(
                walk(guard.connection(), "SELECT * FROM sessions ORDER BY started_at DESC", nullptr));
        });
}

void BM_GetSessionWithTrialsInTurn(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    BenchContext context(*f.db);
    in_turn(
        state,
        [&] {
            benchmark::DoNotOptimize(call(context, "get_session_with_trials", {{"id", f.session_id}}));
        },
        [&] {
            auto guard = f.db->lock();
            sqlite3* c = guard.connection();
            std::size_t bytes = walk(c, "SELECT * FROM sessions WHERE id = ?1", &f.session_id);
            bytes += walk(c, "SELECT * FROM trials WHERE session_id = ?1 ORDER BY trial_index", &f.session_id);
            benchmark::DoNotOptimize(bytes);
        });
}

// Keeps the in-turn benchmarks' counters as well.
class InTurnReporter : public RatioReporter {
public:
    // Keyed by the full benchmark name. Each value is the mean of table_ms and walk_ms from that
    // benchmark's in-turn run.
    std::map<std::string, std::pair<double, double>> in_turn_ms;  // table, walk
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Only the InTurn runs carry both counters, so only those land in in_turn_ms. Every
            // run still reaches RatioReporter below, which keeps its real time.
            const auto table = run.counters.find("table_ms"), walked = run.counters.find("walk_ms");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && table != run.counters.end() &&
                walked != run.counters.end()) {
                in_turn_ms[run.benchmark_name()] = {table->second.value, walked->second.value};
            }
        }
        RatioReporter::ReportRuns(runs);
    }
};

void sizes_in_turn(benchmark::internal::Benchmark* b) {
    // Manual time makes these runs' names end in "/manual_time" instead of "/real_time"; main's
    // lookup keys depend on that suffix.
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

// Under sizes, UseRealTime gives names such as "BM_ListAllSessionsTable/1000/real_time", which is
// the form main's key() builds.
BENCHMARK(BM_ListAllSessionsWalk)->Apply(sizes);
BENCHMARK(BM_ListAllSessionsTable)->Apply(sizes);
BENCHMARK(BM_GetSessionWithTrialsWalk)->Apply(sizes);
BENCHMARK(BM_GetSessionWithTrialsTable)->Apply(sizes);
BENCHMARK(BM_ListAllSessionsInTurn)->Apply(sizes_in_turn);
BENCHMARK(BM_GetSessionWithTrialsInTurn)->Apply(sizes_in_turn);

}  // namespace

int main(int argc, char** argv) {
    InTurnReporter reporter;
    if (!run_benchmarks(argc, argv, reporter)) return 1;

    // The first table compares the separate runs: the command table's real time over its walk's,
    // at each row count.
    std::printf("\n%-26s %8s %12s %12s %8s\n", "answer", "rows", "table ms", "walk ms", "ratio");
    for (const char* name : {"ListAllSessions", "GetSessionWithTrials"}) {
        for (const char* rows : {"1000", "10000", "100000"}) {
            const auto key = [&](const char* kind) {
                return std::string("BM_") + name + kind + "/" + rows + "/real_time";
            };
            const auto table = reporter.real_ms.find(key("Table"));
            const auto walked = reporter.real_ms.find(key("Walk"));
            // A pair is skipped when either side did not run, for example when it was filtered out
            // on the command line or failed.
            if (table == reporter.real_ms.end() || walked == reporter.real_ms.end()) continue;
            std::printf("%-26s %8s %12.3f %12.3f %7.2fx\n", name, rows, table->second, walked->second,
                        table->second / walked->second);
        }
    }
    std::printf("\nin turn (each call followed or preceded by its walk)\n");
    for (const char* name : {"ListAllSessions", "GetSessionWithTrials"}) {
        for (const char* rows : {"1000", "10000", "100000"}) {
            // The second table takes both times from a single in-turn run, so both sides met the
            // same machine load.
            const auto found = reporter.in_turn_ms.find(std::string("BM_") + name + "InTurn/" + rows + "/manual_time");
            if (found == reporter.in_turn_ms.end()) continue;
            const auto [table, walked] = found->second;
            std::printf("%-26s %8s %12.3f %12.3f %7.2fx\n", name, rows, table, walked, table / walked);
        }
    }
    // The error_code overload keeps a failure to delete the scratch folder from throwing at exit.
    std::error_code ec;
    std::filesystem::remove_all(bench_dir(), ec);
    return 0;
}
