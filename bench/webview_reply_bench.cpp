// The way of a big answer from the command's text into the page's script engine, step by step:
// the bridge's reply envelope (one copy), the engine's string made from it (one decoding copy)
// and the page's JSON.parse of it, next to the writing of the text itself. The engine's transfer
// from the program into the web process is not here: it needs a web view (bench/webview_bench.py).

#include <benchmark/benchmark.h>

#include <jsc/jsc.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "db/record_text.hpp"
#include "framework/bridge_protocol.hpp"

#include "bench_support.hpp"

namespace {

using namespace tessellane;
using tessellane::bench::sizes;

// The sessions that list_all_sessions answers with, that many of them.
const std::vector<db::sessions::Session>& sessions(long rows) {
    static std::map<long, std::vector<db::sessions::Session>> made;
    auto found = made.find(rows);
    if (found != made.end()) return found->second;
    std::vector<db::sessions::Session> out(static_cast<std::size_t>(rows));
    for (long n = 0; n < rows; ++n) {
        auto& s = out[static_cast<std::size_t>(n)];
        s.id = "s" + std::to_string(n) + "-5b1e-4c2a-9d3f-0123456789ab";
        s.patient_id = "p" + std::to_string(n / 10) + "-5b1e-4c2a-9d3f-0123456789ab";
        s.protocol_snapshot_json = R"({"name":"Central RT, 60 trials","params":{"trials":60,"isi_ms":[1500,3000],)"
                                   R"("stimulus":{"shape":"disc","diameter_deg":1.5,"contrast":0.8}}})";
        s.test_type = "central_rt";
        s.session_label = n % 2 ? "post" : "pre";
        s.rng_seed = static_cast<std::int64_t>(static_cast<unsigned long>(n) * 6364136223846793005UL);
        s.started_at = "2026-03-14T10:15:30.123+00:00";
        s.completed_at = s.started_at;
        s.status = "completed";
        s.calibration_json = R"({"px_per_mm":3.7795,"viewing_distance_mm":570})";
        s.environment_json = R"({"screen":{"w":1920,"h":1080,"dpr":1},"room_lux":"dim"})";
        s.summary_json = R"({"n":60,"hits":52,"misses":2,"mean_rt_ms":312.4,"sd_rt_ms":48.77})";
    }
    return made.emplace(rows, std::move(out)).first->second;
}

// Their reply text, as the command table writes it.
const std::string& sessions_text(long rows) {
    static std::map<long, std::string> made;
    auto found = made.find(rows);
    if (found == made.end()) found = made.emplace(rows, db::json_text(sessions(rows))).first;
    return found->second;
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void BM_WriteText(benchmark::State& state) {
    const auto& records = sessions(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(db::json_text(records));
    set_bytes(state, sessions_text(state.range(0)).size());
}

void BM_ReplyEnvelope(benchmark::State& state) {
    const std::string& text = sessions_text(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(framework::bridge_reply_ok(text));
    set_bytes(state, text.size());
}

void BM_ReplyIntoEngine(benchmark::State& state) {
    const std::string reply = framework::bridge_reply_ok(sessions_text(state.range(0)));
    JSCContext* context = jsc_context_new();
    for (auto _ : state) {
        JSCValue* value = jsc_value_new_string(context, reply.c_str());
        benchmark::DoNotOptimize(value);
        g_object_unref(value);
    }
    g_object_unref(context);
    set_bytes(state, reply.size());
}

void BM_PageParsesReply(benchmark::State& state) {
    const std::string reply = framework::bridge_reply_ok(sessions_text(state.range(0)));
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_value_new_string(context, reply.c_str());
    jsc_context_set_value(context, "reply", value);
    g_object_unref(value);
    for (auto _ : state) {
        JSCValue* rows = jsc_context_evaluate(context, "JSON.parse(reply).value.length", -1);
        if (jsc_value_to_int32(rows) != state.range(0)) state.SkipWithError("the page did not read every row");
        g_object_unref(rows);
    }
    g_object_unref(context);
    set_bytes(state, reply.size());
}

BENCHMARK(BM_WriteText)->Apply(sizes);
BENCHMARK(BM_ReplyEnvelope)->Apply(sizes);
BENCHMARK(BM_ReplyIntoEngine)->Apply(sizes);
BENCHMARK(BM_PageParsesReply)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
