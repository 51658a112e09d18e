/*
 * Starts the desktop application: it sets two web engine environment variables, then registers the
 * plug-ins, the setup hook, the command table and the save opener on a framework builder. It then
 * builds the framework context on a dedicated thread with an 8 MiB stack and hands that context to
 * the builder's run. The caller joins the thread before reading its results, so the Startup record
 * on the caller's stack outlives every write the thread makes. A failure to set a variable, create
 * the thread or build the context prints to standard error and exits with fatal_exit_status.
 */
#include "shell/startup/run.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>

#include "error/exit_status.hpp"
#include "framework/app.hpp"
#include "framework/plugins/plugins.hpp"
#include "shell/startup/context_glue.hpp"
#include "shell/startup/setup_app.hpp"

namespace tessellane::shell {
namespace {

// Size in bytes as pthread_attr_setstacksize takes it: 8 × 1024 × 1024, which is 8 MiB.
constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;

// The third argument 1 overwrites any existing value, so the variable is always "1" afterwards or
// the process has ended.
void set_engine_variable(const char* name) {
    if (setenv(name, "1", 1) != 0) {
        // errno is copied before the stream output below can change it.
        int error = errno;
        std::cerr << "failed to set environment variable " << name << " to \"1\": " << std::strerror(error)
                  << std::endl;
        std::exit(fatal_exit_status);
    }
}

// The build thread fills either context or failure, and the caller reads them only after
// pthread_join.
struct Startup {
    std::shared_ptr<StartupInput> input;
    std::optional<framework::Context> context;
    std::string failure;
};

void* build_context_thread(void* data) {
    auto* startup = static_cast<Startup*>(data);
    try {
        // input is moved out, so the Startup's pointer is empty once the build has started.
        startup->context = build_framework_context(std::move(startup->input));
    } catch (const std::exception& e) {
        startup->failure = e.what();
    } catch (...) {
        startup->failure = "unknown failure";
    }
    // The thread's return value is ignored by the join, and results travel through the Startup
    // record instead.
    return nullptr;
}

[[noreturn]] void thread_failure(int error) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << std::endl;
    std::exit(fatal_exit_status);
}

// The generated context is large and built with deep recursion: it gets a stack of its own.
framework::Context build_on_startup_thread(std::shared_ptr<StartupInput> input) {
    Startup startup{std::move(input), std::nullopt, {}};
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) thread_failure(error);
    if (int error = pthread_attr_setstacksize(&attributes, startup_stack_size); error != 0) thread_failure(error);
    pthread_t thread;
    // &startup points into this frame; it stays valid because the join below waits for the thread
    // to finish.
    int error = pthread_create(&thread, &attributes, build_context_thread, &startup);
    // Destroying the attributes does not affect a thread that was already created from them.
    pthread_attr_destroy(&attributes);
    if (error != 0) thread_failure(error);
    // The naming result is ignored, so a failed rename does not stop startup.
    pthread_setname_np(thread, "build-context");
    pthread_join(thread, nullptr);
    // An empty context means an exception was caught, and failure holds its what() text or
    // "unknown failure".
    if (!startup.context) {
        std::cerr << "thread 'build-context' failed: " << startup.failure << std::endl;
        std::cerr << "the generated application context failed during its creation" << std::endl;
        std::exit(fatal_exit_status);
    }
    return std::move(*startup.context);
}

}  // namespace

void run() {
    // Both variables are set before the builder or the context is created.
    set_engine_variable("WEBKIT_DISABLE_DMABUF_RENDERER");
    set_engine_variable("WEBKIT_DISABLE_COMPOSITING_MODE");

    namespace plugins = framework::plugins;
    framework::Builder builder;
    builder.plugin(plugins::single_instance(focus_main_window))
        .plugin(plugins::process())
        .plugin(plugins::updater())
        .plugin(plugins::log(framework::LogLevel::Info))
        .plugin(plugins::fs())
        .plugin(plugins::dialog())
        .plugin(plugins::opener());
    // setup_app runs as the setup hook and either registers the Db state or ends the process.
    builder.setup(setup_app).invoke_handler(command_table()).save_opener(file_saves());

    std::shared_ptr<StartupInput> input = build_startup_input();
    framework::Context context = build_on_startup_thread(std::move(input));
    builder.run(std::move(context));
}

}  // namespace tessellane::shell
