#pragma once

namespace tessellane::shell {

// Sets up the web engine's environment, assembles the framework and runs it; never returns.
[[noreturn]] void run();

}  // namespace tessellane::shell
