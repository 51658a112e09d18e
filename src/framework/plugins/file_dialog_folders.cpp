/*
 * Remembers, for each kind of file dialog, the folder the user last chose, and picks the folder a
 * new dialog opens in. RecentFolders loads the JSON store once at construction into last_. Each
 * remember call updates last_ and rewrites the whole store through a temporary file that is
 * committed over it. start_folder reads only last_, so the disk is read once per run. A missing,
 * unreadable or non-object store gives an empty map, and only string values in it are kept.
 */
#include "framework/plugins/file_dialog_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "files/durable_file.hpp"
#include "files/temporary_file.hpp"
#include "framework/app.hpp"

namespace tessellane::framework::plugins {
namespace {

// An empty path counts as no folder, and the error_code overload makes a vanished or unreadable
// path count as no folder instead of throwing.
bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Only a regular file is read: a pipe at the name would hold the start.
std::optional<std::string> read_store(const std::filesystem::path& store) {
    // Failing to open the store as a regular file gives nullopt, which load treats the same as an
    // absent store.
    auto fd = files::open_regular_for_reading(store);
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::map<std::string, std::string> load(const std::filesystem::path& store) {
    std::map<std::string, std::string> folders;
    auto text = read_store(store);
    if (!text) return folders;
    // The non-throwing parse yields a discarded value on bad JSON, and is_object rejects it, so a
    // corrupt store starts empty instead of throwing from the constructor.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return folders;
    for (const auto& [kind, folder] : json.items()) {
        if (folder.is_string()) folders[kind] = folder.get<std::string>();
    }
    return folders;
}

}  // namespace

// Example: an open dialog whose filters are "Backup" then "All files" gives "file:Backup"; one
// with no filters gives "file"; a folder chooser gives "folder".
std::string folder_kind(const FileDialogOptions& options) {
    if (options.kind == FileDialogKind::OpenFolder) return "folder";
    return options.filters.empty() ? std::string("file") : "file:" + options.filters.front().name;
}

// store_ is declared before last_, so it is already set when load reads it.
RecentFolders::RecentFolders(std::filesystem::path store) : store_(std::move(store)), last_(load(store_)) {}

void RecentFolders::remember(const FileDialogOptions& options, const std::string& chosen) {
    // An empty choice leaves both memory and store untouched.
    if (chosen.empty()) return;
    std::filesystem::path path(chosen);
    // For a file, its containing folder is kept: choosing /home/a/b.db stores /home/a.
    last_[folder_kind(options)] =
        options.kind == FileDialogKind::OpenFolder ? path.string() : path.parent_path().string();
    // A failed save does not undo the update in last_.
    if (auto saved = save(); !saved) {
        log(LogLevel::Warn, "dialog",
            "the folders last used by file dialogs could not be kept in " + store_.string() + ": " +
                saved.error().display());
    }
}

Status RecentFolders::save() const {
    // An empty store_, as the default constructor leaves, turns saving off and reports success.
    if (store_.empty()) return {};
    // The configuration folder is the user's alone.
    TESSELLANE_CHECK(files::create_private_folders(store_.parent_path()));
    nlohmann::json json = nlohmann::json::object();
    // The whole map is written each time, so the file holds every remembered kind, not only the
    // one just changed.
    for (const auto& [kind, folder] : last_) json[kind] = folder;
    // A folder whose name is not UTF-8 is written replaced, so that it is not found next time.
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    TESSELLANE_TRY(auto file, files::TemporaryFile::beside(store_));
    TESSELLANE_CHECK(files::write_all(file.fd(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    return file.commit(store_);
}

std::string RecentFolders::start_folder(const FileDialogOptions& options, const std::string& documents,
                                        const std::string& home) const {
    // A remembered folder that has since gone is skipped; home is returned without any check.
    if (auto it = last_.find(folder_kind(options)); it != last_.end() && is_folder(it->second)) return it->second;
    return is_folder(documents) ? documents : home;
}

}  // namespace tessellane::framework::plugins
