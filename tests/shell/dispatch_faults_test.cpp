// Calls that once ended the program: each gets an answer, and the program goes on.

#include <filesystem>
#include <stdexcept>

#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names the file system takes, whose "-wal" or ".db.partial" sibling it does not.
std::vector<std::string> longest_names() {
    std::vector<std::string> names;
    for (std::size_t bytes = 252; bytes <= 255; ++bytes) names.push_back(std::string(bytes - 3, 'b') + ".db");
    std::string cjk;
    for (int i = 0; i < 84; ++i) cjk += "\xE6\xBC\xA2";  // U+6F22, three bytes
    names.push_back(cjk + ".db");
    return names;
}

class LongNames : public ShellTest {};

TEST_F(LongNames, BackupsUnderTheLongestNamesAreDescribedAndRestored) {
    const fs::path shelf = temp.path() / "shelf";
    fs::create_directories(shelf);
    ok("create_patient", R"({"input":{"first_name":"Ada","last_name":"Byron"}})");
    ASSERT_EQ(ok("backup_database", json({{"dest", (shelf / "short.db").string()}}).dump()), nullptr);
    ok("create_patient", R"({"input":{"first_name":"Bea","last_name":"Byron"}})");

    for (const std::string& name : longest_names()) {
        SCOPED_TRACE(name.size());
        const fs::path backup = shelf / name;
        fs::copy_file(shelf / "short.db", backup, fs::copy_options::overwrite_existing);

        Reply described = call_value("describe_backup", {{"src", backup.string()}});
        ASSERT_TRUE(described.resolved) << described.refusal();
        EXPECT_EQ(described.value()["patients"], 1);

        Reply restored = call_value("restore_database", {{"src", backup.string()}});
        ASSERT_TRUE(restored.resolved) << restored.refusal();
        EXPECT_EQ(ok("list_patients", R"({"includeArchived":true})").size(), 1u);

        // The backup is answered either way; a refused one leaves nothing under the name.
        fs::remove(backup);
        Reply written = call_value("backup_database", {{"dest", backup.string()}});
        EXPECT_EQ(written.answers, 1);
        EXPECT_EQ(fs::exists(backup), written.resolved.has_value()) << written.refusal();
    }
}

// A context whose injected values throw, as a runtime failure deep inside a command would.
class ThrowingContext : public shell::DispatchContext {
public:
    db::Db* db() const override { throw std::runtime_error("the state could not be read"); }
    const commands::AppHandle& app() const override {
        throw fs::filesystem_error("cannot examine", fs::path("/x"),
                                   std::make_error_code(std::errc::filename_too_long));
    }
};

TEST(TableCatch, WhatACommandThrowsIsRefusedWithItsText) {
    const ThrowingContext context;
    struct Case {
        const char* name;
        const char* args;
        const char* text;
    };
    const Case cases[] = {
        {"get_setting", R"({"key":"k"})", "the state could not be read"},
        {"get_data_file_path", "{}", "filesystem error: cannot examine: File name too long [/x]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = dispatch(context, c.name, json::parse(c.args));
        EXPECT_TRUE(reply.handled);
        EXPECT_EQ(reply.answers, 1);
        EXPECT_EQ(reply.refusal(), std::string("the command could not be completed: ") + c.text);
    }
}

}  // namespace
}  // namespace tessellane::testing
