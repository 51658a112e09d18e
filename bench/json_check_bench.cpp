// check_json against nlohmann::json::accept on one ~1 MB document; prints ours / nlohmann.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "text/json_check.hpp"

#include "bench_support.hpp"

namespace {

// Deterministic so that every run measures the same text.
class Generator {
public:
    // Appends whole top-level sessions until the text reaches target_size, so the result
    // overshoots by part of the last session. The closing count is counter_, which counts nested
    // sessions as well as top-level ones.
    std::string document(std::size_t target_size) {
        std::string out = "{\"sessions\":[";
        bool first = true;
        while (out.size() < target_size) {
            if (!first) out += ",\n  ";
            first = false;
            session(out, 0);
        }
        out += "],\"count\":";
        out += std::to_string(counter_);
        out += "}\n";
        return out;
    }

private:
    // A 32-bit linear congruential step that wraps through unsigned overflow; the result keeps
    // only the high 24 bits of the state.
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

    void number(std::string& out) {
        static const char* const forms[] = {
            "0",       "-0",       "17",   "-4096",   "1234567890123", "-9223372036854775808", "0.5",  "-273.15",
            "3.14159", "6.02E+23", "1e-7", "-2.5e10", "1E3",           "0.000123e-4",          "12.0", "987654321.125",
        };
        // Draws 0..19: 0..15 pick a fixed form and 16..19 build a decimal, e.g. draws 123 and 5
        // give -49877.5.
        const std::uint32_t pick = next() % 20;
        if (pick < 16) {
            out += forms[pick];
        } else {
            out += std::to_string(static_cast<int>(next() % 100000) - 50000);
            out += '.';
            out += std::to_string(next() % 1000);
        }
    }

    void text(std::string& out) {
        static const char* const pieces[] = {
            "reaction time ",
            "h\xC3\xA9mifield ",
            "\xE8\xA6\x96\xE9\x87\x8E ",
            "\xF0\x9F\x91\x81 ",
            "line\\nbreak ",
            "tab\\there ",
            "\\\"quoted\\\" ",
            "back\\\\slash ",
            "\\u00e9t\\u00e9 ",
            "\\ud83d\\ude00 ",
            "path\\/to ",
            "Gr\xC3\xBC\xC3\x9F"
            "e ",
            "peripheral stimulus at 30 degrees ",
        };
        out += '"';
        const std::uint32_t words = 1 + next() % 8;
        // Between 1 and 8 pieces, each drawn from all 13 entries, so one string mixes raw
        // multi-byte bytes with backslash escapes.
        for (std::uint32_t i = 0; i < words; ++i) out += pieces[next() % 13];
        out += '"';
    }

    void value(std::string& out, int depth) {
        // Objects and arrays are chosen only below depth 6, which bounds nesting. At depth 6,
        // draws 0 and 1 fall through to a number, raising numbers from 3 in 10 to 5 in 10.
        const std::uint32_t pick = next() % 10;
        if (depth < 6 && pick == 0) {
            session(out, depth + 1);
        } else if (depth < 6 && pick == 1) {
            out += '[';
            const std::uint32_t items = next() % 6;
            for (std::uint32_t i = 0; i < items; ++i) {
                if (i != 0) out += ", ";
                value(out, depth + 1);
            }
            out += ']';
        } else if (pick < 5) {
            number(out);
        } else if (pick < 8) {
            text(out);
        } else if (pick == 8) {
            out += (next() & 1) != 0 ? "true" : "false";
        } else {
            out += "null";
        }
    }

    void session(std::string& out, int depth) {
        static const char* const keys[] = {
            "id", "patient_id", "status", "started_at", "summary_json", "trials", "rt_ms", "notes", "eye",
        };
        ++counter_;
        out += '{';
        // Between 2 and 8 members, with keys drawn independently, so one object can repeat a key.
        const std::uint32_t members = 2 + next() % 7;
        for (std::uint32_t i = 0; i < members; ++i) {
            if (i != 0) out += ", ";
            out += '"';
            out += keys[next() % 9];
            out += "\": ";
            value(out, depth);
        }
        out += '}';
    }

    // A fixed seed makes every run generate the same document.
    std::uint32_t state_ = 12345;
    std::uint64_t counter_ = 0;
};

const std::string& document() {
    // Built once on first use and shared by both benchmarks; the target is 1 << 20 = 1,048,576
    // bytes.
    static const std::string text = Generator().document(1 << 20);
    return text;
}

void BM_check_json(benchmark::State& state) {
    const std::string& text = document();
    // Checked once before timing, so that a refusal reports an error instead of timing the failing
    // path.
    if (!tessellane::check_json(text)) {
        state.SkipWithError("check_json refused the document");
        return;
    }
    for (auto _ : state) {
        auto result = tessellane::check_json(text);
        benchmark::DoNotOptimize(result);
    }
    // Counts the whole document per iteration, which makes the two benchmarks comparable in bytes
    // per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_check_json)->Unit(benchmark::kMillisecond);

void BM_nlohmann_accept(benchmark::State& state) {
    const std::string& text = document();
    if (!nlohmann::json::accept(text)) {
        state.SkipWithError("nlohmann refused the document");
        return;
    }
    for (auto _ : state) {
        bool accepted = nlohmann::json::accept(text);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_nlohmann_accept)->Unit(benchmark::kMillisecond);

// Uses the per-iteration real times the reporter recorded; if either benchmark did not run or
// failed, nothing is printed. A ratio below 1 means check_json was faster, e.g. 2 ms against 4 ms
// prints 0.500.
void print_ratio(const std::map<std::string, double>& real_ms) {
    const auto ours = real_ms.find("BM_check_json");
    const auto theirs = real_ms.find("BM_nlohmann_accept");
    if (ours == real_ms.end() || theirs == real_ms.end()) return;
    std::printf("document: %zu bytes\nratio check_json / nlohmann::json::accept: %.3f\n", document().size(),
                ours->second / theirs->second);
}

}  // namespace

// A failed run exits with 1 before the ratio is printed.
int main(int argc, char** argv) {
    tessellane::bench::RatioReporter reporter;
    if (!tessellane::bench::run_benchmarks(argc, argv, reporter)) return 1;
    print_ratio(reporter.real_ms);
    return 0;
}
