/*
 * Exercises LogOutput against a pipe whose reader has stopped. Records must be dropped rather than
 * block, and the count and size of dropped records must be reported once room returns. A line
 * already begun must be finished before anything else, and a vanished reader must not end the
 * process. The fixture fills the pipe through a second descriptor, so the writer's own stays
 * blocking, and it arms an alarm whose handler flags any write that waited.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "framework/log_output.hpp"

namespace tessellane::framework {
namespace {

// Set only by the SIGALRM handler; being volatile sig_atomic_t lets the test body read what the
// handler stored.
volatile std::sig_atomic_t waited = 0;

// A pipe whose reader has stopped reading: its buffer is full and its write end blocks.
class StalledReader : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        writer = ends[1];
        ASSERT_EQ(::fcntl(reader, F_SETFL, O_NONBLOCK), 0);
        const std::string self = "/proc/self/fd/" + std::to_string(writer);
        // Opening the /proc path gives a new open file description for the same pipe, so the
        // O_NONBLOCK set here leaves the writer's flags alone, as checked below.
        int filler = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        // Writes 4096-byte chunks until one no longer fits, then single bytes until the pipe takes
        // none, so the pipe ends completely full; filled counts every byte taken.
        for (std::size_t chunk : {4096u, 1u}) {
            const std::string bytes(chunk, 'f');
            while (::write(filler, bytes.data(), bytes.size()) > 0) filled += bytes.size();
        }
        ::close(filler);
        ASSERT_EQ(::fcntl(writer, F_GETFL) & O_NONBLOCK, 0);
        // A write that waited for the reader would be ended by this alarm and say so.
        struct sigaction on_alarm {};
        on_alarm.sa_handler = [](int) { waited = 1; };
        ASSERT_EQ(::sigaction(SIGALRM, &on_alarm, &previous), 0);
        waited = 0;
        itimerval once{};
        once.it_value.tv_sec = 10;
        ASSERT_EQ(::setitimer(ITIMER_REAL, &once, nullptr), 0);
    }
    // The timer is disarmed before the earlier SIGALRM handler is restored, so a late alarm cannot
    // reach that handler.
    void TearDown() override {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous, nullptr);
        ::close(reader);
        if (writer >= 0) ::close(writer);
    }
    // Reads until read returns 0 or fails with nothing left, which the nonblocking reader does
    // instead of waiting.
    std::string drain() {
        std::string out;
        char buffer[65536];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }
    // Pads with 'r' so that each record, newline included, is exactly 4096 bytes; the byte counts
    // in the expected warnings rest on this.
    static std::string record(int number) {
        std::string line = "[2024-01-02][03:04:05][webview][INFO] " + std::to_string(number) + " ";
        return line + std::string(4096 - line.size() - 1, 'r') + "\n";
    }

    int reader = -1;
    int writer = -1;
    std::size_t filled = 0;
    struct sigaction previous {};
    const std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} +
                                                      std::chrono::hours{3} + std::chrono::minutes{4} +
                                                      std::chrono::seconds{5};
};

TEST_F(StalledReader, RecordsAreDroppedWithoutWaitingAndCountedOnceThereIsRoom) {
    LogOutput output(writer);
    for (int i = 0; i < 20; ++i) output.write(record(i), now);
    EXPECT_EQ(waited, 0) << "a write waited for the reader";
    EXPECT_EQ(drain(), std::string(filled, 'f'));

    output.write(record(20), now);
    output.write(record(21), now);
    // Twenty dropped records of 4096 bytes give 81920 bytes, and the warning comes ahead of the
    // first record written after room returns.
    EXPECT_EQ(drain(),
              "[2024-01-02][03:04:05][log][WARN] 20 log records (81920 bytes) could not be written to "
              "standard output\n" +
                  record(20) + record(21));
    EXPECT_EQ(::fcntl(writer, F_GETFL) & O_NONBLOCK, 0) << "the shared descriptor's flags were changed";
}

TEST_F(StalledReader, ALineBegunAsTheReaderStalledIsFinishedBeforeTheNext) {
    LogOutput output(writer);
    drain();
    // More than the pipe holds: the rest waits for room, and nothing is written into its middle.
    const std::string long_line = std::string(filled + 10000, 'l') + "\n";
    output.write(long_line, now);
    // Record 1 arrives while the long line is unfinished and is dropped; its count is written only
    // after the line's last byte, ahead of record 2.
    output.write(record(1), now);
    std::string seen = drain();
    output.write(record(2), now);
    seen += drain();
    output.write(record(3), now);
    seen += drain();
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(seen, long_line +
                        "[2024-01-02][03:04:05][log][WARN] 1 log record (4096 bytes) could not be written to "
                        "standard output\n" +
                        record(2) + record(3));
}

TEST_F(StalledReader, AReaderThatIsGoneEndsNothing) {
    drain();
    ::close(reader);
    // The reader slot gets a valid descriptor again so that TearDown's close still has one to
    // close.
    reader = ::open("/dev/null", O_RDONLY);
    LogOutput output(writer);
    output.write(record(1), now);  // SIGPIPE is not ignored here: a write to the pipe would end the test
    EXPECT_EQ(waited, 0);
}

}  // namespace
}  // namespace tessellane::framework
