#include <gtest/gtest.h>

#include <fstream>

#include "framework/log_file.hpp"
#include "framework/state_registry.hpp"
#include "framework/text.hpp"
#include "shell/startup/fatal_messages.hpp"
#include "support/test_support.hpp"

namespace tessellane::framework {
namespace {

TEST(Wildcard, MatchesLikeShellPatterns) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"https://*", "https://example.org/a?b", true}, {"https://*", "http://example.org", false},
        {"mailto:*", "mailto:a@b.c", true},             {"tel:*", "tel:", true},
        {"main", "main", true},                          {"main", "main2", false},
        {"a*b*c", "aXXbYYc", true},                      {"a*b*c", "aXXbYY", false},
        {"?x", "ax", true},                              {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(StateRegistry, TheFirstObjectOfATypeWins) {
    StateRegistry registry;
    EXPECT_EQ(registry.get<int>(), nullptr);
    EXPECT_TRUE(registry.manage(std::make_shared<int>(1)));
    EXPECT_FALSE(registry.manage(std::make_shared<int>(2)));
    EXPECT_TRUE(registry.manage(std::make_shared<std::string>("other type")));
    EXPECT_EQ(*registry.get<int>(), 1);
}

TEST(LogFile, LinesCarryUtcTimeTargetAndLevel) {
    auto time = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{7} +
                std::chrono::minutes{8} + std::chrono::seconds{9};
    EXPECT_EQ(format_log_line(time, "webview", "INFO", "hello"), "[2024-03-05][07:08:09][webview][INFO] hello");
}

TEST(LogFile, AFileAtTheLimitIsBegunAnewAtOpen) {
    for (auto [size, kept] : {std::pair{40000, false}, std::pair{40001, false}, std::pair{39990, true}}) {
        testing::TempDir dir;
        auto path = dir.path() / "logs" / "tessellane.log";
        std::filesystem::create_directories(path.parent_path());
        testing::write_file(path, std::string(static_cast<std::size_t>(size), 'x'));
        auto file = LogFile::open(path);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(std::filesystem::file_size(path), kept ? static_cast<std::uintmax_t>(size) : 0u) << size;
    }
}

TEST(LogFile, ARecordThatWouldPassTheLimitStartsANewFile) {
    testing::TempDir dir;
    auto path = dir.path() / "logs" / "app.log";  // the folder is created
    std::filesystem::create_directories(path.parent_path());
    testing::write_file(path, std::string(39990, 'x'));
    auto file = LogFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string(10, 'a')));  // exactly 40000: stays
    EXPECT_EQ(std::filesystem::file_size(path), 40000u);
    ASSERT_TRUE(file->write("b\n"));
    EXPECT_EQ(testing::read_file(path), "b\n");
    // A record larger than the limit still goes into an empty file.
    ASSERT_TRUE(file->write(std::string(50000, 'c')));
    ASSERT_TRUE(file->write("d"));
    EXPECT_EQ(testing::read_file(path), "d");
}

TEST(LogFile, AFolderThatCannotBeCreatedIsAnError) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "blocker", "file");
    EXPECT_FALSE(LogFile::open(dir.path() / "blocker" / "logs" / "a.log"));
}

TEST(FatalMessages, TextsLineByLine) {
    EXPECT_EQ(shell::data_unavailable_message("/media/usb/data", "/home/u/.config/com.tessellane.app"),
              "Your Tessellane data folder is not available:\n\n/media/usb/data\n\n"
              "Reconnect the drive or restore the folder, then open Tessellane again.\n\n"
              "To start over with an empty database instead, delete the file named 'data_location' in:\n"
              "/home/u/.config/com.tessellane.app");
    EXPECT_EQ(shell::open_failure_message("/d/tessellane.db", "database error: file is not a database"),
              "The data file could not be opened:\n\n/d/tessellane.db\n\n"
              "Error: database error: file is not a database\n\n"
              "If another copy of Tessellane is running, close it. If the file is corrupted, restore it from a backup.");
}

}  // namespace
}  // namespace tessellane::framework
