// Stand-in for the data folder commands until they are part of the core library.

#include <fstream>
#include <iterator>

#include "commands/data_files.hpp"
#include "db/utf8.hpp"

namespace tessellane::commands {
namespace {

std::string trim(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

}  // namespace

CustomDirState custom_data_dir(const AppHandle& app) {
    auto config = app.app_config_dir();
    if (!config) return CustomDirAbsent{};
    std::ifstream in(*config / pointer_file_name, std::ios::binary);
    if (!in) return CustomDirAbsent{};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !is_valid_utf8(text)) return CustomDirAbsent{};
    std::string trimmed = trim(text);
    if (trimmed.empty()) return CustomDirAbsent{};
    std::error_code ec;
    std::filesystem::path folder(trimmed);
    if (std::filesystem::is_directory(folder, ec) && std::filesystem::exists(folder / data_file_name, ec)) {
        return CustomDirValid{folder};
    }
    return CustomDirUnusable{trimmed};
}

Result<std::filesystem::path> data_dir(const AppHandle& app) {
    CustomDirState state = custom_data_dir(app);
    if (auto* valid = std::get_if<CustomDirValid>(&state)) return valid->folder;
    auto folder = app.app_data_dir();
    if (!folder) return fail(Error::invalid("no app data dir"));
    return *folder;
}

}  // namespace tessellane::commands
