#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "db/utf8.hpp"

namespace tessellane::commands {

namespace {

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The characters with the Unicode White_Space property, UTF-8 encoded.
constexpr std::array<std::string_view, 25> white_space{
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Trims valid UTF-8 text at both ends.
std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (std::string_view ws : white_space) {
            if (text.starts_with(ws)) {
                text.remove_prefix(ws.size());
                trimmed = true;
            }
            if (text.ends_with(ws)) {
                text.remove_suffix(ws.size());
                trimmed = true;
            }
        }
    }
    return text;
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entry_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

CustomDirState custom_data_dir(const AppHandle& app) {
    auto config = app.app_config_dir();
    if (!config) {
        return CustomDirAbsent{};
    }
    std::optional<std::string> content = read_whole_file(*config / pointer_file_name);
    if (!content || !is_valid_utf8(*content)) {
        return CustomDirAbsent{};
    }
    std::string_view trimmed = trim_white_space(*content);
    if (trimmed.empty()) {
        return CustomDirAbsent{};
    }
    std::filesystem::path folder{std::string(trimmed)};
    if (is_folder(folder) && entry_exists(folder / data_file_name)) {
        return CustomDirValid{folder};
    }
    return CustomDirUnusable{std::string(trimmed)};
}

Result<std::filesystem::path> data_dir(const AppHandle& app) {
    CustomDirState custom = custom_data_dir(app);
    if (auto* valid = std::get_if<CustomDirValid>(&custom)) {
        return valid->folder;
    }
    auto folder = app.app_data_dir();
    if (!folder) {
        return fail(Error::invalid("no app data dir"));
    }
    return *folder;
}

std::string get_data_file_path(const AppHandle& app) {
    auto folder = data_dir(app);
    if (!folder) {
        // There is no path to give; the page shows the reason instead of a made-up location.
        return folder.error().display();
    }
    return path_text(*folder / data_file_name);
}

}  // namespace tessellane::commands
