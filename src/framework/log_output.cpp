#include "framework/log_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "framework/log_file.hpp"

namespace tessellane::framework {

std::string dropped_output_text(std::uintmax_t records, std::uintmax_t bytes) {
    return std::to_string(records) + (records == 1 ? " log record (" : " log records (") + std::to_string(bytes) +
           " bytes) could not be written to standard output";
}

LogOutput::LogOutput(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    socket_ = S_ISSOCK(info.st_mode);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        // A new open file description of the same pipe or terminal: O_NONBLOCK set on the
        // shared one would reach the shell and every other process that holds it.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        own_fd_ = files::Fd(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (own_fd_.get() >= 0) fd_ = own_fd_.get();
    }
}

long LogOutput::send(std::string_view bytes) {
    if (gone_) return -1;
    // Where no descriptor of our own could be had, a blocking one is written only when it has
    // room, and no more than a pipe takes whole at once.
    pollfd ready{fd_, POLLOUT, 0};
    int polled;
    do polled = ::poll(&ready, 1, 0);
    while (polled < 0 && errno == EINTR);
    if (polled == 1 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        gone_ = true;
        return -1;
    }
    if (polled != 1 || (ready.revents & POLLOUT) == 0) return 0;
    const std::size_t size = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    for (;;) {
        ssize_t n =
            socket_ ? ::send(fd_, bytes.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd_, bytes.data(), size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        gone_ = true;  // a closed pipe or a hung-up terminal: the file keeps the log
        return -1;
    }
}

bool LogOutput::finish_rest() {
    while (!rest_.empty()) {
        long n = send(rest_);
        if (n <= 0) return false;
        rest_.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

bool LogOutput::begin(std::string_view line) {
    long n = send(line);
    if (n <= 0) return false;
    rest_.assign(line.substr(static_cast<std::size_t>(n)));
    finish_rest();
    return true;
}

void LogOutput::drop(std::size_t bytes) {
    ++dropped_records_;
    dropped_bytes_ += bytes;
}

void LogOutput::write(std::string_view line, std::chrono::system_clock::time_point now) {
    if (gone_) return;
    if (!finish_rest()) return drop(line.size());
    if (dropped_records_ > 0) {
        const std::string notice =
            format_log_line(now, "log", "WARN", dropped_output_text(dropped_records_, dropped_bytes_)) + "\n";
        if (!begin(notice)) return drop(line.size());
        dropped_records_ = 0;
        dropped_bytes_ = 0;
        if (!rest_.empty()) return drop(line.size());
    }
    if (!begin(line)) drop(line.size());
}

}  // namespace tessellane::framework
