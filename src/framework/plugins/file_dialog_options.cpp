/*
 * Turns the JSON payload of a page's dialog call into FileDialogOptions. read_file_dialog_options
 * finds the options object and reads each field through value_or, so a missing or wrongly typed
 * key takes its default. Filters are built only for file dialogs. Each extension becomes a
 * case-insensitive glob, and an "All files" filter is appended when no filter already matches
 * every file.
 */
#include "framework/plugins/file_dialog_options.hpp"

#include <algorithm>
#include <cctype>

namespace tessellane::framework::plugins {
namespace {

// A payload that is not a JSON object, or has no object under "options", gives a shared empty
// object, so every field takes its default. The object is static, so the returned reference stays
// valid.
const nlohmann::json& options_of(const Call& call) {
    static const nlohmann::json none = nlohmann::json::object();
    const auto* payload = std::get_if<nlohmann::json>(&call.payload);
    if (payload == nullptr || !payload->is_object()) return none;
    auto it = payload->find("options");
    return it != payload->end() && it->is_object() ? *it : none;
}

// Only bool and string are handled; any other T takes the string branch.
template <typename T>
T value_or(const nlohmann::json& object, const char* key, T fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    // A value of the wrong type, such as "multiple": "yes", is treated like a missing key.
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? it->template get<bool>() : fallback;
    } else {
        return it->is_string() ? it->template get<std::string>() : fallback;
    }
}

// GTK 3 matches a pattern's letters as they are written; "*.db" would hide UPPER.DB.
std::string any_case(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        // Only ASCII letters are bracketed; digits, punctuation and the bytes of multibyte UTF-8
        // pass through unchanged.
        if (std::isalpha(u) != 0 && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

bool shows_every_file(const FileFilterSpec& filter) {
    for (const auto& pattern : filter.patterns) {
        if (pattern == "*") return true;
    }
    return false;
}

std::vector<FileFilterSpec> filters_of(const nlohmann::json& options) {
    std::vector<FileFilterSpec> filters;
    auto it = options.find("filters");
    if (it == options.end() || !it->is_array()) return filters;
    for (const auto& filter : *it) {
        if (!filter.is_object()) continue;
        // A filter with no string name keeps an empty name.
        FileFilterSpec spec{value_or<std::string>(filter, "name", ""), {}};
        if (auto ext = filter.find("extensions"); ext != filter.end() && ext->is_array()) {
            for (const auto& extension : *ext) {
                if (!extension.is_string()) continue;
                const auto& text = extension.get_ref<const std::string&>();
                // Example: "Db" becomes "*.[dD][bB]". A bare "*" is kept as it is, so
                // shows_every_file can still recognise it.
                spec.patterns.push_back(text == "*" ? "*" : any_case("*." + text));
            }
        }
        // A filter with no string extensions is dropped entirely.
        if (!spec.patterns.empty()) filters.push_back(std::move(spec));
    }
    // A file whose name the filters do not foresee can still be picked.
    if (!filters.empty() && std::ranges::none_of(filters, shows_every_file)) {
        filters.push_back({"All files", {"*"}});
    }
    return filters;
}

}  // namespace

FileDialogOptions read_file_dialog_options(const Call& call, bool saving) {
    const nlohmann::json& options = options_of(call);
    FileDialogOptions read;
    // A save dialog ignores "directory" and "multiple", so its kind is always Save.
    const bool directory = !saving && value_or(options, "directory", false);
    read.kind = saving ? FileDialogKind::Save : directory ? FileDialogKind::OpenFolder : FileDialogKind::OpenFile;
    read.multiple = !saving && value_or(options, "multiple", false);
    read.title = value_or<std::string>(options, "title",
                                       saving      ? "Save File"
                                       : directory ? "Open Folder"
                                                   : "Open File");
    read.default_path = value_or<std::string>(options, "defaultPath", "");
    // Creating folders is allowed unless the page sends false.
    read.can_create_directories = value_or(options, "canCreateDirectories", true);
    // A folder chooser keeps an empty filter list.
    if (!directory) read.filters = filters_of(options);
    return read;
}

}  // namespace tessellane::framework::plugins
