// A whole-study export's arguments, {"path":...,"contents":[b0,b1,...]}, for a file of 64 MB and
// of 128 MB, taken from the posted text to the file's bytes: parsed by json::parse into values
// (16 bytes an element) as before, and by the posted calls' parser that holds the bytes as binary.
// Besides the time, each reports the peak resident memory above the text itself (peak_MB): the
// text is held while it is parsed, as the program holds it, and the peak is reset before each run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/bridge_protocol.hpp"
#include "shell/args.hpp"

#include "bench_support.hpp"

namespace {

using namespace tessellane;

class BenchApp : public commands::AppHandle {
public:
    Result<std::filesystem::path> app_config_dir() const override { return bench::bench_dir() / "config"; }
    Result<std::filesystem::path> app_data_dir() const override { return bench::bench_dir() / "data"; }
};

class BenchContext : public shell::DispatchContext {
public:
    db::Db* db() const override { return nullptr; }
    const commands::AppHandle& app() const override { return app_; }

private:
    BenchApp app_;
};

constexpr long megabyte = 1024 * 1024;

// The text the page's worker posts for a file of that many megabytes of random bytes.
const std::string& posted_text(long megabytes) {
    static std::map<long, std::string> made;
    auto found = made.find(megabytes);
    if (found != made.end()) return found->second;
    std::mt19937 random(7);
    std::string text = R"({"path":"/tmp/study.zip","contents":[)";
    text.reserve(static_cast<std::size_t>(megabytes * megabyte) * 4);
    for (long i = 0; i < megabytes * megabyte; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(random() % 256);
    }
    text += "]}";
    return made.emplace(megabytes, std::move(text)).first->second;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    throw std::runtime_error("no " + std::string(name) + " in /proc/self/status");
}

// Sets the peak resident size back to the present one.
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// As the command table takes them: the arguments moved into the call, the bytes copied out.
std::vector<std::uint8_t> decode_contents(nlohmann::json args) {
    const BenchContext context;
    const framework::Payload payload(std::move(args));
    auto bytes = shell::Arguments("save_binary_file", payload, context).bytes("contents");
    if (!bytes) throw std::runtime_error(bytes.error().display());
    return std::move(*bytes);
}

template <class Parse>
void measure(benchmark::State& state, Parse parse) {
    const std::string& text = posted_text(state.range(0));
    double peak_mb = 0;
    for (auto _ : state) {
        reset_peak();
        const long before = status_kb("VmRSS");
        std::size_t size = 0;
        size = decode_contents(parse(text)).size();
        peak_mb = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
        if (size != static_cast<std::size_t>(state.range(0) * megabyte)) state.SkipWithError("wrong byte count");
    }
    state.counters["peak_MB"] = peak_mb;
    state.counters["text_MB"] = static_cast<double>(text.size()) / megabyte;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * megabyte);
}

void BM_parse_as_values(benchmark::State& state) {
    measure(state, [](const std::string& text) { return nlohmann::json::parse(text, nullptr, false); });
}

void BM_parse_as_posted(benchmark::State& state) {
    measure(state, [](const std::string& text) {
        auto request = framework::parse_call_request("ipc://localhost/call/save_binary_file", text);
        if (!request) throw std::runtime_error(request.error().display());
        return std::move(request->args);
    });
}

void file_sizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
BENCHMARK(BM_parse_as_values)->Apply(file_sizes);
BENCHMARK(BM_parse_as_posted)->Apply(file_sizes);

void print_ratios(const std::map<std::string, double>& real_ms) {
    for (const char* size : {"64", "128"}) {
        const std::string suffix = std::string("/") + size + "/iterations:3/real_time";
        const auto values = real_ms.find("BM_parse_as_values" + suffix);
        const auto posted = real_ms.find("BM_parse_as_posted" + suffix);
        if (values == real_ms.end() || posted == real_ms.end()) continue;
        std::printf("%s MB: posted / values time %.3f\n", size, posted->second / values->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tessellane::bench::RatioReporter reporter;
    if (!tessellane::bench::run_benchmarks(argc, argv, reporter)) return 1;
    print_ratios(reporter.real_ms);
    return 0;
}
