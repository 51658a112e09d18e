/*
 * Builds Error values of each kind and renders them for display. Only database and io errors get a
 * kind prefix; not-found and invalid messages are shown as given.
 */
#include "error/error.hpp"

#include <cstring>

#include <sqlite3.h>

namespace tessellane {

Error Error::database(int extended_code, const char* message) {
    if (message != nullptr) {
        return Error(Kind::Database, extended_code, message);
    }
    // Without a message from SQLite, the text is built from the code: "Error code " and the
    // number, then SQLite's generic description of that code.
    return Error(Kind::Database, extended_code,
                 "Error code " + std::to_string(extended_code) + ": " + sqlite3_errstr(extended_code));
}

Error Error::database_condition(std::string description) { return Error(Kind::Database, 0, std::move(description)); }

// Keeps errno as the code and renders strerror's text followed by " (os error N)".
Error Error::io(int os_errno) {
    return Error(Kind::Io, os_errno,
                 std::string(std::strerror(os_errno)) + " (os error " + std::to_string(os_errno) + ")");
}

Error Error::io_condition(std::string description) { return Error(Kind::Io, 0, std::move(description)); }

Error Error::not_found(std::string message) { return Error(Kind::NotFound, 0, std::move(message)); }

Error Error::invalid(std::string message) { return Error(Kind::Invalid, 0, std::move(message)); }

// NotFound and Invalid fall through to the bare detail.
std::string Error::display() const {
    switch (kind_) {
        case Kind::Database:
            return "database error: " + detail_;
        case Kind::Io:
            return "io error: " + detail_;
        case Kind::NotFound:
        case Kind::Invalid:
            break;
    }
    return detail_;
}

}  // namespace tessellane
