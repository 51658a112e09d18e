/*
 * Chooses how to answer the end of the page's web process and words what is shown when the page is
 * not simply reloaded. answer_page_end reloads unless the previous end lies within page_end_repeat
 * of this one.
 */
#include "framework/page_end.hpp"

namespace tessellane::framework {

PageEndAnswer answer_page_end(std::optional<std::chrono::steady_clock::time_point> previous_end,
                              std::chrono::steady_clock::time_point now) {
    // A first end, or one at least page_end_repeat after the last, reloads; two ends closer
    // together show the message.
    if (previous_end && now - *previous_end < page_end_repeat) return PageEndAnswer::ShowMessage;
    return PageEndAnswer::Reload;
}

std::string page_end_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "it crashed or was killed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "it ran out of memory";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "it was ended by the program";
    }
    // Reached for a reason value that none of the cases names.
    return "for an unknown reason";
}

std::string page_end_message(WebKitWebProcessTerminationReason reason) {
    return "The window's page stopped twice in a short time (" + page_end_reason(reason) +
           ").\n\nWhat was stored stays in the data file. Press \"" + page_end_retry_label +
           "\" to load the page again; a test that was interrupted is offered there.";
}

}  // namespace tessellane::framework
