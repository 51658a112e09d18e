/*
 * Wraps one SQLite connection so tests can build, change and query data files directly. The
 * constructor opens the file, creating it if needed, and the destructor closes it. exec runs
 * statements, and texts and integer read back the first column of a query. Copying is deleted so
 * that only one object ever closes a given handle. Every failure throws std::runtime_error
 * carrying SQLite's message.
 */
#pragma once

// A plain SQLite handle for building and inspecting data files behind the store's back.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace tessellane::testing {

class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the message is read from
        // that handle and the handle is closed before the throw; the destructor never runs for a
        // constructor that throws.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_close_v2(db_);
            throw std::runtime_error("cannot open fixture: " + message);
        }
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // sqlite3_exec runs every statement in the string, so one call may hold several statements
    // separated by semicolons. The message it allocates is copied before sqlite3_free releases it.
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message != nullptr ? message : "unknown";
            sqlite3_free(message);
            throw std::runtime_error("fixture SQL failed: " + text + " in: " + sql);
        }
    }

    // Reads the first row's text and parses it with std::stoll; a null first column arrives as
    // "NULL", which stoll rejects by throwing std::invalid_argument.
    std::int64_t integer(const std::string& sql) {
        auto rows = texts(sql);
        if (rows.empty()) throw std::runtime_error("no row: " + sql);
        return std::stoll(rows.front());
    }

    // The first column of every row, as text ("NULL" for null).
    std::vector<std::string> texts(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
        }
        std::vector<std::string> out;
        int rc = 0;
        // Steps until the result is anything other than a row. Only SQLITE_DONE counts as success,
        // and it is checked after finalize so the statement is released on both paths.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.emplace_back(t != nullptr ? t : "NULL");
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(db_));
        return out;
    }

    // Hands out the raw handle for direct sqlite3 calls; RawDb still owns it and closes it.
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tessellane::testing
