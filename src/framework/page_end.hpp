#pragma once

// What the window does when the engine's process behind its page ends: load the page again, so
// that it offers what it had journalled; after a second end soon after, say so and wait.

#include <chrono>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace tessellane::framework {

// Two ends closer than this are taken for a page that cannot run; loading it again would only
// repeat the end.
inline constexpr std::chrono::seconds page_end_repeat{30};

enum class PageEndAnswer { Reload, ShowMessage };

PageEndAnswer answer_page_end(std::optional<std::chrono::steady_clock::time_point> previous_end,
                              std::chrono::steady_clock::time_point now);

// "it crashed or was killed", "it ran out of memory", ...
std::string page_end_reason(WebKitWebProcessTerminationReason reason);

// The window's message after repeated ends, shown in place of the page.
std::string page_end_message(WebKitWebProcessTerminationReason reason);
inline constexpr const char* page_end_retry_label = "Try again";

}  // namespace tessellane::framework
