/*
 * Checks the text that display() gives for each Error kind: database errors get a "database error:
 * " prefix, or SQLite's own code text when there is no message; io errors carry strerror and the
 * errno; not_found and invalid show their text alone.
 */
#include "error/error.hpp"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tessellane {
namespace {

TEST(ErrorDisplay, EachKindHasItsPrefix) {
    struct Case {
        Error error;
        std::string text;
    };
    const Case cases[] = {
        {Error::database(SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: outcome IN (...)"),
         "database error: CHECK constraint failed: outcome IN (...)"},
        {Error::database(SQLITE_BUSY, nullptr), "database error: Error code 5: database is locked"},
        {Error::database_condition("no column named id"), "database error: no column named id"},
        {Error::io(ENOENT), std::string("io error: ") + std::strerror(ENOENT) + " (os error 2)"},
        {Error::not_found("patient a\"b"), "patient a\"b"},
        {Error::invalid("patient needs a name"), "patient needs a name"},
        {Error::invalid(""), ""},
        {Error::database_condition(""), "database error: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.text);
    }
}

// The two kinds share a display text, so callers must use kind(), not the text, to tell them
// apart.
TEST(ErrorDisplay, NotFoundAndInvalidWithOneTextLookAlike) {
    EXPECT_EQ(Error::not_found("x").display(), Error::invalid("x").display());
    EXPECT_NE(Error::not_found("x").kind(), Error::invalid("x").kind());
}

}  // namespace
}  // namespace tessellane
