/*
 * Defers a callback to the calling thread's default main context, where it runs once when the loop
 * is idle.
 */
#include "framework/updater/run_later.hpp"

#include <memory>

#include <glib.h>

#include "framework/gobject.hpp"

namespace tessellane::updater {

void run_later(std::function<void()> fn) {
    framework::Owned<GSource, g_source_unref> source(g_idle_source_new());
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            // Takes back the heap copy of fn and frees it after the run; G_SOURCE_REMOVE stops a
            // second run.
            std::unique_ptr<std::function<void()>> pending(static_cast<std::function<void()>*>(data));
            (*pending)();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), nullptr);
    framework::Owned<GMainContext, g_main_context_unref> context(g_main_context_ref_thread_default());
    g_source_attach(source.get(), context.get());
}

}  // namespace tessellane::updater
