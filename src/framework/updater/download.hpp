#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "error/error.hpp"
#include "framework/gobject.hpp"

namespace tessellane::updater {

// An HTTP session for update traffic. It trusts the system's certificate store (the default TLS
// database) and asks for no content encoding, so that the progress reports count the bytes of the file.
framework::GObjectPtr<SoupSession> make_update_session();

// A fresh folder under the temporary folder that only this user can enter (0700): a download waits
// there for its signature check and install, out of reach of other users. The caller removes it.
Result<std::filesystem::path> make_download_dir();

// Called after each chunk arrives: its length, and the length the server announced, if it did.
using DownloadProgress = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// Both operations run on the thread-default main context of the caller, whose main loop drives them,
// and call done exactly once, from that loop, never before they return. Cancelling the cancellable
// ends them with an error. A redirect from https to another scheme is refused.

// Fetches a small text, such as the release manifest; a body above max_bytes is refused.
void fetch_text_async(SoupSession* session, const std::string& url, std::size_t max_bytes, GCancellable* cancellable,
                      std::function<void(Result<std::string>)> done);

// Downloads url to target through a temporary sibling (target + ".partial") that is renamed over
// target when the whole body has arrived; on any failure the partial file is removed.
void download_file_async(SoupSession* session, const std::string& url, const std::filesystem::path& target,
                         GCancellable* cancellable, DownloadProgress progress, std::function<void(Status)> done);

}  // namespace tessellane::updater
