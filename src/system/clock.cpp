#include "system/clock.hpp"

namespace tessellane {

namespace {

Clock& clock_slot() {
    static Clock clock = [] { return std::chrono::system_clock::now(); };
    return clock;
}

}  // namespace

const Clock& session_clock() { return clock_slot(); }

// An empty clock puts the system clock back.
void set_session_clock(Clock clock) {
    if (!clock) {
        clock = [] { return std::chrono::system_clock::now(); };
    }
    clock_slot() = std::move(clock);
}

}  // namespace tessellane
