/*
 * Writes a vacuumed copy of the live database under a free numbered name. The copy is made once
 * under a temporary name; then each numbered name is tried in turn with commit_new until one is
 * free.
 */
#include "commands/safety_copy.hpp"

#include <cerrno>

#include "commands/data_files.hpp"
#include "commands/leftovers.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::commands {

namespace {

// Far more copies than a second can see; only a bound against a folder that answers EEXIST
// for every name.
constexpr unsigned most_numbers_tried = 100'000;

}  // namespace

std::string numbered_name(const std::string& name, unsigned number) {
    // Worked through: for 0 or 1, "a.db" stays "a.db"; 3 gives "a-3.db"; and "a" with 2 gives
    // "a-2.db", because ".db" is always appended.
    if (number <= 1) {
        return name;
    }
    const std::string suffix = ".db";
    std::string stem = name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
    return stem + "-" + std::to_string(number) + suffix;
}

Result<std::filesystem::path> write_safety_copy(sqlite3* live, const std::filesystem::path& folder,
                                                const std::string& name) {
    remove_leftovers_in_data_folder(folder);
    TESSELLANE_TRY(files::TemporaryFile copy, files::TemporaryFile::beside(folder / name));
    TESSELLANE_CHECK(vacuum_into(live, copy.path()));
    for (unsigned number = 1; number <= most_numbers_tried; ++number) {
        const std::filesystem::path path = folder / numbered_name(name, number);
        Status committed = copy.commit_new(path);
        if (committed) {
            return path;
        }
        // Only an Io error with EEXIST moves on to the next number; any other failure is returned
        // at once.
        if (committed.error().kind() != Error::Kind::Io || committed.error().code() != EEXIST) {
            return fail(std::move(committed.error()));
        }
    }
    return fail(Error::io(EEXIST));
}

}  // namespace tessellane::commands
