/*
 * Runs the GTK application around a single AppHandle. Builder::run moves the builder's plug-ins
 * and hooks into AppHandle::Impl, starts GTK, initialises the built-in modules and then the
 * plug-ins, and prepares the web context. It then queues window creation and the setup hook on the
 * main loop and runs gtk_main. Work from other threads reaches the main thread through
 * run_on_main. Every orderly end, whether through exit(), restart(), a failure, an end signal or
 * the loop returning, passes through release() so that plug-ins shut down and state is dropped
 * before the process goes.
 */
#include "framework/app.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "framework/app_internal.hpp"
#include "framework/desktop_appearance.hpp"
#include "files/path_resolver.hpp"

namespace tessellane::framework {
namespace {

// /proc/self/cmdline ends each argument with a NUL: "app\0--automation\0" (17 bytes) splits at 3
// and 16 into {"app", "--automation"}. An unreadable file gives an empty list.
std::vector<std::string> read_process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        // A last argument with no trailing NUL is still taken.
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// The sink runs while sink_mutex is held, so records are delivered one at a time; a sink must not
// call log or set_log_sink itself.
std::mutex sink_mutex;
LogSink sink;

// Before every orderly end: the plug-ins stop, then the shared state goes, so that the data
// file's connection is closed and the database folds its journal back into the file itself.
void release(AppHandle& app) {
    // Only the added plug-ins get shutdown, in the order they were added; the built-in modules are
    // not called.
    for (auto& plugin : app.impl().plugins) plugin->shutdown(app);
    // An unfinished save leaves no temporary file behind.
    app.impl().saves.clear();
    app.impl().state.clear();
    // The signal path ends with raise and _Exit, which skip stdio flushing, so buffered output is
    // written here.
    std::fflush(nullptr);
}

[[noreturn]] void end_process(AppHandle& app, int code) {
    release(app);
    // std::exit runs static destructors and atexit handlers, but the AppHandle made with new in
    // run is never deleted.
    std::exit(code);
}

// Says why on standard error and ends as an orderly end does, with the failure's status.
[[noreturn]] void fail_run(AppHandle& app, std::string_view prefix, std::string_view error) {
    std::cerr << prefix << error << std::endl;
    end_process(app, fatal_exit_status);
}

struct EndSignal {
    AppHandle* app;
    int number;
};

// A request to end (a terminal's Ctrl+C, a log-out, a service manager): end as a closed window
// does, then die of the signal all the same, so that whoever sent it sees it obeyed.
gboolean on_end_signal(gpointer data) {
    auto* end = static_cast<EndSignal*>(data);
    // g_unix_signal_add delivers the signal through the main loop, not inside a signal handler, so
    // release may do ordinary work here.
    release(*end->app);
    ::signal(end->number, SIG_DFL);
    ::raise(end->number);
    // Reached only if the default action did not end the process; 128 plus the number follows the
    // shell's convention, so SIGTERM (15) gives 143.
    std::_Exit(128 + end->number);
}

void run_task(gpointer data) {
    // Takes back ownership of the heap copy made in run_on_main, so it is freed after it runs.
    std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
    (*task)();
}

// The engine's own files (its HSTS list, salts, storage and caches) go to the program's folders:
// by default it would make folders named after the program file beside them.
WebKitWebContext* new_web_context(const AppHandle& app) {
    // When no data folder can be resolved, the data directory is passed as null and the engine
    // makes its own choice.
    auto data = app.app_data_dir();
    const std::string data_folder = data ? (*data / "webview").string() : std::string();
    // The cache goes under the user cache folder in a subfolder named after config().identifier.
    const std::string cache_folder = (std::filesystem::path(g_get_user_cache_dir()) / app.config().identifier).string();
    GObjectPtr<WebKitWebsiteDataManager> manager(
        webkit_website_data_manager_new("base-data-directory", data ? data_folder.c_str() : nullptr,
                                        "base-cache-directory", cache_folder.c_str(), nullptr));
    return webkit_web_context_new_with_website_data_manager(manager.get());
}

}  // namespace

// ---- log records ----

void set_log_sink(LogSink next) {
    std::lock_guard lock(sink_mutex);
    sink = std::move(next);
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    std::lock_guard lock(sink_mutex);
    // With no sink set, records are dropped.
    if (sink) sink(level, target, message);
}

// ---- window references ----

void WindowRef::unminimize() const {
    // The label and handle pointer are copied into the task because it runs later on the main
    // thread; the window is looked up again there, so a window closed in between is skipped.
    std::string label = label_;
    AppHandle* app = app_;
    app_->run_on_main([app, label] {
        if (WindowState* w = app->impl().window(label)) gtk_window_deiconify(w->window);
    });
}

void WindowRef::set_focus() const {
    std::string label = label_;
    AppHandle* app = app_;
    app_->run_on_main([app, label] {
        if (WindowState* w = app->impl().window(label)) gtk_window_present(w->window);
    });
}

// ---- the handle ----

Plugin* AppHandle::Impl::module(std::string_view name) const {
    // Built-in modules are searched first, so a built-in hides a plug-in with the same name.
    for (const auto& list : {&builtins, &plugins}) {
        for (const auto& plugin : *list) {
            if (plugin->name() == name) return plugin.get();
        }
    }
    return nullptr;
}

AppHandle::AppHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AppHandle::~AppHandle() = default;

const Context& AppHandle::context() const { return impl_->context; }
const AppConfig& AppHandle::config() const { return impl_->context.config; }
const std::vector<std::string>& AppHandle::arguments() const { return impl_->arguments; }
bool AppHandle::automation() const { return impl_->automation; }
StateRegistry& AppHandle::state() { return impl_->state; }

// The resolver is shared with the commands and their tests, so both agree on every folder.
Result<std::filesystem::path> AppHandle::app_data_dir() const { return files::app_data_dir(); }
// Each call resolves the environment again, so a change to $HOME between calls changes the answer.
Result<std::filesystem::path> AppHandle::app_config_dir() const { return files::app_config_dir(); }
Result<std::filesystem::path> AppHandle::app_log_dir() const { return files::app_log_dir(); }

std::optional<WindowRef> AppHandle::get_window(std::string_view label) const {
    // Only checks that the label is known; WindowRef's tasks look the window up again when they
    // run.
    std::lock_guard lock(impl_->labels_mutex);
    if (!impl_->labels.contains(label)) return std::nullopt;
    // WindowRef keeps a mutable handle because its methods queue tasks through run_on_main.
    return WindowRef(const_cast<AppHandle*>(this), std::string(label));
}

// A null context means the global default context; a call from another thread is queued there at
// default priority.
void AppHandle::run_on_main(std::function<void()> task) {
    // Runs at once when called on the main thread that owns the loop's context.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            run_task(data);
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), nullptr);
}

