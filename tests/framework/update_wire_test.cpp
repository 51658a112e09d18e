/*
 * Pins the JSON that the updater plugin sends the page: download progress events, their event name
 * and the update offer, where rid is the id the page sends back.
 */
#include <gtest/gtest.h>

#include "framework/plugins/update_wire.hpp"

namespace tessellane::framework::plugins {
namespace {

// The page's update module (frontend/src/state/update.ts) reads exactly these shapes.
TEST(UpdateWire, ProgressEventsHaveThePagesShape) {
    // nlohmann's default json keeps object keys sorted, so "data" is dumped before "event".
    EXPECT_EQ(download_started(1000).dump(), R"({"data":{"contentLength":1000},"event":"Started"})");
    // An unknown content length is sent as null, not left out.
    EXPECT_EQ(download_started(std::nullopt).dump(), R"({"data":{"contentLength":null},"event":"Started"})");
    EXPECT_EQ(download_progress(400).dump(), R"({"data":{"chunkLength":400},"event":"Progress"})");
    EXPECT_EQ(download_finished().dump(), R"({"event":"Finished"})");
    EXPECT_STREQ(update_progress_event, "updater://download-progress");
}

TEST(UpdateWire, TheOfferCarriesTheIdThePageSendsBack) {
    updater::AvailableUpdate update;
    update.version = *updater::parse_version("0.2.0");
    update.notes = "fixes";
    auto current = *updater::parse_version("0.1.0");
    // Without pub_date, "date" is null; notes become "body".
    EXPECT_EQ(
        update_offer(3, current, update),
        nlohmann::json::parse(R"({"rid":3,"currentVersion":"0.1.0","version":"0.2.0","date":null,"body":"fixes"})"));
    update.pub_date = "2026-01-02T03:04:05Z";
    // A set pub_date is passed through as the same string.
    EXPECT_EQ(update_offer(4, current, update)["date"], "2026-01-02T03:04:05Z");
}

}  // namespace
}  // namespace tessellane::framework::plugins
