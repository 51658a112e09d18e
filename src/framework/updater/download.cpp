/*
 * Runs one HTTP GET through libsoup and GIO asynchronously, either collecting a bounded text body
 * or streaming the body into a private partial file that is renamed into place. Each request lives
 * in a heap Transfer whose raw pointer is the user data of every callback. start sends the request
 * and on_sent checks the answer; read_next and on_read then loop chunk by chunk, with on_written
 * between reads for a file and on_closed after the last one. One operation is outstanding at a
 * time, and each path ends in one call to finish, which deletes the Transfer and reports to the
 * matching done callback.
 */
#include "framework/updater/download.hpp"

#include <system_error>
#include <utility>

#include "framework/updater/run_later.hpp"

namespace tessellane::updater {

namespace {

// A read returns at most this many bytes, so a text answer is refused within one chunk of passing
// max_bytes and is never appended past it.
constexpr gsize chunk_size = 64 * 1024;

template <class T>
framework::GObjectPtr<T> adopt(T* object) {
    return framework::GObjectPtr<T>(object);
}

// One request from the first byte sent to the done callback; deletes itself when done.
struct Transfer {
    framework::GObjectPtr<SoupSession> session;
    framework::GObjectPtr<GCancellable> cancellable;
    framework::GObjectPtr<SoupMessage> message;
    framework::GObjectPtr<GInputStream> input;
    framework::GObjectPtr<GOutputStream> output;  // only for a file download
    std::string url;
    bool at_end = false;
    // Set only when the response uses Content-Length framing; then the body must end at exactly
    // that many bytes.
    std::optional<std::uint64_t> content_length;
    std::uint64_t received = 0;
    framework::GBytesPtr chunk;  // kept alive while it is being written

    // A text fetch.
    std::size_t max_bytes = 0;
    std::string text;
    std::function<void(Result<std::string>)> text_done;

    // A file download.
    std::filesystem::path target;
    std::filesystem::path partial;
    DownloadProgress progress;
    std::function<void(Status)> file_done;

    bool file = false;
    bool is_file() const { return file; }
};

// Called from finish on every path. An output still open here means the download failed, because
// on_closed drops it before a successful finish.
void release_streams(Transfer& t) {
    if (t.input) {
        // A body stream closed before its end would otherwise read the rest of it first, blocking the loop.
        framework::GObjectPtr<GCancellable> quick;
        // At the end of the body a plain close is enough, so the pre-cancelled cancellable is used
        // only for a stream that was broken off early.
        if (!t.at_end) {
            quick = adopt(g_cancellable_new());
            g_cancellable_cancel(quick.get());
        }
        g_input_stream_close(t.input.get(), quick.get(), nullptr);
        t.input.reset();
    }
    if (t.output) {
        g_output_stream_close(t.output.get(), nullptr, nullptr);
        t.output.reset();
    }
}

// Takes back ownership of the Transfer, so it is deleted when this returns, after done has run;
// nothing may touch the raw pointer afterwards.
void finish(Transfer* raw, Status status) {
    std::unique_ptr<Transfer> t(raw);
    release_streams(*t);
    if (t->is_file()) {
        // partial stays empty until open_partial has created the file, so a failure before that
        // point removes nothing.
        if (!status && !t->partial.empty()) {
            std::error_code ec;
            std::filesystem::remove(t->partial, ec);
        }
        if (t->file_done) {
            t->file_done(std::move(status));
        }
    } else if (t->text_done) {
        t->text_done(status ? Result<std::string>(std::move(t->text)) : fail(std::move(status.error())));
    }
}

// A cancellation is reported in the transfer's own words, naming its url, rather than with GIO's
// message; any other error gets doing as its prefix.
Error failure_from(const Transfer& t, GError* error, const std::string& doing) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return Error::io_condition("the download from " + t.url + " was cancelled");
    }
    return Error::io_condition(doing + ": " + error->message);
}

// Owns error from here, so the GError is freed only after its message has been copied into the
// Error.
void finish_on_error(Transfer* t, GError* error, const std::string& doing) {
    framework::GErrorPtr owned(error);
    finish(t, fail(failure_from(*t, error, doing)));
}

// For failures found before anything was started: done must still come from the loop.
void finish_later(Transfer* t, Error error) {
    run_later([t, error = std::move(error)]() mutable { finish(t, fail(std::move(error))); });
}

