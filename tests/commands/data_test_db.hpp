/*
 * Each helper either takes a raw sqlite3 handle or opens its own connection with open_plain, so a
 * test can read a file apart from the db::Db under test. open_db, live_file_of and live_ids go
 * through Db and its lock. Failures in run_sql, query_text, open_plain and open_db throw
 * runtime_error naming the SQL or the file.
 */
#pragma once

// Small SQL helpers for the data-file tests: rows go in with plain SQL.

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "db/connection.hpp"
#include "db/db.hpp"
#include "db/sqlite.hpp"

namespace tessellane::testing {

inline void run_sql(sqlite3* c, const std::string& sql) {
    char* message = nullptr;
    // Runs every statement in sql. SQLite allocates the message, so it is copied before
    // sqlite3_free.
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text + " in: " + sql);
    }
}

inline std::string query_text(sqlite3* c, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(c)) + " in: " + sql);
    }
    std::string out;
    // Only the first column of the first row is read; no row and NULL both give an empty string.
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return out;
}

// The leading "0" turns an empty result into 0. A NULL max over an empty table gives "0", while
// "42" becomes "042", which reads as 42.
inline long long query_int(sqlite3* c, const std::string& sql) { return std::stoll("0" + query_text(c, sql)); }

inline void insert_patient(sqlite3* c, const std::string& id) {
    // The id is pasted into the SQL text, so it must hold no single quote.
    run_sql(c, "INSERT INTO patients (id, first_name, last_name) VALUES ('" + id + "', 'Ada', 'Byron')");
}

inline std::set<std::string> patient_ids(sqlite3* c) {
    std::set<std::string> ids;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, "SELECT id FROM patients", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    return ids;
}

// A separate connection to a file, for looking at what is on disk.
inline db::Connection open_plain(const std::filesystem::path& file, int flags = SQLITE_OPEN_READONLY) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // The handle goes into a Connection before rc is checked, so c holds it when the throw leaves.
    db::Connection c(raw);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return c;
}

inline std::set<std::string> patient_ids_in(const std::filesystem::path& file) {
    // The temporary connection lasts only until the ids have been copied out.
    return patient_ids(open_plain(file).get());
}

inline std::string integrity_of(const std::filesystem::path& file) {
    return query_text(open_plain(file).get(), "PRAGMA integrity_check");
}

inline std::unique_ptr<db::Db> open_db(const std::filesystem::path& file) {
    auto c = db::open_connection(file);
    if (!c) {
        throw std::runtime_error(c.error().display());
    }
    return std::make_unique<db::Db>(std::move(*c));
}

inline std::string live_file_of(db::Db& db) {
    auto guard = db.lock();
    // This is the file the Db's main database uses right now; an empty string stands for no name.
    const char* name = sqlite3_db_filename(guard.connection(), "main");
    return name != nullptr ? name : "";
}

inline std::set<std::string> live_ids(db::Db& db) {
    auto guard = db.lock();
    return patient_ids(guard.connection());
}

}  // namespace tessellane::testing
