#pragma once

// The log plug-in's file: one file that is begun afresh before it would outgrow its limit.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "files/durable_file.hpp"

namespace tessellane::framework {

inline constexpr std::uintmax_t log_file_limit = 40000;
// One record's message and target at most, as written; what is longer is cut and says so.
inline constexpr std::size_t log_message_limit = 4096;
inline constexpr std::size_t log_target_limit = 256;

// Text fit for one line of the log: control characters (C0, DEL, C1), the line and paragraph
// separators, the bidirectional embeddings, overrides and isolates, bytes that are not UTF-8 and
// the backslash are written as escapes, so that no record can start another, reorder what a
// viewer shows or reach a terminal as a command. Cut at limit bytes, with a mark that names the original size.
std::string log_text(std::string_view text, std::size_t limit);
// The same for a record's target, whose brackets are escaped too: the page's part of it can
// then never close the field early and fake a level.
std::string log_target_text(std::string_view text, std::size_t limit);

// "[2024-01-02][03:04:05][target][INFO] message" (UTC), without the line break.
std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target, std::string_view level,
                            std::string_view message);

class LogFile {
public:
    // Creates the folder; a file left at or above the limit is deleted and begun anew. Anything
    // but a regular file at the path is refused at once (a FIFO would block the opening).
    // A failure's detail() is the whole text of what went wrong.
    static Result<LogFile> open(const std::filesystem::path& path, std::uintmax_t limit = log_file_limit);
    // Appends one record (its line break included), starting a new file when the record
    // would take a non-empty file past the limit. A record longer than the limit is refused.
    Status write(std::string_view record);
    const std::filesystem::path& path() const { return path_; }

private:
    LogFile(std::filesystem::path path, std::uintmax_t limit, files::Fd fd, std::uintmax_t size)
        : path_(std::move(path)), limit_(limit), fd_(std::move(fd)), size_(size) {}
    Status begin_anew();
    std::filesystem::path path_;
    std::uintmax_t limit_;
    files::Fd fd_;
    std::uintmax_t size_;
};

}  // namespace tessellane::framework
