#pragma once

namespace tessellane {

// The status with which the process ends when it cannot start or cannot go on.
inline constexpr int fatal_exit_status = 101;

}  // namespace tessellane
