#include "framework/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tessellane::framework {
namespace {

std::string system_error(std::string_view what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

int open_append(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            std::string_view level, std::string_view message) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
    std::string line = stamp;
    line += "[";
    line += target;
    line += "][";
    line += level;
    line += "] ";
    line += message;
    return line;
}

std::expected<LogFile, std::string> LogFile::open(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected("cannot create the log folder " + path.parent_path().string() + ": " + ec.message());
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= limit) {
        if (::unlink(path.c_str()) != 0) return std::unexpected(system_error("cannot remove", path, errno));
    }
    int fd = open_append(path);
    if (fd < 0) return std::unexpected(system_error("cannot open", path, errno));
    std::uintmax_t size = 0;
    if (::fstat(fd, &info) == 0) size = static_cast<std::uintmax_t>(info.st_size);
    return LogFile(path, limit, fd, size);
}

LogFile::LogFile(LogFile&& other) noexcept
    : path_(std::move(other.path_)), limit_(other.limit_), fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> LogFile::begin_anew() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error("cannot remove", path_, errno));
    fd_ = open_append(path_);
    if (fd_ < 0) return std::unexpected(system_error("cannot open", path_, errno));
    size_ = 0;
    return {};
}

std::expected<void, std::string> LogFile::write(std::string_view record) {
    // Another process or a user may have changed the file; trust what is on disk.
    struct stat info{};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0) size_ = static_cast<std::uintmax_t>(info.st_size);
    if (fd_ < 0 || (size_ > 0 && size_ + record.size() > limit_)) {
        if (auto fresh = begin_anew(); !fresh) return fresh;
    }
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error("cannot write", path_, errno));
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += record.size();
    return {};
}

}  // namespace tessellane::framework
