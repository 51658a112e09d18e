#pragma once

#include <functional>

namespace tessellane::updater {

// Runs fn once from the calling thread's default main context, so that a result found at once
// still reaches the caller the way every other result does: from its loop, after the call returned.
void run_later(std::function<void()> fn);

}  // namespace tessellane::updater
