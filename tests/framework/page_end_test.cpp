/*
 * Tests the choice made when the page's web process ends: reload it, unless a previous end came
 * within page_end_repeat, in which case a message naming the reason and the retry button's label
 * is shown.
 */
#include <gtest/gtest.h>

#include "framework/page_end.hpp"

namespace tessellane::framework {
namespace {

TEST(PageEnd, OnlyAQuickSecondEndShowsTheMessage) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::time_point{} + 1h;
    // The boundaries show the window is strict: an end exactly page_end_repeat after the previous
    // one reloads, while one second less shows the message.
    struct Case {
        std::optional<std::chrono::steady_clock::time_point> previous;
        PageEndAnswer answer;
    } cases[] = {
        {std::nullopt, PageEndAnswer::Reload},
        {now - 2s, PageEndAnswer::ShowMessage},
        {now - page_end_repeat + 1s, PageEndAnswer::ShowMessage},
        {now - page_end_repeat, PageEndAnswer::Reload},
        {now - 10min, PageEndAnswer::Reload},
    };
    for (const Case& c : cases) {
        // On failure prints the seconds since the previous end, or -1 when there was none.
        EXPECT_EQ(answer_page_end(c.previous, now), c.answer)
            << (c.previous ? std::chrono::duration_cast<std::chrono::seconds>(now - *c.previous).count() : -1);
    }
}

TEST(PageEnd, TheMessageSaysWhyAndHowToGoOn) {
    const std::string message = page_end_message(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
    EXPECT_NE(message.find("(it ran out of memory)"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("\"") + page_end_retry_label + "\""), std::string::npos) << message;
    EXPECT_EQ(page_end_reason(WEBKIT_WEB_PROCESS_CRASHED), "it crashed or was killed");
}

}  // namespace
}  // namespace tessellane::framework