void AppHandle::exit(int code) {
    // On the main thread: with the loop running, gtk_main_quit makes run() return from gtk_main
    // and end with exit_code; before the loop starts, for instance during plug-in initialisation,
    // the process ends at once.
    run_on_main([this, code] {
        impl_->exit_code = code;
        if (impl_->loop_running) {
            gtk_main_quit();
        } else {
            end_process(*this, code);
        }
    });
}

void AppHandle::restart() {
    // release runs before execv, so plug-ins stop and state is closed before the program image is
    // replaced.
    release(*this);
    std::vector<char*> argv;
    // The pointers point into impl_->arguments, which stay alive until execv; argv[0] is the
    // original one, while the binary is the one at /proc/self/exe.
    for (std::string& arg : impl_->arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    // execv returns only when it fails.
    fail_run(*this, "unable to restart: ", std::strerror(errno));
}

void AppHandle::emit(std::string event, nlohmann::json payload) {
    run_on_main([this, event = std::move(event), payload = std::move(payload)] {
        // Every open window receives the event, and this always happens on the main thread.
        for (auto& [label, window] : impl_->windows) dispatch_event(window->view, event, payload);
    });
}

// ---- builder and run ----

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

Builder& Builder::save_opener(SaveOpener opener) {
    save_opener_ = std::move(opener);
    return *this;
}

void Builder::run(Context context) {
    auto impl = std::make_unique<AppHandle::Impl>();
    impl->context = std::move(context);
    impl->arguments = read_process_arguments();
    // Index 0 is the program name, so only real arguments can turn on automation.
    for (std::size_t i = 1; i < impl->arguments.size(); ++i) {
        if (impl->arguments[i] == "--automation") impl->automation = true;
    }
    impl->plugins = std::move(plugins_);
    impl->setup = std::move(setup_);
    impl->handler = std::move(handler_);
    impl->save_opener = std::move(save_opener_);
    // The handle lives until the process ends: plug-in threads may still hold it at exit.
    auto* app = new AppHandle(std::move(impl));
    AppHandle::Impl& state = app->impl();

    if (!gtk_init_check(nullptr, nullptr)) {
        fail_run(*app, run_failure_message, "failed to initialise GTK (no display available?)");
    }

    state.builtins = make_builtin_modules();
    // Built-in modules start before plug-ins, so plug-ins can rely on them; any failure ends the
    // run.
    for (auto& module : state.builtins) {
        auto started = module->initialize(*app);
        if (!started) fail_run(*app, run_failure_message, started.error().display());
    }
    for (auto& plugin : state.plugins) {
        auto started = plugin->initialize(*app);
        if (!started) fail_run(*app, run_failure_message, started.error().display());
        // A plug-in may ask to end at once with its own exit code, before any window is made.
        if (started->stop) end_process(*app, started->exit_code);
    }

    follow_desktop_appearance();
    // The web context and its schemes must exist before the idle callback creates windows that use
    // them.
    state.web_context = new_web_context(*app);
    register_asset_scheme(*app, state.web_context);
    register_reply_scheme(*app, state.web_context);
    if (state.automation) enable_automation(*app, state.web_context);

    // A high-priority idle runs once gtk_main starts, ahead of default-priority work. Calls that
    // arrived before setup finished wait in held_calls and are replayed after setup_done is set;
    // the list is moved out first so replayed calls cannot add to it while it is looped over.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* app = static_cast<AppHandle*>(data);
            for (const WindowSettings& settings : app->config().windows) {
                if (!settings.create) continue;
                auto created = create_window(*app, settings);
                // Failing to create any window marked create ends the run.
                if (!created) fail_run(*app, "Failed to setup app: ", created.error().display());
            }
            AppHandle::Impl& impl = app->impl();
            if (impl.setup) impl.setup(*app);
            impl.setup_done = true;
            auto held = std::move(impl.held_calls);
            for (auto& route : held) route();
            return G_SOURCE_REMOVE;
        },
        app, nullptr);

    // Each EndSignal lives as long as the process, like the handle it points to.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, on_end_signal, new EndSignal{app, number});

    // loop_running tells exit() whether to quit the loop or to end the process directly.
    state.loop_running = true;
    gtk_main();
    state.loop_running = false;
    end_process(*app, state.exit_code);
}

// ---- the fatal dialog ----

void show_error_dialog(const std::string& title, const std::string& message) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    // The message labels are made selectable so the user can copy the error text; Owned frees the
    // child list.
    Owned<GList, g_list_free> children(gtk_container_get_children(GTK_CONTAINER(area)));
    for (GList* child = children.get(); child != nullptr; child = child->next) {
        if (GTK_IS_LABEL(child->data)) gtk_label_set_selectable(GTK_LABEL(child->data), TRUE);
    }
    // gtk_dialog_run blocks in a nested loop until OK is pressed or the dialog is closed.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace tessellane::framework