void read_next(Transfer* t);

// Runs after the partial file has been flushed and closed; only then is it renamed over target, so
// target never holds a cut-off body.
void on_closed(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    GError* error = nullptr;
    bool closed = g_output_stream_close_finish(G_OUTPUT_STREAM(stream), result, &error);
    t->output.reset();
    if (!closed) {
        finish_on_error(t, error, "could not write the download to " + t->partial.string());
        return;
    }
    std::error_code ec;
    // A failed rename leaves the partial file in place, and finish removes it because the status
    // is a failure.
    std::filesystem::rename(t->partial, t->target, ec);
    if (ec) {
        finish(t,
               fail(Error::io_condition("could not move the download to " + t->target.string() + ": " + ec.message())));
        return;
    }
    finish(t, {});
}

// Resumes the read loop once the whole chunk is written. The progress callback receives this
// chunk's length, not a running total.
void on_written(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    GError* error = nullptr;
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error)) {
        finish_on_error(t, error, "could not write the download to " + t->partial.string());
        return;
    }
    std::size_t length = g_bytes_get_size(t->chunk.get());
    t->chunk.reset();
    if (t->progress) {
        t->progress(length, t->content_length);
    }
    read_next(t);
}

// Handles one read result. An empty chunk means the body ended; otherwise the bytes are counted,
// then appended to text or handed to the file writer.
void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    GError* error = nullptr;
    framework::GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error));
    if (!bytes) {
        finish_on_error(t, error, "the download from " + t->url + " broke off");
        return;
    }
    std::size_t length = g_bytes_get_size(bytes.get());
    if (length == 0) {
        t->at_end = true;
        // With Content-Length 1000 and 900 bytes received, the end is refused as a cut-off answer
        // instead of being accepted.
        if (t->content_length && *t->content_length != t->received) {
            finish(t, fail(Error::io_condition("the download from " + t->url + " ended after " +
                                               std::to_string(t->received) + " of " +
                                               std::to_string(*t->content_length) + " bytes")));
            return;
        }
        if (t->is_file()) {
            g_output_stream_close_async(t->output.get(), G_PRIORITY_DEFAULT, t->cancellable.get(), on_closed, t);
        } else {
            finish(t, {});
        }
        return;
    }
    t->received += length;
    if (!t->is_file()) {
        // Checked after counting but before appending. With max_bytes 1048576, a chunk that brings
        // received to 1048577 is refused, so text never holds more than max_bytes.
        if (t->received > t->max_bytes) {
            finish(t, fail(Error::io_condition("the answer from " + t->url + " is larger than " +
                                               std::to_string(t->max_bytes) + " bytes")));
            return;
        }
        gsize size = 0;
        const auto* bytes_data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        t->text.append(bytes_data, size);
        read_next(t);
        return;
    }
    // Moved into the Transfer because the asynchronous write uses the data pointer until
    // on_written runs.
    t->chunk = std::move(bytes);
    gsize size = 0;
    const void* chunk_data = g_bytes_get_data(t->chunk.get(), &size);
    g_output_stream_write_all_async(t->output.get(), chunk_data, size, G_PRIORITY_DEFAULT, t->cancellable.get(),
                                    on_written, t);
}

void read_next(Transfer* t) {
    g_input_stream_read_bytes_async(t->input.get(), chunk_size, G_PRIORITY_DEFAULT, t->cancellable.get(), on_read, t);
}

// Creates target + ".partial" with owner-only access. g_file_create fails on an existing file,
// which is why an old one is removed first.
Status open_partial(Transfer& t) {
    t.partial = t.target;
    t.partial += ".partial";
    std::error_code ec;
    std::filesystem::remove(t.partial, ec);  // left by an earlier, broken-off download
    framework::GObjectPtr<GFile> file(g_file_new_for_path(t.partial.c_str()));
    GError* error = nullptr;
    GFileOutputStream* stream = g_file_create(file.get(), G_FILE_CREATE_PRIVATE, t.cancellable.get(), &error);
    if (stream == nullptr) {
        t.partial.clear();  // not ours to remove
        framework::GErrorPtr owned(error);
        return fail(Error::io_condition("could not create " + t.target.string() + ".partial: " + error->message));
    }
    t.output = adopt(G_OUTPUT_STREAM(stream));
    return {};
}

