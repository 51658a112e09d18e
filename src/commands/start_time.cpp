/*
 * Chooses the started_at text for a new session: choose_start_time reads the largest stored value
 * under the caller's lock, and next_start_time keeps the clock's text only when it sorts strictly
 * above that value.
 */
#include "commands/start_time.hpp"

#include <string_view>

#include "text/time_text.hpp"

namespace tessellane::commands {

std::string next_start_time(const std::string& now, const std::optional<std::string>& stored_max) {
    // std::string compares as unsigned bytes, as the database's default collation does.
    if (!stored_max || std::string_view(now) > std::string_view(*stored_max)) {
        // Equal texts fall through, so two sessions started within one clock reading still get
        // distinct start times.
        return now;
    }
    auto parsed = parse_rfc3339(*stored_max);
    if (!parsed) {
        return now;
    }
    parsed->instant += std::chrono::milliseconds{1};
    return format_time_text(*parsed);
}

Result<std::string> choose_start_time(sqlite3* connection, const std::string& now) {
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(connection, "SELECT MAX(started_at) FROM sessions"));
    TESSELLANE_TRY(bool has_row, stmt.step());
    std::optional<std::string> stored_max;
    if (has_row) {
        // MAX over an empty table still yields one row, holding NULL, so the value is read as
        // optional.
        TESSELLANE_TRY(stored_max, db::Row(stmt.get()).optional_text("MAX(started_at)"));
    }
    return next_start_time(now, stored_max);
}

}  // namespace tessellane::commands
