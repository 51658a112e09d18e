/*
 * Tests download_file_async, fetch_text_async and make_download_dir. download runs a download on
 * the main loop, adds up the chunk sizes the progress callback reports and can cancel from the
 * first report. The fixture server gives a 300000-byte body, a redirect and a JSON path. The tests
 * show that success writes the target and leaves no ".partial" file, and that any failure leaves
 * an earlier target untouched and no partial file.
 */
#include "framework/updater/download.hpp"

#include <gtest/gtest.h>

#include "framework/updater/main_loop.hpp"
#include "framework/updater/test_server.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

namespace fs = std::filesystem;
using tessellane::testing::read_file;
using tessellane::testing::TempDir;
using tessellane::testing::write_file;

class DownloadTest : public ::testing::Test {
protected:
    struct Outcome {
        bool done = false;
        Status status;
        std::uint64_t reported = 0;
        std::size_t reports = 0;
        std::optional<std::uint64_t> content_length;
    };

    // cancel_on_first cancels the given cancellable inside the first progress report, so it needs
    // a non-null cancellable.
    Outcome download(const std::string& url, GCancellable* cancellable = nullptr, bool cancel_on_first = false) {
        Outcome out;
        download_file_async(
            session.get(), url, target, cancellable,
            [&](std::size_t chunk, std::optional<std::uint64_t> length) {
                out.reported += chunk;
                out.reports += 1;
                out.content_length = length;
                if (cancel_on_first) {
                    g_cancellable_cancel(cancellable);
                }
            },
            [&](Status status) {
                out.status = std::move(status);
                out.done = true;
            });
        EXPECT_FALSE(out.done) << "done must come from the main loop";
        EXPECT_TRUE(testing::run_until(out.done));
        return out;
    }

    void SetUp() override {
        // The server serves the same body at two paths; /moved only redirects to the first.
        server.answers["/update.AppImage"] = {body, ""};
        server.answers["/latest.json"] = {body, ""};
        server.answers["/moved"] = {"", "/update.AppImage"};
    }

    // 300000 bytes is large enough to arrive in more than one chunk, which the first test expects.
    std::string body = std::string(300000, 'b');
    testing::TestServer server;
    framework::GObjectPtr<SoupSession> session = make_update_session();
    TempDir dir;
    fs::path target = dir.path() / "update.AppImage";
};

TEST_F(DownloadTest, WritesTheBodyAndReportsEveryChunk) {
    auto out = download(server.url("/update.AppImage"));
    ASSERT_TRUE(out.status) << out.status.error().display();
    EXPECT_EQ(read_file(target), body);
    EXPECT_EQ(out.reported, body.size());
    EXPECT_GT(out.reports, 1u);
    // The reported content length equals the body size.
    EXPECT_EQ(out.content_length, body.size());
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".partial")));

    // Redirects are followed.
    fs::remove(target);
    auto moved = download(server.url("/moved"));
    ASSERT_TRUE(moved.status) << moved.status.error().display();
    EXPECT_EQ(read_file(target), body);
}

TEST_F(DownloadTest, AFailedDownloadLeavesNoFileAndKeepsAnOldOne) {
    write_file(target, "kept");
    // A stale partial file from an earlier run, which a failed download must also clear.
    write_file(target.string() + ".partial", "left by an earlier run");

    auto missing = download(server.url("/nothing-here"));
    ASSERT_FALSE(missing.status);
    EXPECT_EQ(missing.status.error().display(),
              "io error: the update server answered 404 Not Found for " + server.url("/nothing-here"));

    GCancellable* cancellable = g_cancellable_new();
    auto cancelled = download(server.url("/update.AppImage"), cancellable, true);
    g_object_unref(cancellable);
    ASSERT_FALSE(cancelled.status);
    EXPECT_EQ(cancelled.status.error().display(),
              "io error: the download from " + server.url("/update.AppImage") + " was cancelled");

    // Nothing listens on port 1, so the connection fails.
    auto unreachable = download("http://127.0.0.1:1/update.AppImage");
    ASSERT_FALSE(unreachable.status);
    EXPECT_TRUE(unreachable.status.error().display().starts_with(
        "io error: could not reach the update server at http://127.0.0.1:1/update.AppImage: "))
        << unreachable.status.error().display();

    auto invalid = download("not a url");
    ASSERT_FALSE(invalid.status);
    EXPECT_EQ(invalid.status.error().display(), "the update address is not a valid http or https URL: not a url");

    // After four failures the old target is still there and no partial file is left.
    EXPECT_EQ(read_file(target), "kept");
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".partial")));
}

TEST(DownloadDir, OnlyThisUserCanEnterIt) {
    auto made = make_download_dir();
    ASSERT_TRUE(made) << made.error().display();
    // Exactly owner read, write and execute (0700) is allowed, with nothing for group or others.
    EXPECT_EQ(fs::status(*made).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(*made);
}

TEST_F(DownloadTest, FetchesTextUpToItsLimit) {
    auto fetch = [&](std::size_t max_bytes) {
        bool done = false;
        Result<std::string> result = fail(Error::invalid("not run"));
        fetch_text_async(session.get(), server.url("/latest.json"), max_bytes, nullptr, [&](Result<std::string> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(testing::run_until(done));
        return result;
    };
    auto whole = fetch(body.size());
    ASSERT_TRUE(whole) << whole.error().display();
    EXPECT_EQ(*whole, body);
    // One byte under the body size is enough to refuse the answer, and the message names the
    // limit.
    auto too_big = fetch(body.size() - 1);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().display(), "io error: the answer from " + server.url("/latest.json") +
                                             " is larger than " + std::to_string(body.size() - 1) + " bytes");
}

}  // namespace
}  // namespace tessellane::updater
