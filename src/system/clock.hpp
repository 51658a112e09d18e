#pragma once

#include <chrono>
#include <functional>

namespace tessellane {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The clock that the commands read (session times, safety-copy names); tests replace it.
const Clock& session_clock();
void set_session_clock(Clock clock);

}  // namespace tessellane
