/*
 * Tests check_endpoints, which refuses an empty list, or any endpoint whose scheme is not https
 * (in any letter case), with fixed messages. It also tests parse_updater_settings, which reads the
 * endpoints list and the pubkey from a JSON object and refuses wrong shapes.
 */
#include "framework/updater/settings.hpp"

#include <gtest/gtest.h>

namespace tessellane::updater {
namespace {

// Messages are compared whole with EXPECT_EQ, so these texts must match exactly.
constexpr const char* no_endpoints = "Updater does not have any endpoints set.";
constexpr const char* insecure = "The configured updater endpoint must use a secure protocol like `https`.";

TEST(UpdaterEndpoints, AcceptsHttpsAndRefusesEverythingElseWithTheFixedTexts) {
    struct Case {
        std::vector<std::string> endpoints;
        const char* refusal;  // nullptr: accepted
    };
    // The scheme is matched regardless of case, template placeholders in braces pass unchanged,
    // and a missing scheme or an empty string counts as insecure.
    const Case cases[] = {
        {{"https://releases.example.org/acct/tessellane/releases/latest/download/latest.json"}, nullptr},
        {{"HTTPS://releases.example.org/latest.json"}, nullptr},
        {{"https://example.org/{{target}}/{{arch}}/{{current_version}}"}, nullptr},
        {{}, no_endpoints},
        {{"http://releases.example.org/latest.json"}, insecure},
        {{"ftp://releases.example.org/latest.json"}, insecure},
        {{"releases.example.org/latest.json"}, insecure},
        {{""}, insecure},
        // Every endpoint counts, not only the first.
        {{"https://a.example.org/latest.json", "http://b.example.org/latest.json"}, insecure},
    };
    for (const auto& c : cases) {
        auto status = check_endpoints(c.endpoints);
        // The last endpoint is shown because, in the two-endpoint case, it is the one that should
        // be refused.
        std::string shown = c.endpoints.empty() ? "(none)" : c.endpoints.back();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(status) << shown << ": " << status.error().display();
        } else {
            ASSERT_FALSE(status) << shown;
            EXPECT_EQ(status.error().display(), c.refusal) << shown;
        }
    }
}

TEST(UpdaterSettings, ReadsEndpointsAndKeyAndRefusesWrongShapes) {
    auto settings = parse_updater_settings(
        nlohmann::json::parse(R"({"endpoints": ["https://example.org/latest.json"], "pubkey": "dW50cnVzdGVk"})"));
    ASSERT_TRUE(settings) << settings.error().display();
    EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://example.org/latest.json"});
    EXPECT_EQ(settings->pubkey, "dW50cnVzdGVk");

    // No endpoints is a setting the check refuses later with its own text, not a malformed entry.
    auto without = parse_updater_settings(nlohmann::json::parse(R"({"pubkey": "x"})"));
    ASSERT_TRUE(without);
    EXPECT_EQ(check_endpoints(without->endpoints).error().display(), no_endpoints);

    // Refused shapes: a non-object root, endpoints given as a string, a non-text endpoint, a
    // missing pubkey, and a pubkey that is a number.
    for (const char* bad :
         {R"([])", R"({"endpoints": "https://example.org", "pubkey": "x"})", R"({"endpoints": [1], "pubkey": "x"})",
          R"({"endpoints": []})", R"({"endpoints": [], "pubkey": 5})"}) {
        EXPECT_FALSE(parse_updater_settings(nlohmann::json::parse(bad))) << bad;
    }
}

}  // namespace
}  // namespace tessellane::updater
