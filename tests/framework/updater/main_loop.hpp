#pragma once

#include <glib.h>

namespace tessellane::updater::testing {

// Turns the default main context until done is set, or fails the test after a while.
inline bool run_until(const bool& done, unsigned seconds = 120) {
    bool timed_out = false;
    guint timer = g_timeout_add_seconds(
        seconds,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!done && !timed_out) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timed_out) {
        g_source_remove(timer);
    }
    return done;
}

}  // namespace tessellane::updater::testing
