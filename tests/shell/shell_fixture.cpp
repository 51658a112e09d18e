/*
 * Runs one command through shell::dispatch_command and records what happened. dispatch builds a
 * Responder whose two callbacks count answers and store the resolved text or the rejected value in
 * a Reply. ShellTest opens the data file in the TestApp's data folder and rebinds context to it,
 * so call, call_value and call_raw only differ in how the payload is built. snapshot dumps every
 * row of the five tables while holding the Db lock, and tests compare those texts to prove nothing
 * was written.
 */
#include "shell/shell_fixture.hpp"

#include <sqlite3.h>

#include "db/connection.hpp"
#include "shell/dispatch.hpp"

namespace tessellane::testing {

// The callbacks capture reply by reference, so only answers given before dispatch_command returns
// are recorded.
Reply dispatch(const shell::DispatchContext& context, std::string name, framework::Payload payload) {
    Reply reply;
    framework::Responder responder(
        [&reply](std::string text) {
            // Both callbacks count. answers of 2 would show a call that was answered twice, or
            // both resolved and rejected.
            ++reply.answers;
            reply.resolved = std::move(text);
        },
        [&reply](nlohmann::json value) {
            ++reply.answers;
            reply.rejected = std::move(value);
        });
    framework::Call call{std::move(name), std::move(payload), responder};
    // handled is whatever dispatch_command returns.
    reply.handled = shell::dispatch_command(call, context);
    return reply;
}

ShellTest::ShellTest() {
    // Opens tessellane.db in the data folder that the test app's environment resolves to.
    auto connection = db::open_connection(app.app_data_folder() / "tessellane.db");
    // Throwing from the constructor fails the test with the error's display text.
    if (!connection) throw std::runtime_error(connection.error().display());
    db = std::make_unique<db::Db>(std::move(*connection));
    // context was first built with a null Db and is replaced only once the connection is open.
    context = TestContext(app, db.get());
}

Reply ShellTest::call(std::string name, std::string_view json_args) {
    // The text must be valid JSON; parse throws otherwise.
    return dispatch(context, std::move(name), nlohmann::json::parse(json_args));
}

Reply ShellTest::call_value(std::string name, nlohmann::json args) {
    return dispatch(context, std::move(name), std::move(args));
}

Reply ShellTest::call_raw(std::string name, framework::RawBody body) {
    return dispatch(context, std::move(name), std::move(body));
}

nlohmann::ordered_json ShellTest::ok(std::string name, std::string_view json_args) {
    Reply reply = call(name, json_args);
    // EXPECT, not ASSERT, so the test continues. value() then parses "\"unresolved\"" and returns
    // a JSON string.
    EXPECT_TRUE(reply.resolved) << name << " " << json_args << ": " << reply.refusal();
    return reply.value();
}

std::string ShellTest::snapshot() {
    std::string rows;
    // The lock is held for the whole read so the five tables are read together.
    auto guard = db->lock();
    for (const char* table : {"patients", "protocols", "sessions", "trials", "settings"}) {
        // Sorting by the first column keeps the row order stable between two snapshots.
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(guard.connection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(guard.connection());
            // Returns the rows read so far and marks the test failed.
            return rows;
        }
        rows += table;
        rows += ":\n";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                // NULL columns appear as "<null>"; other values are taken as SQLite's text form of
                // the column.
                rows += text ? reinterpret_cast<const char*>(text) : "<null>";
                // A separator after each column keeps adjacent values from running together.
                rows += '|';
            }
            rows += '\n';
        }
        // Each prepared statement is finalized before the next table is read.
        sqlite3_finalize(statement);
    }
    return rows;
}

}  // namespace tessellane::testing
