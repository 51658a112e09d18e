#pragma once

// What the updater plug-in sends the page: the check's answer and the download's progress events.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "framework/updater/manifest.hpp"
#include "framework/updater/semver.hpp"

namespace tessellane::framework::plugins {

inline constexpr const char* update_progress_event = "updater://download-progress";

// The page passes "rid" back to name the offer it downloads.
inline nlohmann::json update_offer(std::uint64_t rid, const updater::Version& current,
                                   const updater::AvailableUpdate& update) {
    return {
        {"rid", rid},
        {"currentVersion", updater::to_string(current)},
        {"version", updater::to_string(update.version)},
        {"date", update.pub_date ? nlohmann::json(*update.pub_date) : nlohmann::json(nullptr)},
        {"body", update.notes},
    };
}

inline nlohmann::json download_started(std::optional<std::uint64_t> content_length) {
    return {{"event", "Started"},
            {"data", {{"contentLength", content_length ? nlohmann::json(*content_length) : nlohmann::json(nullptr)}}}};
}

inline nlohmann::json download_progress(std::size_t chunk_length) {
    return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

inline nlohmann::json download_finished() { return {{"event", "Finished"}}; }

}  // namespace tessellane::framework::plugins
