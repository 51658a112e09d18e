#pragma once

#include "commands/app_handle.hpp"
#include "db/db.hpp"

namespace tessellane::shell {

// The values the command table injects; the page never sends them. The framework implements
// this over its state registry, tests over a temporary data file.
class DispatchContext {
public:
    virtual ~DispatchContext() = default;
    // The registered Db, or null while none is registered.
    virtual db::Db* db() const = 0;
    virtual const commands::AppHandle& app() const = 0;
};

}  // namespace tessellane::shell
