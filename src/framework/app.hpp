#pragma once

// The application: builder, handle and run loop. The header is free of toolkit types.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"
#include "error/exit_status.hpp"
#include "framework/call.hpp"
#include "framework/context.hpp"
#include "framework/pending_saves.hpp"
#include "framework/plugin.hpp"
#include "framework/state_registry.hpp"

namespace tessellane::framework {

class AppHandle;

using SetupHook = std::function<void(AppHandle&)>;
// True when it knew the command (the call is then answered), false otherwise.
using CommandHandler = std::function<bool(AppHandle&, Call&)>;
// Makes the file behind a save the page streams, or refuses its path.
using SaveOpener = std::function<SaveTargetResult(AppHandle&, const std::string& path)>;

// A window looked up by label; its requests may be made from any thread.
class WindowRef {
public:
    const std::string& label() const { return label_; }
    // Posted to the event loop; a window gone by then is left alone.
    void unminimize() const;
    void set_focus() const;

private:
    friend class AppHandle;
    WindowRef(AppHandle* app, std::string label) : app_(app), label_(std::move(label)) {}
    AppHandle* app_;
    std::string label_;
};

class AppHandle {
public:
    struct Impl;
    explicit AppHandle(std::unique_ptr<Impl> impl);
    ~AppHandle();
    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;

    const Context& context() const;
    const AppConfig& config() const;
    // The process's arguments, program path first.
    const std::vector<std::string>& arguments() const;
    bool automation() const;

    // XDG data and config homes joined with the identifier; fail without a home folder.
    Result<std::filesystem::path> app_data_dir() const;
    Result<std::filesystem::path> app_config_dir() const;
    Result<std::filesystem::path> app_log_dir() const;

    StateRegistry& state();

    // Any thread.
    std::optional<WindowRef> get_window(std::string_view label) const;
    void run_on_main(std::function<void()> task);
    // Ends the event loop with this status (any thread).
    void exit(int code);
    // Re-executes the program with its arguments after the plug-ins have shut down (main thread).
    [[noreturn]] void restart();
    // Delivers an event to every page's listeners (any thread).
    void emit(std::string event, nlohmann::json payload);

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& save_opener(SaveOpener opener);
    // Builds the application and runs its event loop; ends the process with the loop's status.
    [[noreturn]] void run(Context context);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    CommandHandler handler_;
    SaveOpener save_opener_;
};

// The message the framework prints when it cannot be built or run, followed by the error.
inline constexpr std::string_view run_failure_message = "error while running the application: ";

// Shows a modal error dialog without a parent and blocks until it is dismissed.
void show_error_dialog(const std::string& title, const std::string& message);

// The framework's own log records; the log plug-in delivers them.
enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;
void set_log_sink(LogSink sink);
void log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace tessellane::framework
