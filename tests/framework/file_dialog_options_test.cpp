/*
 * Tests read_file_dialog_options and RecentFolders. read_file_dialog_options reads the page's
 * options object into a dialog kind, title, default path, multiple flag and filters, falling back
 * to defaults for keys that are misplaced or of the wrong type. Filters become case-insensitive
 * fnmatch patterns, with "All files" appended unless a catch-all is present. RecentFolders picks a
 * dialog's start folder from the one last used for the same kind, else the documents folder, else
 * home, and can keep these folders in a file readable by its owner alone.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "framework/plugins/file_dialog_folders.hpp"
#include "framework/plugins/file_dialog_options.hpp"
#include "support/test_support.hpp"

namespace tessellane::framework::plugins {
namespace {

// The responder does nothing, because only the payload matters when reading options.
Call call_with(nlohmann::json payload) {
    return Call{"plugin:dialog|open", Payload(std::move(payload)),
                Responder([](std::string) {}, [](nlohmann::json) {})};
}

TEST(FileDialogOptions, ReadFromTheOptionsObjectThePageSends) {
    auto folder = read_file_dialog_options(
        call_with({{"options", {{"directory", true}, {"multiple", false}, {"title", "Choose the folder"}}}}), false);
    EXPECT_EQ(folder.kind, FileDialogKind::OpenFolder);
    EXPECT_EQ(folder.title, "Choose the folder");
    // directory true gives OpenFolder, and the title is taken from the options.
    EXPECT_FALSE(folder.multiple);

    auto save =
        read_file_dialog_options(call_with({{"options",
                                             {{"defaultPath", "backup.db"},
                                              {"filters",
                                               {{{"name", "Data file"}, {"extensions", {"db", "*"}}},
                                                {{"name", "Empty"}, {"extensions", nlohmann::json::array()}}}}}}}),
                                 true);
    EXPECT_EQ(save.kind, FileDialogKind::Save);
    EXPECT_EQ(save.default_path, "backup.db");
    EXPECT_EQ(save.title, "Save File");
    ASSERT_EQ(save.filters.size(), 1u);  // a filter that matches nothing would hide every file
    EXPECT_EQ(save.filters[0].name, "Data file");
    // Each letter of "db" becomes a bracket holding both cases, "*" passes unchanged as match-all,
    // and the filter with no extensions is dropped.
    EXPECT_EQ(save.filters[0].patterns, (std::vector<std::string>{"*.[dD][bB]", "*"}));

    auto many = read_file_dialog_options(
        call_with({{"options", {{"multiple", true}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}}),
        false);
    EXPECT_EQ(many.kind, FileDialogKind::OpenFile);
    EXPECT_TRUE(many.multiple);
    // The page's one filter plus the appended "All files" makes two.
    EXPECT_EQ(many.filters.size(), 2u);
}

// Mirrors the dialog's matching: a name is shown if any one pattern matches it under fnmatch with
// no flags.
bool shown(const FileFilterSpec& filter, const char* name) {
    for (const auto& pattern : filter.patterns) {
        if (fnmatch(pattern.c_str(), name, 0) == 0) return true;
    }
    return false;
}

TEST(FileDialogOptions, FiltersMatchNamesInAnyCaseAndAllFilesIsAlwaysTheNextChoice) {
    auto read = read_file_dialog_options(
        call_with(
            {{"options", {{"filters", {{{"name", "Tessellane data file"}, {"extensions", {"db", "sqlite3"}}}}}}}}),
        false);
    ASSERT_EQ(read.filters.size(), 2u);
    for (const char* name : {"backup.db", "UPPER.DB", "Mixed.Db", "old.SQLite3"})
        EXPECT_TRUE(shown(read.filters[0], name)) << name;
    // "backup.dbx" fails because the pattern must match up to the end, and "db" fails because it
    // has no dot.
    for (const char* name : {"backup.dbx", "backup.csv", "db"}) EXPECT_FALSE(shown(read.filters[0], name)) << name;
    EXPECT_EQ(read.filters[1].name, "All files");
    EXPECT_TRUE(shown(read.filters[1], "notes.txt"));

    // A page's own catch-all filter is not doubled; no filters at all shows every file anyway.
    auto own = read_file_dialog_options(
        call_with(
            {{"options",
              {{"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}, {{"name", "Any"}, {"extensions", {"*"}}}}}}}}),
        true);
    // A page filter of "*" already counts as the catch-all, so "All files" is not appended.
    ASSERT_EQ(own.filters.size(), 2u);
    EXPECT_EQ(own.filters[1].name, "Any");
    // With no filters the list stays empty rather than holding only "All files".
    EXPECT_TRUE(read_file_dialog_options(call_with({{"options", nlohmann::json::object()}}), true).filters.empty());
}

class RecentFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder's name includes the process id, so separate test processes use separate
        // folders; TearDown deletes the whole tree.
        root = std::filesystem::temp_directory_path() / ("tessellane-recent-" + std::to_string(::getpid()));
        for (const char* name : {"home", "home/Documents", "backups", "exports", "lab"})
            std::filesystem::create_directories(root / name);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string at(const char* name) const { return (root / name).string(); }
    std::filesystem::path root;
};

TEST_F(RecentFoldersTest, ADialogOpensWhereItsKindWasLastUsedElseInTheDocumentsFolder) {
    const auto open_db = read_file_dialog_options(
        call_with({{"options", {{"filters", {{{"name", "Data file"}, {"extensions", {"db"}}}}}}}}), false);
    const auto save_db = read_file_dialog_options(
        call_with({{"options", {{"filters", {{{"name", "Data file"}, {"extensions", {"db"}}}}}}}}), true);
    const auto save_csv = read_file_dialog_options(
        call_with({{"options", {{"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}}), true);
    const auto folder = read_file_dialog_options(call_with({{"options", {{"directory", true}}}}), false);
    RecentFolders recent;
    const std::string documents = at("home/Documents"), home = at("home");

    // With nothing remembered, the documents folder is used if it exists, else home, and an empty
    // documents path also falls to home.
    EXPECT_EQ(recent.start_folder(save_db, documents, home), documents);
    EXPECT_EQ(recent.start_folder(save_db, at("no-such-folder"), home), home);
    EXPECT_EQ(recent.start_folder(folder, "", home), home);

    // For file dialogs the file's parent folder is kept, while a folder dialog keeps the chosen
    // folder itself.
    recent.remember(save_db, at("backups") + "/monday.db");
    recent.remember(save_csv, at("exports") + "/trials.csv");
    recent.remember(folder, at("lab"));
    // The open and save dialogs share the filter name "Data file" and so share one remembered
    // folder, while CSV keeps its own.
    EXPECT_EQ(recent.start_folder(open_db, documents, home),
              at("backups"));  // a backup is restored from where it was saved
    EXPECT_EQ(recent.start_folder(save_csv, documents, home), at("exports"));
    EXPECT_EQ(recent.start_folder(folder, documents, home), at("lab"));

    std::filesystem::remove_all(root / "exports");
    // A remembered folder that no longer exists is skipped, and the documents folder is used
    // instead.
    EXPECT_EQ(recent.start_folder(save_csv, documents, home), documents);
}

FileDialogOptions options_for(const char* filter, bool saving) {
    return read_file_dialog_options(
        call_with({{"options", {{"filters", {{{"name", filter}, {"extensions", {"x"}}}}}}}}), saving);
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(RecentFoldersTest, TheLastFolderOfEachKindIsKeptForTheNextStartInAFileOfTheUsersOwn) {
    const auto config = root / "config" / "com.tessellane.app";  // not there yet
    const auto store = config / recent_folders_file;
    const std::string documents = at("home/Documents"), home = at("home");
    // The umask is cleared while the store is written, so the 0600 and 0700 checks below cannot
    // come from a restrictive umask.
    const mode_t umask_before = ::umask(0);
    {
        RecentFolders first(store);
        EXPECT_EQ(first.start_folder(options_for("Data file", false), documents, home), documents);
        first.remember(options_for("Data file", true), at("backups") + "/monday.db");
        first.remember(options_for("CSV", true), at("exports") + "/trials.csv");
        // The second CSV remember replaces the first, so lab is the folder that is stored.
        first.remember(options_for("CSV", true), at("lab") + "/trials.csv");
    }
    ::umask(umask_before);
    RecentFolders next(store);
    EXPECT_EQ(next.start_folder(options_for("Data file", false), documents, home), at("backups"));
    EXPECT_EQ(next.start_folder(options_for("CSV", true), documents, home), at("lab"));
    // A kind never remembered falls back to the documents folder.
    EXPECT_EQ(next.start_folder(options_for("JSON", true), documents, home), documents);
    EXPECT_EQ(mode_of(store), 0600u);
    EXPECT_EQ(mode_of(config), 0700u);
    // Written through a temporary name that does not stay behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config)) names.push_back(entry.path().filename());
    // Only the store is left in the folder, so the temporary used to write it is gone.
    EXPECT_EQ(names, std::vector<std::string>{recent_folders_file});

    std::filesystem::remove_all(root / "backups");
    // A fresh reader whose stored folder has since been removed falls back too.
    EXPECT_EQ(RecentFolders(store).start_folder(options_for("Data file", false), documents, home), documents);
}

TEST_F(RecentFoldersTest, AStoreThatCannotBeReadKeepsNoFolderAndIsReplacedByTheNextChoice) {
    struct Case {
        const char* name;
        void (*arrange)(const std::filesystem::path&);
        // replaced tells whether remember can put a store in place of what arrange left at the
        // path.
        bool replaced;
    };
    const Case cases[] = {
        {"not JSON", [](const std::filesystem::path& p) { testing::write_file(p, "{\"file:CSV\": \"/tm"); }, true},
        {"not an object", [](const std::filesystem::path& p) { testing::write_file(p, "[\"/tmp\"]"); }, true},
        {"no text for a folder", [](const std::filesystem::path& p) { testing::write_file(p, "{\"file:CSV\": 7}"); },
         true},
        {"empty", [](const std::filesystem::path& p) { testing::write_file(p, ""); }, true},
        // A pipe would hold the start until something wrote to it.
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "x"); }, false},
    };
    const std::string documents = at("home/Documents"), home = at("home");
    for (const Case& c : cases) {
        const auto config = root / c.name;
        std::filesystem::create_directories(config);
        const auto store = config / recent_folders_file;
        c.arrange(store);
        RecentFolders recent(store);
        // An unreadable store yields no folders, and reading it must not block, which the FIFO
        // case covers.
        EXPECT_EQ(recent.start_folder(options_for("CSV", true), documents, home), documents) << c.name;
        recent.remember(options_for("CSV", true), at("exports") + "/a.csv");
        // Remembering works in memory even when the store could not be read.
        EXPECT_EQ(recent.start_folder(options_for("CSV", true), documents, home), at("exports")) << c.name;
        // The store is overwritten for a broken file or a FIFO, but a folder at that path stays,
        // so a fresh reader still finds nothing.
        EXPECT_EQ(RecentFolders(store).start_folder(options_for("CSV", true), documents, home),
                  c.replaced ? at("exports") : documents)
            << c.name;
    }
}

TEST(FileDialogOptions, KeysOutsideOptionsOrOfTheWrongTypeAreIgnored) {
    struct Case {
        const char* name;
        nlohmann::json payload;
        bool saving;
    };
    const Case cases[] = {
        {"top-level keys", {{"directory", true}, {"title", "x"}, {"defaultPath", "/tmp"}}, false},
        {"options not an object", {{"options", "directory"}}, false},
        {"wrong types", {{"options", {{"directory", "yes"}, {"title", 1}, {"filters", "csv"}}}}, false},
        {"a save cannot choose a folder or many", {{"options", {{"directory", true}, {"multiple", true}}}}, true},
        {"no payload object", nlohmann::json::array(), false},
    };
    for (const auto& c : cases) {
        auto read = read_file_dialog_options(call_with(c.payload), c.saving);
        EXPECT_EQ(read.kind, c.saving ? FileDialogKind::Save : FileDialogKind::OpenFile) << c.name;
        EXPECT_EQ(read.title, c.saving ? "Save File" : "Open File") << c.name;
        EXPECT_FALSE(read.multiple) << c.name;
        EXPECT_TRUE(read.default_path.empty()) << c.name;
        EXPECT_TRUE(read.filters.empty()) << c.name;
    }
}

TEST(FileDialogOptions, AFolderChooserHasNoFileFilters) {
    auto read = read_file_dialog_options(
        call_with({{"options", {{"directory", true}, {"filters", {{{"name", "DB"}, {"extensions", {"db"}}}}}}}}),
        false);
    EXPECT_EQ(read.kind, FileDialogKind::OpenFolder);
    // A folder chooser drops filters even when the page sends some.
    EXPECT_TRUE(read.filters.empty());
}

}  // namespace
}  // namespace tessellane::framework::plugins
