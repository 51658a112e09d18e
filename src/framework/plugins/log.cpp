/*
 * Provides the "log" plug-in, which writes records both from the page and from the program's own
 * log calls. Records go to standard output and, when the log file can be opened in the app's log
 * folder, also to that file. initialize opens the file and installs a sink that sends every
 * program log call through record, and the destructor removes that sink. handle checks a page's
 * level and message and records them under a "webview" target. record drops levels above the
 * configured maximum and serialises writes with a mutex.
 */
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "framework/args.hpp"
#include "framework/log_file.hpp"
#include "framework/log_output.hpp"
#include "framework/plugins/plugins.hpp"

namespace tessellane::framework::plugins {
namespace {

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Trace:
            return "TRACE";
    }
    // An enum value outside the listed enumerators is named INFO.
    return "INFO";
}

// The page numbers its levels from Trace (1) to Error (5).
std::optional<LogLevel> page_level(const nlohmann::json& value) {
    // Either 1 to 5 or a lowercase name is accepted; 0, 6, 2.5 or "WARN" give nullopt, and the
    // call is then rejected.
    if (value.is_number_integer()) {
        switch (value.get<int>()) {
            case 1:
                return LogLevel::Trace;
            case 2:
                return LogLevel::Debug;
            case 3:
                return LogLevel::Info;
            case 4:
                return LogLevel::Warn;
            case 5:
                return LogLevel::Error;
            default:
                return std::nullopt;
        }
    }
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "trace") return LogLevel::Trace;
        if (name == "debug") return LogLevel::Debug;
        if (name == "info") return LogLevel::Info;
        if (name == "warn") return LogLevel::Warn;
        if (name == "error") return LogLevel::Error;
    }
    return std::nullopt;
}

class Log final : public Plugin {
public:
    explicit Log(LogLevel max_level) : max_level_(max_level) {}
    // Removing the sink stops later log calls from reaching this object through the `this` the
    // sink captured.
    ~Log() override { set_log_sink(nullptr); }

    std::string name() const override { return "log"; }

    Result<PluginStart> initialize(AppHandle& app) override {
        // A log nobody can keep must not keep the clinician from working: standard output then.
        auto folder = app.app_log_dir();
        // A log folder that cannot be determined and a file that will not open both end in the
        // warning branch below.
        auto file = folder
                        ? LogFile::open(*folder / (app.config().product_name + ".log"))
                        : fail(Error::io_condition("the log folder cannot be determined: " + folder.error().display()));
        if (file) {
            file_.emplace(std::move(*file));
        } else {
            (void)record(
                LogLevel::Warn, "log",
                "the log file cannot be used, so the log goes to standard output only: " + file.error().detail());
        }
        // The sink is installed even without a file, so program records still reach standard
        // output. It ignores record's status because a log call has no caller to report to.
        set_log_sink([this](LogLevel level, std::string_view target, std::string_view message) {
            (void)record(level, target, message);
        });
        return PluginStart{};
    }

    bool handle(AppHandle&, const std::string& command, Call& call, const CallOrigin&) override {
        if (command != "log") return false;
        const nlohmann::json* level_value = arg(call, "level");
        // When the level is missing or invalid, the level is reported first; a missing message is
        // reported only when the level is valid.
        std::optional<LogLevel> level = level_value != nullptr ? page_level(*level_value) : std::nullopt;
        auto message = string_arg(call, "message");
        if (!level || !message) {
            call.responder.reject(
                missing_arg_text(call, !level ? "level" : "message", !level ? "a log level from 1 to 5" : "a string"));
            return true;
        }
        std::string target = "webview";
        // Example: location "app.js:12" gives the target "webview:app.js:12".
        if (auto location = string_arg(call, "location")) target += ":" + *location;
        // Only a failure to write the log file rejects the call; standard output never does.
        if (auto written = record(*level, target, *message); !written) {
            call.responder.reject("the log record could not be written: " + written.error().detail());
            return true;
        }
        resolve_json(call, nullptr);
        return true;
    }

private:
    // Standard output may be a closed or full pipe, which is no failure; the file's failures are.
    Status record(LogLevel level, std::string_view target, std::string_view message) {
        // A record whose level compares above max_level_ is dropped and counts as success.
        if (static_cast<int>(level) > static_cast<int>(max_level_)) return {};
        const auto now = std::chrono::system_clock::now();
        std::string line = format_log_line(now, log_target_text(target, log_target_limit), level_name(level),
                                           log_text(message, log_message_limit)) +
                           "\n";
        // The lock is taken after formatting, so only the writes are serialised and lines from
        // different threads do not interleave.
        std::lock_guard lock(mutex_);
        // The result of writing to standard output is not checked, as the comment on record
        // explains.
        stdout_.write(line, now);
        if (file_) return file_->write(line);
        return {};
    }

    LogLevel max_level_;
    std::mutex mutex_;
    LogOutput stdout_{STDOUT_FILENO};
    // Empty when the file could not be opened; records then go to standard output only.
    std::optional<LogFile> file_;
};

}  // namespace

std::unique_ptr<Plugin> log(LogLevel max_level) { return std::make_unique<Log>(max_level); }

}  // namespace tessellane::framework::plugins
