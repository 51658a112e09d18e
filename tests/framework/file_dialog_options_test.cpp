#include <gtest/gtest.h>

#include "framework/plugins/file_dialog_options.hpp"

namespace tessellane::framework::plugins {
namespace {

Call call_with(nlohmann::json payload) {
    return Call{"plugin:dialog|open", Payload(std::move(payload)), Responder([](std::string) {}, [](nlohmann::json) {})};
}

TEST(FileDialogOptions, ReadFromTheOptionsObjectThePageSends) {
    auto folder = read_file_dialog_options(
        call_with({{"options", {{"directory", true}, {"multiple", false}, {"title", "Choose the folder"}}}}), false);
    EXPECT_EQ(folder.kind, FileDialogKind::OpenFolder);
    EXPECT_EQ(folder.title, "Choose the folder");
    EXPECT_FALSE(folder.multiple);

    auto save = read_file_dialog_options(
        call_with({{"options",
                    {{"defaultPath", "backup.db"},
                     {"filters", {{{"name", "Data file"}, {"extensions", {"db", "*"}}}, {{"name", "Empty"}, {"extensions", nlohmann::json::array()}}}}}}}),
        true);
    EXPECT_EQ(save.kind, FileDialogKind::Save);
    EXPECT_EQ(save.default_path, "backup.db");
    EXPECT_EQ(save.title, "Save File");
    ASSERT_EQ(save.filters.size(), 1u);  // a filter that matches nothing would hide every file
    EXPECT_EQ(save.filters[0].name, "Data file");
    EXPECT_EQ(save.filters[0].patterns, (std::vector<std::string>{"*.db", "*"}));

    auto many = read_file_dialog_options(call_with({{"options", {{"multiple", true}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}}), false);
    EXPECT_EQ(many.kind, FileDialogKind::OpenFile);
    EXPECT_TRUE(many.multiple);
    EXPECT_EQ(many.filters.size(), 1u);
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
        call_with({{"options", {{"directory", true}, {"filters", {{{"name", "DB"}, {"extensions", {"db"}}}}}}}}), false);
    EXPECT_EQ(read.kind, FileDialogKind::OpenFolder);
    EXPECT_TRUE(read.filters.empty());
}

}  // namespace
}  // namespace tessellane::framework::plugins
