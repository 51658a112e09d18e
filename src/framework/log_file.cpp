/*
 * Turns arbitrary text into single log lines and appends them to a size-limited file. log_text and
 * log_target_text both run escaped_text. It keeps printable ASCII and well-formed UTF-8, apart
 * from C1 controls and the characters reorders_or_breaks names. Every other byte is escaped on its
 * own with escaped_byte, and the result is cut at a byte limit. format_log_line joins a UTC stamp,
 * target, level and message. LogFile::open and begin_anew take their descriptor from open_append,
 * and write keeps size_ in step with the file on disk so it can start a new file before the limit
 * would be passed.
 */
#include "framework/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "error/error.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::framework {
namespace {

Error system_error(std::string_view what, const std::filesystem::path& path, int error) {
    return Error::io_condition(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

// Non-blocking, so that a FIFO without a reader fails instead of waiting for one; then only a
// regular file is kept.
Result<files::Fd> open_append(const std::filesystem::path& path) {
    // The mode applies only when the file is created here.
    files::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    if (fd.get() < 0) return fail(system_error("cannot open", path, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(Error::io_condition("cannot open " + path.string() + ": not a regular file"));
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// U+2028 and U+2029 end a line in some viewers; the embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069) reorder what follows them on screen. Given the second and
// third bytes of a sequence led by 0xE2.
bool reorders_or_breaks(unsigned char second, unsigned char third) {
    return (second == 0x80 && third >= 0xA8 && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// The length of the UTF-8 sequence at text[i] that encodes a character other than a C1 control,
// or 0 when the bytes there are no such sequence.
std::size_t printable_sequence(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Leads 0x80..0xC1 get 0: continuation bytes and the two leads that could only start an
    // overlong two-byte form. Leads 0xF5 and above get 3 here and are refused by the next check.
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    unsigned char second = byte(i + 1);
    if (length == 2 && lead == 0xC2 && second < 0xA0) return 0;  // U+0080..U+009F
    // Refuses overlong three-byte forms and the UTF-16 surrogates U+D800..U+DFFF.
    if (length == 3 && ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))) return 0;
    // Refuses overlong four-byte forms and anything above U+10FFFF.
    if (length == 4 && ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))) return 0;
    if (length == 3 && lead == 0xE2 && reorders_or_breaks(second, byte(i + 2))) return 0;
    return length;
}

std::string escaped_byte(unsigned char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            // Two lowercase hex digits, so byte 0x1B becomes \x1b.
            return std::string{'\\', 'x', digits[c >> 4], digits[c & 0xf]};
        }
    }
}

std::string escaped_text(std::string_view text, std::size_t limit, bool brackets) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // Brackets are escaped only for targets. The backslash is always escaped, so every
        // backslash in the output starts an escape.
        const bool plain = c >= 0x20 && c < 0x7F && c != '\\' && !(brackets && (c == '[' || c == ']'));
        // A byte below 0x80 that is not plain gets 0 and is escaped. So does any byte that starts
        // no acceptable sequence, one byte at a time.
        std::size_t length = plain ? 1 : c >= 0x80 ? printable_sequence(text, i) : 0;
        std::string_view piece;
        std::string escape;
        if (length > 0) {
            piece = text.substr(i, length);
        } else {
            escape = escaped_byte(c);
            piece = escape;
            length = 1;
        }
        // The limit counts output bytes, escapes included, and no piece is split. Example: "a\nb"
        // with limit 3 keeps "a" and the two-byte escape, stops before "b" and gets " [cut: 3
        // bytes in all]", which may itself pass the limit.
        if (out.size() + piece.size() > limit) break;
        out += piece;
        i += length;
    }
    if (i < text.size()) out += " [cut: " + std::to_string(text.size()) + " bytes in all]";
    return out;
}

}  // namespace

std::string log_text(std::string_view text, std::size_t limit) { return escaped_text(text, limit, false); }

std::string log_target_text(std::string_view text, std::size_t limit) { return escaped_text(text, limit, true); }

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target, std::string_view level,
                            std::string_view message) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // gmtime_r gives UTC and fills the local tm rather than a shared static one.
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

Result<LogFile> LogFile::open(const std::filesystem::path& path, std::uintmax_t limit) {
    if (auto created = files::create_private_folders(path.parent_path()); !created) {
        return fail(Error::io_condition("cannot create the log folder " + path.parent_path().string() + ": " +
                                        std::strerror(created.error().code())));
    }
    struct stat info {};
    // A file at or above the limit is removed so that opening creates an empty one; when stat
    // fails, as for a missing file, opening goes ahead.
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= limit) {
        if (::unlink(path.c_str()) != 0) return fail(system_error("cannot remove", path, errno));
    }
    TESSELLANE_TRY(auto fd, open_append(path));
    std::uintmax_t size = 0;
    // If fstat fails the size starts at 0; write reads it again before every record.
    if (::fstat(fd.get(), &info) == 0) size = static_cast<std::uintmax_t>(info.st_size);
    return LogFile(path, limit, std::move(fd), size);
}

Status LogFile::begin_anew() {
    // The old descriptor is closed before the unlink, and ENOENT is accepted because the file may
    // already be gone. If reopening fails, fd_ stays empty and the next write tries again.
    fd_ = files::Fd();
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return fail(system_error("cannot remove", path_, errno));
    TESSELLANE_TRY(fd_, open_append(path_));
    size_ = 0;
    return {};
}

Status LogFile::write(std::string_view record) {
    if (record.size() > limit_) {
        return fail(Error::invalid("a record of " + std::to_string(record.size()) +
                                   " bytes is longer than the log file may grow"));
    }
    // Another process or a user may have changed the file; trust what is on disk.
    struct stat info {};
    if (fd_.get() >= 0 && ::fstat(fd_.get(), &info) == 0) size_ = static_cast<std::uintmax_t>(info.st_size);
    // An empty file takes any record up to the limit. Example with limit 40000: at 39990 bytes a
    // 20-byte record would make 40010, so the file is begun anew and then holds 20 bytes.
    if (fd_.get() < 0 || (size_ > 0 && size_ + record.size() > limit_)) {
        if (auto fresh = begin_anew(); !fresh) return fresh;
    }
    std::size_t done = 0;
    // Short writes and EINTR are retried until the whole record is in; O_APPEND puts each chunk at
    // the current end.
    while (done < record.size()) {
        ssize_t n = ::write(fd_.get(), record.data() + done, record.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(system_error("cannot write", path_, errno));
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += record.size();
    return {};
}

}  // namespace tessellane::framework