// Handles the server's first answer: checks transport, status code and scheme, learns the
// announced length, and only then opens the partial file, so a refused answer never creates one.
void on_sent(GObject* session, GAsyncResult* result, gpointer data) {
    auto* t = static_cast<Transfer*>(data);
    GError* error = nullptr;
    t->input = adopt(soup_session_send_finish(SOUP_SESSION(session), result, &error));
    if (!t->input) {
        finish_on_error(t, error, "could not reach the update server at " + t->url);
        return;
    }
    guint status = soup_message_get_status(t->message.get());
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
        const char* reason = soup_message_get_reason_phrase(t->message.get());
        finish(t, fail(Error::io_condition("the update server answered " + std::to_string(status) +
                                           (reason != nullptr && *reason != '\0' ? " " + std::string(reason) : "") +
                                           " for " + t->url)));
        return;
    }
    // The endpoint rule (https only) must not be undone by a redirect.
    framework::Owned<GUri, g_uri_unref> asked(g_uri_parse(t->url.c_str(), G_URI_FLAGS_NONE, nullptr));
    // Only an https request is held to this check; an http request is not checked here.
    bool asked_https = asked != nullptr && g_str_equal(g_uri_get_scheme(asked.get()), "https");
    if (asked_https && !g_str_equal(g_uri_get_scheme(soup_message_get_uri(t->message.get())), "https")) {
        finish(t, fail(Error::io_condition("the update server redirected " + t->url +
                                           " to an address that does not use https")));
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(t->message.get());
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        t->content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    }
    // Refuses an announced oversize text before reading any of it; an unannounced one is caught
    // while reading, in on_read.
    if (!t->is_file() && t->content_length && *t->content_length > t->max_bytes) {
        finish(t, fail(Error::io_condition("the answer from " + t->url + " is larger than " +
                                           std::to_string(t->max_bytes) + " bytes")));
        return;
    }
    if (t->is_file()) {
        if (auto opened = open_partial(*t); !opened) {
            finish(t, std::move(opened));
            return;
        }
    }
    read_next(t);
}

// Hands ownership from the unique_ptr to the raw pointer passed through the callbacks; from here
// only finish deletes it.
void start(std::unique_ptr<Transfer> owned, SoupSession* session, GCancellable* cancellable) {
    Transfer* t = owned.release();
    t->session = framework::share(session);
    t->cancellable = framework::share(cancellable);
    t->message = adopt(soup_message_new(SOUP_METHOD_GET, t->url.c_str()));
    if (!t->message) {
        finish_later(t, Error::invalid("the update address is not a valid http or https URL: " + t->url));
        return;
    }
    soup_session_send_async(session, t->message.get(), G_PRIORITY_DEFAULT, cancellable, on_sent, t);
}

}  // namespace

framework::GObjectPtr<SoupSession> make_update_session() {
    // libsoup's own default TLS database is the system's; timeout is seconds of silence per read.
    auto session = adopt(
        SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "user-agent", "tessellane-updater", "timeout", 60u, nullptr)));
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    return session;
}

// g_dir_make_tmp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700.
Result<std::filesystem::path> make_download_dir() {
    GError* error = nullptr;
    framework::GCharsPtr made(g_dir_make_tmp("tessellane-update-XXXXXX", &error));
    if (made == nullptr) {
        framework::GErrorPtr owned(error);
        return fail(Error::io_condition(std::string("could not make a folder for the download: ") + error->message));
    }
    return std::filesystem::path(made.get());
}

void fetch_text_async(SoupSession* session, const std::string& url, std::size_t max_bytes, GCancellable* cancellable,
                      std::function<void(Result<std::string>)> done) {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->max_bytes = max_bytes;
    t->text_done = std::move(done);
    start(std::move(t), session, cancellable);
}

void download_file_async(SoupSession* session, const std::string& url, const std::filesystem::path& target,
                         GCancellable* cancellable, DownloadProgress progress, std::function<void(Status)> done) {
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->target = target;
    t->progress = std::move(progress);
    t->file_done = std::move(done);
    t->file = true;
    start(std::move(t), session, cancellable);
}

}  // namespace tessellane::updater
