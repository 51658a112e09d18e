#pragma once

#include <expected>
#include <string>

namespace tessellane {

// The one error of every command and of the record store. The page only ever sees display().
class Error {
public:
    enum class Kind { Database, Io, NotFound, Invalid };

    // A failure SQLite reported: its message for the connection, or none when it gave none.
    static Error database(int extended_code, const char* message);
    // A condition the database layer found itself (wrong storage class, missing column, ...).
    static Error database_condition(std::string description);
    // A failure the operating system reported through errno.
    static Error io(int os_errno);
    // A file-system failure found by the runtime itself.
    static Error io_condition(std::string description);
    static Error not_found(std::string message);
    static Error invalid(std::string message);

    Kind kind() const { return kind_; }
    // Extended SQLite result code or errno; 0 for conditions and ready messages.
    int code() const { return code_; }
    // The payload's own text, without the kind's prefix.
    const std::string& detail() const { return detail_; }
    std::string display() const;

private:
    Error(Kind kind, int code, std::string detail) : kind_(kind), code_(code), detail_(std::move(detail)) {}
    Kind kind_;
    int code_;
    std::string detail_;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace tessellane

// Evaluates a Result expression and either returns its error from the enclosing function or
// moves its value into `target`, which is a new variable (`auto key`) or an existing one (`row.id`).
// It declares, so it is a statement list, not one statement: never the body of an unbraced if.
#define TESSELLANE_TRY(target, expr) TESSELLANE_TRY_WITH_(TESSELLANE_TRY_NAME_(__LINE__), target, expr)
#define TESSELLANE_TRY_NAME_(line) TESSELLANE_TRY_JOIN_(tessellane_try_, line)
#define TESSELLANE_TRY_JOIN_(a, b) a##b
#define TESSELLANE_TRY_WITH_(result, target, expr)                  \
    auto result = (expr);                                           \
    if (!result) return std::unexpected(std::move(result.error())); \
    target = std::move(*result)

// Returns the error of an expression whose value is not wanted (a Status) from the enclosing function.
#define TESSELLANE_CHECK(expr)                                                                  \
    do {                                                                                        \
        auto tessellane_status_ = (expr);                                                       \
        if (!tessellane_status_) return std::unexpected(std::move(tessellane_status_.error())); \
    } while (0)
