#include "framework/updater/download.hpp"

#include <gtest/gtest.h>

#include "framework/updater/main_loop.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

namespace fs = std::filesystem;
using tessellane::testing::read_file;
using tessellane::testing::TempDir;
using tessellane::testing::write_file;

// A plain-HTTP server on the loopback in this process, on the same main context as the client.
class LocalServer {
public:
    LocalServer() {
        server_ = GObjectPtr<SoupServer>(soup_server_new(nullptr, nullptr));
        soup_server_add_handler(server_.get(), nullptr, &LocalServer::handle, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        GSList* uris = soup_server_get_uris(server_.get());
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::string body = std::string(300000, 'b');

private:
    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<LocalServer*>(data);
        std::string p = path;
        if (p == "/update.AppImage" || p == "/latest.json") {
            soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
            soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, self->body.data(),
                                             self->body.size());
        } else if (p == "/moved") {
            soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, "/update.AppImage");
        } else {
            soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
        }
    }

    GObjectPtr<SoupServer> server_;
    int port_ = 0;
};

class DownloadTest : public ::testing::Test {
protected:
    struct Outcome {
        bool done = false;
        Status status;
        std::uint64_t reported = 0;
        std::size_t reports = 0;
        std::optional<std::uint64_t> content_length;
    };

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

    LocalServer server;
    GObjectPtr<SoupSession> session = make_update_session();
    TempDir dir;
    fs::path target = dir.path() / "update.AppImage";
};

TEST_F(DownloadTest, WritesTheBodyAndReportsEveryChunk) {
    auto out = download(server.url("/update.AppImage"));
    ASSERT_TRUE(out.status) << out.status.error().display();
    EXPECT_EQ(read_file(target), server.body);
    EXPECT_EQ(out.reported, server.body.size());
    EXPECT_GT(out.reports, 1u);
    EXPECT_EQ(out.content_length, server.body.size());
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".partial")));

    // Redirects are followed.
    fs::remove(target);
    auto moved = download(server.url("/moved"));
    ASSERT_TRUE(moved.status) << moved.status.error().display();
    EXPECT_EQ(read_file(target), server.body);
}

TEST_F(DownloadTest, AFailedDownloadLeavesNoFileAndKeepsAnOldOne) {
    write_file(target, "kept");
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

    auto unreachable = download("http://127.0.0.1:1/update.AppImage");
    ASSERT_FALSE(unreachable.status);
    EXPECT_TRUE(unreachable.status.error().display().starts_with(
        "io error: could not reach the update server at http://127.0.0.1:1/update.AppImage: "))
        << unreachable.status.error().display();

    auto invalid = download("not a url");
    ASSERT_FALSE(invalid.status);
    EXPECT_EQ(invalid.status.error().display(), "the update address is not a valid http or https URL: not a url");

    EXPECT_EQ(read_file(target), "kept");
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".partial")));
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
    auto whole = fetch(server.body.size());
    ASSERT_TRUE(whole) << whole.error().display();
    EXPECT_EQ(*whole, server.body);
    auto too_big = fetch(server.body.size() - 1);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().display(), "io error: the answer from " + server.url("/latest.json") +
                                             " is larger than " + std::to_string(server.body.size() - 1) + " bytes");
}

}  // namespace
}  // namespace tessellane::updater
