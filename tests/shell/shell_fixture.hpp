#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "db/db.hpp"
#include "framework/call.hpp"
#include "shell/dispatch_context.hpp"
#include "support/test_app.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {

class TestContext : public shell::DispatchContext {
public:
    TestContext(const commands::AppHandle& app, db::Db* db) : app_(&app), db_(db) {}
    db::Db* db() const override { return db_; }
    const commands::AppHandle& app() const override { return *app_; }

private:
    const commands::AppHandle* app_;
    db::Db* db_;
};

// What the table did with one call.
struct Reply {
    bool handled = false;
    int answers = 0;
    std::optional<std::string> resolved;
    std::optional<nlohmann::json> rejected;

    // The rejection's text; empty when the call was not rejected with a string.
    std::string refusal() const {
        return rejected && rejected->is_string() ? rejected->get<std::string>() : std::string();
    }
    nlohmann::ordered_json value() const { return nlohmann::ordered_json::parse(resolved.value_or("\"unresolved\"")); }
};

Reply dispatch(const shell::DispatchContext& context, std::string name, framework::Payload payload);

// A data file in a temporary data folder, opened as the setup hook opens it.
class ShellTest : public ::testing::Test {
protected:
    ShellTest();

    Reply call(std::string name, std::string_view json_args);
    Reply call_value(std::string name, nlohmann::json args);
    Reply call_raw(std::string name, framework::RawBody body);
    // Every row of every table, as text: equal snapshots mean an unchanged data file.
    std::string snapshot();

    // Resolved value of a call that must succeed.
    nlohmann::ordered_json ok(std::string name, std::string_view json_args);

    TempDir temp;
    TestApp app;
    std::unique_ptr<db::Db> db;
    TestContext context{app, nullptr};
};

}  // namespace tessellane::testing
