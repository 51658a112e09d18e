/*
 * Tests small support pieces. StateRegistry keeps one object per type. LogFile formats lines,
 * holds its file to 40000 bytes, refuses anything but a regular file and reports failed writes.
 * log_text and log_target_text escape and cut untrusted text. The fatal startup messages are
 * checked word for word. Some tests set up their conditions with POSIX calls (mkfifo, setrlimit,
 * SIGXFSZ).
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "framework/log_file.hpp"
#include "framework/state_registry.hpp"
#include "shell/startup/fatal_messages.hpp"
#include "support/test_support.hpp"

namespace tessellane::framework {
namespace {

TEST(StateRegistry, TheFirstObjectOfATypeWins) {
    StateRegistry registry;
    EXPECT_EQ(registry.get<int>(), nullptr);
    EXPECT_TRUE(registry.manage(std::make_shared<int>(1)));
    // A second int is refused and the first one is kept; a std::string is a different type and is
    // accepted.
    EXPECT_FALSE(registry.manage(std::make_shared<int>(2)));
    EXPECT_TRUE(registry.manage(std::make_shared<std::string>("other type")));
    EXPECT_EQ(*registry.get<int>(), 1);
}

TEST(LogFile, LinesCarryUtcTimeTargetAndLevel) {
    auto time = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{7} +
                std::chrono::minutes{8} + std::chrono::seconds{9};
    // The layout is [date][time][target][level] followed by the message, with time in UTC.
    EXPECT_EQ(format_log_line(time, "webview", "INFO", "hello"), "[2024-03-05][07:08:09][webview][INFO] hello");
}

TEST(LogFile, AFileAtTheLimitIsBegunAnewAtOpen) {
    // Files of 40000 and 40001 bytes are emptied at open and one of 39990 is kept, so a file at or
    // over 40000 bytes is begun anew.
    for (auto [size, kept] : {std::pair{40000, false}, std::pair{40001, false}, std::pair{39990, true}}) {
        testing::TempDir dir;
        auto path = dir.path() / "logs" / "tessellane.log";
        std::filesystem::create_directories(path.parent_path());
        testing::write_file(path, std::string(static_cast<std::size_t>(size), 'x'));
        auto file = LogFile::open(path);
        ASSERT_TRUE(file) << file.error().display();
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
    // 39990 + 10 = 40000 is still within the limit.
    ASSERT_TRUE(file->write(std::string(10, 'a')));  // exactly 40000: stays
    EXPECT_EQ(std::filesystem::file_size(path), 40000u);
    // 40000 + 2 would pass the limit, so the file restarts and holds only the new record.
    ASSERT_TRUE(file->write("b\n"));
    EXPECT_EQ(testing::read_file(path), "b\n");
    // A record larger than the limit is refused: the file never grows past it.
    EXPECT_FALSE(file->write(std::string(50000, 'c')));
    EXPECT_EQ(testing::read_file(path), "b\n");
    // After the refused record, writing goes on normally.
    ASSERT_TRUE(file->write("d"));
    EXPECT_EQ(testing::read_file(path), "b\nd");
}

TEST(LogFile, AnythingButARegularFileAtThePathIsRefusedAtOnce) {
    testing::TempDir dir;
    // A FIFO with no reader would hold the opening, and with it the start, until one came.
    auto fifo = dir.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto folder = dir.path() / "folder.log";
    std::filesystem::create_directories(folder);
    // A FIFO, a directory and a character device are each refused.
    for (const auto& path : {fifo, folder, std::filesystem::path("/dev/null")}) {
        auto file = LogFile::open(path);
        EXPECT_FALSE(file) << path;
    }
    // The refused FIFO is left in place, not replaced by a log file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(LogFile, AFailedWriteIsAnError) {
    testing::TempDir dir;
    auto file = LogFile::open(dir.path() / "app.log");
    ASSERT_TRUE(file);
    // The file may not grow past 100 bytes: as on a full disk, the write fails.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, passing RLIMIT_FSIZE makes write fail with an error instead of ending
    // the process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 201 bytes pass the 100-byte limit. Limit and handler are restored before the result is
    // checked, so a failing check cannot leave them changed.
    auto written = file->write(std::string(200, 'x') + "\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
}

TEST(LogText, ControlCharactersAndBrokenTextAreWrittenAsEscapes) {
    struct Case {
        std::string_view text;
        std::string_view written;
    } cases[] = {
        {"plain text, 42 %", "plain text, 42 %"},
        {"one\n[2024-01-01][00:00:00][webview][ERROR] forged", "one\\n[2024-01-01][00:00:00][webview][ERROR] forged"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b]0;title\x07\x1b[31mred", "\\x1b]0;title\\x07\\x1b[31mred"},
        {std::string_view("nul\0after", 9), "nul\\x00after"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // UTF-8 stays, but C1 controls (CSI is U+009B) and bytes that are no UTF-8 do not.
        {"Zeile \xc3\xbc \xe2\x82\xac \xf0\x9d\x84\x9e", "Zeile \xc3\xbc \xe2\x82\xac \xf0\x9d\x84\x9e"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},
        {"\xff\xc0\xaf", "\\xff\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
    };
    // A newline is escaped so an injected text cannot start what looks like a new record. A
    // backslash is doubled so escapes stay unambiguous.
    for (const Case& c : cases) EXPECT_EQ(log_text(c.text, log_message_limit), c.written) << c.text;
}

TEST(LogText, SeparatorsAndBidirectionalControlsCannotForgeOrReorderARecord) {
    struct Case {
        std::string_view text;
        std::string_view written;
        std::string_view as_target;
    } cases[] = {
        {"a\u2028[ERROR] b", "a\\xe2\\x80\\xa8[ERROR] b", "a\\xe2\\x80\\xa8\\x5bERROR\\x5d b"},
        {"a\u2029b", "a\\xe2\\x80\\xa9b", "a\\xe2\\x80\\xa9b"},
        {"\u202a\u202b\u202c\u202d\u202e",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x80\\xae",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x80\\xae"},
        {"\u2066\u2067\u2068\u2069", "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9",
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        // Their neighbours are ordinary text and stay.
        {"\u2027\u202f\u2065\u206a\u2014", "\u2027\u202f\u2065\u206a\u2014", "\u2027\u202f\u2065\u206a\u2014"},
        {"webview:x][ERROR] spoof", "webview:x][ERROR] spoof", "webview:x\\x5d\\x5bERROR\\x5d spoof"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_text(c.text, log_message_limit), c.written) << c.text;
        // log_target_text also escapes '[' and ']' as \x5b and \x5d, because the target sits
        // inside brackets in the line format.
        EXPECT_EQ(log_target_text(c.text, log_target_limit), c.as_target) << c.text;
    }
}

TEST(LogText, ALongRecordIsCutAndSaysSo) {
    EXPECT_EQ(log_text(std::string(4096, 'a'), 4096), std::string(4096, 'a'));
    // The marker reports the whole input length: 50 × 1024 × 1024 = 52428800.
    EXPECT_EQ(log_text(std::string(50 * 1024 * 1024, 'a'), 4096),
              std::string(4096, 'a') + " [cut: 52428800 bytes in all]");
    // Neither a character nor an escape is split by the cut.
    EXPECT_EQ(log_text("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 7), "\xe2\x82\xac\xe2\x82\xac [cut: 9 bytes in all]");
    // The escaped newline would take 2 bytes, 3 + 2 = 5 > 4, so it is dropped whole and only "abc"
    // stays.
    EXPECT_EQ(log_text("abc\n", 4), "abc [cut: 4 bytes in all]");
}

TEST(LogFile, AFolderThatCannotBeCreatedIsAnError) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "blocker", "file");
    // A regular file standing where a folder is needed makes creating the log folder fail.
    EXPECT_FALSE(LogFile::open(dir.path() / "blocker" / "logs" / "a.log"));
}

TEST(FatalMessages, TextsLineByLine) {
    // The text names the missing data folder and the config folder that holds the data_location
    // file.
    EXPECT_EQ(shell::data_unavailable_message("/media/usb/data", "/home/u/.config/com.tessellane.app"),
              "Your Tessellane data folder is not available:\n\n/media/usb/data\n\n"
              "Reconnect the drive or restore the folder, then open Tessellane again.\n\n"
              "To start over with an empty database instead, delete the file named 'data_location' in:\n"
              "/home/u/.config/com.tessellane.app");
    // The text carries both the database path and the error's display text.
    EXPECT_EQ(
        shell::open_failure_message("/d/tessellane.db", "database error: file is not a database"),
        "The data file could not be opened:\n\n/d/tessellane.db\n\n"
        "Error: database error: file is not a database\n\n"
        "If another copy of Tessellane is running, close it. If the file is corrupted, restore it from a backup.");
}

}  // namespace
}  // namespace tessellane::framework
