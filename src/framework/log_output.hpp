#pragma once

// The log's standard output. A reader that does not keep up (a full pipe, a stopped terminal)
// costs records, never a wait of the thread that logs: what cannot be written at once is
// dropped, counted, and said in a record of its own as soon as there is room again.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/durable_file.hpp"

namespace tessellane::framework {

std::string dropped_output_text(std::uintmax_t records, std::uintmax_t bytes);

class LogOutput {
public:
    // `fd` stays open and owned by the caller; pipes and terminals are written through a
    // descriptor of their own that does not block, leaving the flags others share untouched.
    explicit LogOutput(int fd);
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // One whole line, or none of it: a line begun when the reader stalled is finished first,
    // so no two lines are ever mixed.
    void write(std::string_view line, std::chrono::system_clock::time_point now);

private:
    // Bytes taken, 0 when there is no room now, or -1 when the output is gone for good.
    long send(std::string_view bytes);
    // Writes what is left of a line begun earlier; true once nothing is left.
    bool finish_rest();
    // Writes as much of `line` as there is room for and keeps the rest; false when none fit.
    bool begin(std::string_view line);
    void drop(std::size_t bytes);

    int fd_;
    files::Fd own_fd_;
    bool socket_ = false;
    bool gone_ = false;
    std::string rest_;
    std::uintmax_t dropped_records_ = 0;
    std::uintmax_t dropped_bytes_ = 0;
};

}  // namespace tessellane::framework
