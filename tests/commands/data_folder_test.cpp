/*
 * Checks how the data folder is chosen. files::app_data_dir, app_config_dir and app_log_dir derive
 * the app's folders from a PathEnvironment. commands::custom_data_dir judges the pointer file's
 * text as absent, valid or unusable. data_dir and get_data_file_path use a valid folder, or else
 * fall back to the app data folder, and turn a missing home into an Invalid error. TestApp gives
 * each test its own root, environment and pointer file.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/data_files.hpp"
#include "files/path_resolver.hpp"
#include "support/test_app.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;
using commands::CustomDirAbsent;
using commands::CustomDirState;
using commands::CustomDirUnusable;
using commands::CustomDirValid;

TEST(PathResolver, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* what;
        files::PathEnvironment env;
        const char* data;
        const char* config;
    };
    // Relative or empty XDG values count as unset, so rel/data falls back to HOME. An empty HOME
    // falls back to the fourth field.
    const Case cases[] = {
        {"xdg homes",
         {"/x/data", "/x/config", "/home/u", "/pw"},
         "/x/data/com.tessellane.app",
         "/x/config/com.tessellane.app"},
        {"home only",
         {std::nullopt, std::nullopt, "/home/u", "/pw"},
         "/home/u/.local/share/com.tessellane.app",
         "/home/u/.config/com.tessellane.app"},
        {"relative and empty xdg ignored",
         {"rel/data", "", "/home/u", std::nullopt},
         "/home/u/.local/share/com.tessellane.app",
         "/home/u/.config/com.tessellane.app"},
        {"passwd home when HOME is empty",
         {std::nullopt, std::nullopt, "", "/pw"},
         "/pw/.local/share/com.tessellane.app",
         "/pw/.config/com.tessellane.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files::app_data_dir(c.env).value(), fs::path(c.data));
        EXPECT_EQ(files::app_config_dir(c.env).value(), fs::path(c.config));
        // In every case the log folder is the data folder plus logs.
        EXPECT_EQ(files::app_log_dir(c.env).value(), fs::path(c.data) / "logs");
    }
}

// With nothing to go on, every folder fails. An absolute XDG data home on its own rescues only the
// data folder, because the config folder still has no home.
TEST(PathResolver, FailsWithoutAnyHome) {
    files::PathEnvironment none{std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(files::app_data_dir(none).error().display(), "could not determine the home folder");
    EXPECT_FALSE(files::app_config_dir(none).has_value());
    EXPECT_FALSE(files::app_log_dir(none).has_value());
    // The data home alone is enough for the data folder.
    none.xdg_data_home = "/d";
    EXPECT_EQ(files::app_data_dir(none).value(), fs::path("/d/com.tessellane.app"));
    EXPECT_FALSE(files::app_config_dir(none).has_value());
}

TEST(DataFolder, WithoutPointerIsTheAppDataFolder) {
    TestApp app;
    EXPECT_TRUE(std::holds_alternative<CustomDirAbsent>(commands::custom_data_dir(app)));
    EXPECT_EQ(commands::data_dir(app).value(), app.app_data_folder());
    EXPECT_EQ(commands::get_data_file_path(app), (app.app_data_folder() / "tessellane.db").string());
    EXPECT_FALSE(fs::exists(app.app_data_folder())) << "resolution creates nothing";
}

// Flattens a state to one string so each case can state its expectation as plain text: the folder
// as kept for valid, and the pointer's trimmed text for unusable.
std::string describe(const CustomDirState& state) {
    if (auto* v = std::get_if<CustomDirValid>(&state)) {
        return "valid:" + v->folder.string();
    }
    if (auto* u = std::get_if<CustomDirUnusable>(&state)) {
        return "unusable:" + u->text;
    }
    return "absent";
}

TEST(DataFolder, PointerFileIsJudgedByItsTrimmedText) {
    TestApp app;
    // good holds an empty tessellane.db, which is enough to be valid. The other folders lack the
    // file, hold a folder or a dangling link under its name, or are reached through a directory
    // link.
    const fs::path good = app.root() / "lab";
    fs::create_directories(good);
    write_file(good / "tessellane.db", "");
    const fs::path empty_folder = app.root() / "empty";
    fs::create_directories(empty_folder);
    const fs::path plain_file = app.root() / "plain";
    write_file(plain_file, "x");
    const fs::path db_is_folder = app.root() / "odd";
    fs::create_directories(db_is_folder / "tessellane.db");
    const fs::path dangling = app.root() / "dangling";
    fs::create_directories(dangling);
    fs::create_symlink(app.root() / "nowhere.db", dangling / "tessellane.db");
    const fs::path linked = app.root() / "link-to-lab";
    fs::create_directory_symlink(good, linked);

    const std::string g = good.string();
    struct Case {
        std::string content;
        std::string expected;
    };
    // The pointer's text is trimmed at both ends and then taken whole. A trailing slash is kept, a
    // second line is not split off, and text that is only white space or is not UTF-8 counts as
    // absent. A folder whose tessellane.db entry is itself a folder still counts as valid, while a
    // dangling link does not.
    const Case cases[] = {
        {g, "valid:" + g},
        {g + "\n", "valid:" + g},
        {"  \t" + g + " \r\n", "valid:" + g},
        {"\xE2\x80\x83" + g + "\xC2\xA0\xE3\x80\x80", "valid:" + g},  // Unicode white space
        {"", "absent"},
        {" \n\t\r ", "absent"},
        {"\xC2\xA0\xE2\x80\xA8", "absent"},
        {g + "\xFF", "absent"},  // not UTF-8
        {empty_folder.string(), "unusable:" + empty_folder.string()},
        {(app.root() / "missing").string() + "\n", "unusable:" + (app.root() / "missing").string()},
        {plain_file.string(), "unusable:" + plain_file.string()},
        {db_is_folder.string(), "valid:" + db_is_folder.string()},
        {dangling.string(), "unusable:" + dangling.string()},
        {linked.string(), "valid:" + linked.string()},
        {g + "/", "valid:" + g + "/"},
        {g + "\nsecond line", "unusable:" + g + "\nsecond line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Each write replaces the previous pointer, so every case is judged on its own within the
        // same app.
        app.write_pointer(c.content);
        CustomDirState state = commands::custom_data_dir(app);
        EXPECT_EQ(describe(state), c.expected);
        // Only a valid pointer moves the data folder; the rest fall back to the app data folder.
        fs::path expected_folder = std::holds_alternative<CustomDirValid>(state)
                                       ? std::get<CustomDirValid>(state).folder
                                       : app.app_data_folder();
        EXPECT_EQ(commands::data_dir(app).value(), expected_folder);
        EXPECT_EQ(commands::get_data_file_path(app), (expected_folder / "tessellane.db").string());
    }
}

TEST(DataFolder, UnreadablePointerOrConfigFolderCountsAsAbsent) {
    TestApp app;
    // A folder where the pointer file should be cannot be read as text. Like a missing config
    // home, that counts as absent.
    fs::create_directories(app.pointer_file());  // a folder where the file must be
    EXPECT_EQ(describe(commands::custom_data_dir(app)), "absent");

    TestApp no_config;
    no_config.env.xdg_config_home.reset();
    EXPECT_EQ(describe(commands::custom_data_dir(no_config)), "absent");
    EXPECT_EQ(commands::data_dir(no_config).value(), no_config.app_data_folder());
}

TEST(DataFolder, RelativePointerCountsFromTheWorkingFolder) {
    TestApp app;
    fs::create_directories(app.root() / "rel");
    write_file(app.root() / "rel" / "tessellane.db", "");
    app.write_pointer("rel\n");
    const fs::path previous = fs::current_path();
    // Every call is made before the working folder is restored and before anything is checked, so
    // no failed check can leave the process in the temporary folder. The relative text stays
    // relative in all three results.
    fs::current_path(app.root());
    CustomDirState inside = commands::custom_data_dir(app);
    auto folder = commands::data_dir(app);
    auto text = commands::get_data_file_path(app);
    fs::current_path(previous);
    EXPECT_EQ(describe(inside), "valid:rel");
    EXPECT_EQ(folder.value(), fs::path("rel"));
    EXPECT_EQ(text.value(), "rel/tessellane.db");
    // Back in the original working folder, rel names nothing with a data file, so the same pointer
    // is now unusable.
    EXPECT_EQ(describe(commands::custom_data_dir(app)), "unusable:rel");
}

TEST(DataFolder, NoHomeFolderIsAnErrorNotACrash) {
    TestApp app;
    // Clearing the whole environment leaves no home and no config folder, so the pointer is absent
    // and the data folder fails.
    app.env = {};
    EXPECT_EQ(describe(commands::custom_data_dir(app)), "absent");
    const std::string reason = "there is no folder for the data file: could not determine the home folder";
    auto folder = commands::data_dir(app);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(folder.error().display(), reason);
    // The page gets the reason as an error, never as if it were a path.
    auto path = commands::get_data_file_path(app);
    ASSERT_FALSE(path.has_value()) << *path;
    EXPECT_EQ(path.error().display(), reason);

    // A valid custom folder needs no data home.
    TestApp custom;
    fs::create_directories(custom.root() / "lab");
    write_file(custom.root() / "lab" / "tessellane.db", "");
    custom.write_pointer((custom.root() / "lab").string());
    // Only the data home goes; the config home still locates the pointer.
    custom.env.xdg_data_home.reset();
    EXPECT_EQ(commands::data_dir(custom).value(), custom.root() / "lab");
}

TEST(DataFolder, PathTextReplacesInvalidUtf8) {
    TestApp app;
    // The invalid byte sits in the data home. Only the returned text swaps it for a replacement
    // sequence, as the expected path shows.
    app.env.xdg_data_home = (app.root() / "caf\xE9").string();
    EXPECT_EQ(commands::get_data_file_path(app),
              (app.root() / "caf\xEF\xBF\xBD" / "com.tessellane.app" / "tessellane.db").string());
}

}  // namespace
}  // namespace tessellane::testing
