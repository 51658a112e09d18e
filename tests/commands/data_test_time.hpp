#pragma once

#include <chrono>
#include <thread>

namespace tessellane::testing {

// Waits, when needed, so that what follows runs early in one wall-clock second: the safety
// copies are named by the second, and a test of two calls within one second needs both in it.
inline void at_start_of_a_second() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto into_second = now - floor<seconds>(now);
    if (into_second > milliseconds(300)) {
        std::this_thread::sleep_for(seconds(1) - into_second + milliseconds(5));
    }
}

}  // namespace tessellane::testing
