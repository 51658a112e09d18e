/*
 * Gives command tests a data file in a fresh temporary folder and raw SQL helpers around it.
 * open_test_db and must turn a failed Result into a runtime_error that carries the error's display
 * text, so a failure ends the test instead of leaving an empty value. Each CommandTest helper
 * takes the Db lock for one statement only, and the guard releases it on return.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "db/connection.hpp"
#include "db/db.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {

inline db::Db open_test_db(const std::filesystem::path& folder) {
    auto connection = db::open_connection(folder / "tessellane.db");
    if (!connection) {
        throw std::runtime_error(connection.error().display());
    }
    return db::Db(std::move(*connection));
}

// The value of a result that must succeed; a failure ends the test with the error's text.
template <class T>
T must(Result<T> result) {
    if (!result) {
        throw std::runtime_error(result.error().display());
    }
    return std::move(*result);
}

// A migrated data file in a fresh folder, and raw SQL for arranging and inspecting rows.
class CommandTest : public ::testing::Test {
protected:
    // Must stay above db: members are initialized in declaration order, and db's initializer reads
    // this folder's path.
    TempDir dir;
    db::Db db = open_test_db(dir.path());

    void sql(const std::string& text) {
        auto guard = db.lock();
        auto s = db::exec(guard.connection(), text.c_str());
        // A fatal assertion here returns only from sql, not from the test that called it.
        ASSERT_TRUE(s) << s.error().display() << " in " << text;
    }

    bool in_transaction() {
        auto guard = db.lock();
        // SQLite reports autocommit as 0 while a transaction is open, so true means one is open.
        return sqlite3_get_autocommit(guard.connection()) == 0;
    }

    std::int64_t count(const std::string& text) {
        auto guard = db.lock();
        auto stmt = db::Statement::prepare(guard.connection(), text);
        if (!stmt || !stmt->step().value_or(false)) {
            ADD_FAILURE() << "query failed: " << text;
            // The -1 marks a failed or empty query, alongside the non-fatal failure.
            return -1;
        }
        return sqlite3_column_int64(stmt->get(), 0);
    }

    std::optional<std::string> text(const std::string& query) {
        auto guard = db.lock();
        auto stmt = db::Statement::prepare(guard.connection(), query);
        if (!stmt || !stmt->step().value_or(false)) {
            ADD_FAILURE() << "query failed: " << query;
            return std::nullopt;
        }
        const auto* bytes = sqlite3_column_text(stmt->get(), 0);
        // SQL NULL gives none without a test failure.
        if (bytes == nullptr) {
            return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), 0)));
    }
};

}  // namespace tessellane::testing
