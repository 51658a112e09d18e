#include "commands/safety_copy.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "commands/live_data_file.hpp"
#include "files/durable_file.hpp"

namespace tessellane::commands {

namespace {

// Far more copies than a second can see; only a bound against a folder that answers EEXIST
// for every name.
constexpr unsigned most_numbers_tried = 100'000;

}  // namespace

std::string numbered_name(const std::string& name, unsigned number) {
    if (number <= 1) {
        return name;
    }
    const std::string suffix = ".db";
    std::string stem = name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
    return stem + "-" + std::to_string(number) + suffix;
}

Result<std::filesystem::path> write_safety_copy(sqlite3* live, const std::filesystem::path& folder,
                                                const std::string& name) {
    for (unsigned number = 1; number <= most_numbers_tried; ++number) {
        std::filesystem::path path = folder / numbered_name(name, number);
        // SQLite writes into an existing empty file, so the claimed name is the one it fills.
        files::Fd claimed(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (claimed.get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return fail(Error::io(errno));
        }
        Status written = claimed.close();
        if (written) {
            written = vacuum_into_synced(live, path);
        }
        if (!written) {
            ::unlink(path.c_str());
            return fail(std::move(written.error()));
        }
        return path;
    }
    return fail(Error::io(EEXIST));
}

}  // namespace tessellane::commands
