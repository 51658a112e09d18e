#pragma once

#include <chrono>

#include "system/clock.hpp"

namespace tessellane::testing {

// Stops the commands' clock at one instant while it lives: the safety copies are named by the
// second, and a test of two calls within one second must not depend on how fast they run.
struct StoppedClock {
    StoppedClock() {
        const auto now = std::chrono::system_clock::now();
        set_session_clock([now] { return now; });
    }
    ~StoppedClock() { set_session_clock({}); }
    StoppedClock(const StoppedClock&) = delete;
    StoppedClock& operator=(const StoppedClock&) = delete;
};

}  // namespace tessellane::testing
