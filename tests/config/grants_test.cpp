/*
 * Tests for turning the JSON grant list into per-command grant entries and for judging calls with
 * them. `resolved_grants()` returns the table produced at build time, while `parse_grant_list`
 * plus `resolve_grants` redo that work from `config/grants.json`, and one test requires the two to
 * agree. `PermissionAuthority` is built from the manifests and resolved grants. `authorize` checks
 * a command against the window, the origin and an optional webview, and returns the matching
 * entries or an error. `resolve_access` returns pointers into the stored entries. Denied commands
 * override allowed ones, and commands without the "plugin:" prefix from local pages pass with no
 * entries.
 */
#include <gtest/gtest.h>

#include "config/grant_resolution.hpp"
#include "config/permissions.hpp"
#include "support/test_support.hpp"

namespace tessellane::config {
namespace {

// Counts keys per module: 7 is the length of "plugin:", so "plugin:window|close" gives bar 13 and
// module "window". Every key must contain '|', which the next test checks only for the prefix.
std::map<std::string, int> keys_per_module(const ResolvedGrants& g) {
    std::map<std::string, int> out;
    for (const auto& [key, _] : g.allowed_commands) {
        const auto bar = key.find('|');
        ++out[key.substr(7, bar - 7)];
    }
    return out;
}

TEST(ResolvedGrants, TablesAsCarried) {
    const ResolvedGrants g = resolved_grants();
    std::size_t entries = 0;
    std::vector<std::string> doubled;
    for (const auto& [key, list] : g.allowed_commands) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        entries += list.size();
        if (list.size() == 2) doubled.push_back(key);
        for (const auto& e : list) {
            EXPECT_FALSE(e.scope_id);
            ASSERT_EQ(e.windows.size(), 1u);
            EXPECT_EQ(e.windows[0].source(), "main");
            EXPECT_TRUE(e.webviews.empty());
            EXPECT_TRUE(std::holds_alternative<LocalContext>(e.context));
        }
    }
    EXPECT_EQ(g.allowed_commands.size(), 121u);
    // 121 keys with three of them holding two entries gives 121 + 3 = 124 entries.
    EXPECT_EQ(entries, 124u);
    EXPECT_EQ(doubled, (std::vector<std::string>{"plugin:opener|reveal_item_in_dir", "plugin:window|is_fullscreen",
                                                 "plugin:window|is_maximized"}));
    // These per-module counts add up to the 121 keys; core modules appear without their "core:"
    // prefix.
    EXPECT_EQ(keys_per_module(g), (std::map<std::string, int>{{"app", 8},
                                                              {"dialog", 3},
                                                              {"event", 4},
                                                              {"fs", 9},
                                                              {"image", 5},
                                                              {"log", 1},
                                                              {"menu", 22},
                                                              {"opener", 2},
                                                              {"path", 8},
                                                              {"process", 2},
                                                              {"resources", 1},
                                                              {"tray", 12},
                                                              {"updater", 4},
                                                              {"webview", 4},
                                                              {"window", 36}}));
    EXPECT_TRUE(g.denied_commands.empty());
    EXPECT_TRUE(g.command_scope.empty());
    ASSERT_EQ(g.global_scope.size(), 2u);
    EXPECT_TRUE(g.global_scope.at("fs").allow.empty());
    EXPECT_TRUE(g.global_scope.at("fs").deny.empty());
    const auto& opener = g.global_scope.at("opener");
    ASSERT_EQ(opener.allow.size(), 4u);
    // The opener's global scope is its four default URL patterns, checked here at both ends.
    EXPECT_EQ(opener.allow[0], ScopeValue::object({{"url", "mailto:*"}}));
    EXPECT_EQ(opener.allow[3], ScopeValue::object({{"url", "https://*"}}));
    EXPECT_TRUE(opener.deny.empty());
    EXPECT_FALSE(g.has_app_manifest);
}

// What the build generated must be what the grant list in config/ resolves to now.
TEST(ResolvedGrants, MatchTheGrantListInConfig) {
    const auto text = ::tessellane::testing::read_file(std::string(TESSELLANE_SOURCE_DIR) + "/config/grants.json");
    const auto list = parse_grant_list(text);
    ASSERT_TRUE(list) << list.error().display();
    const auto fresh = resolve_grants(build_manifests(), *list);
    ASSERT_TRUE(fresh) << fresh.error().display();
    const ResolvedGrants carried = resolved_grants();
    ASSERT_EQ(fresh->allowed_commands.size(), carried.allowed_commands.size());
    for (const auto& [key, list_entries] : fresh->allowed_commands) {
        ASSERT_TRUE(carried.allowed_commands.contains(key)) << key;
        // Agreement is checked by key set, by entry count per key, and by the opener scope, not
        // entry by entry.
        EXPECT_EQ(carried.allowed_commands.at(key).size(), list_entries.size()) << key;
    }
    EXPECT_EQ(fresh->global_scope.at("opener").allow, carried.global_scope.at("opener").allow);
}

TEST(GrantResolution, RefusesBrokenGrantLists) {
    const auto manifests = build_manifests();
    // Each text parses as a grant list but fails resolution: a permission fs does not have, a bare
    // "default" with no manifest prefix, and a window pattern with an unclosed bracket.
    const char* cases[] = {
        R"({"windows":["main"],"permissions":["fs:allow-flying"]})",
        R"({"windows":["main"],"permissions":["default"]})",
        R"({"windows":["[main"],"permissions":["log:default"]})",
    };
    for (const char* text : cases) {
        const auto list = parse_grant_list(text);
        ASSERT_TRUE(list) << text;
        EXPECT_FALSE(resolve_grants(manifests, *list)) << text;
    }
    // These fail at parsing already: the top level is not an object, and "permissions" is a string
    // instead of a list.
    EXPECT_FALSE(parse_grant_list("[1, 2]"));
    EXPECT_FALSE(parse_grant_list(R"({"permissions": "log:default"})"));
}

class Authority : public ::testing::Test {
protected:
    // One authority is shared by every test in the suite; it is created before the first and
    // deleted after the last, so tests must not change it.
    static void SetUpTestSuite() { authority_ = new PermissionAuthority(build_manifests(), resolved_grants()); }
    static void TearDownTestSuite() { delete authority_; }
    static inline PermissionAuthority* authority_ = nullptr;
};

TEST_F(Authority, JudgesCallsOfThePage) {
    struct Case {
        const char* command;
        const char* window;
        bool local;
        // For accepted calls, the number of grant entries returned; 0 for application commands,
        // which carry none.
        int entries;  // -1: refused
    };
    const Case cases[] = {
        {"plugin:window|close", "main", true, 1},
        {"plugin:window|close", "second", true, -1},
        {"plugin:window|close", "main", false, -1},
        {"plugin:Window|close", "main", true, -1},
        {"plugin:window|close ", "main", true, -1},
        {"plugin:window|is_fullscreen", "main", true, 2},
        {"plugin:opener|reveal_item_in_dir", "main", true, 2},
        {"plugin:window|set_title", "main", true, -1},
        {"plugin:window|set_size", "main", true, -1},
        {"plugin:fs|write_file", "main", true, -1},
        {"plugin:fs|remove", "main", true, -1},
        {"plugin:opener|open_path", "main", true, -1},
        {"plugin:opener|open_url", "main", true, 1},
        {"plugin:fs|scope-app-index", "main", true, 1},
        {"plugin:updater|download_and_install", "main", true, 1},
        {"plugin:webview|print", "main", true, -1},
        {"plugin:app|toolkit_version", "main", true, 1},
        {"plugin:", "main", true, -1},
        {"plugin:window", "main", true, -1},
        // The application's own commands from our own pages are not judged, whatever the window.
        {"get_patient", "main", true, 0},
        {"get_patient", "second", true, 0},
        {"get_patient", "main", false, -1},
        {"window|close", "main", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.window + (c.local ? " (local)" : " (remote)"));
        const Origin origin = c.local ? Origin::from_assets() : Origin::remote("https://example.org/");
        const auto verdict = authority_->authorize(c.command, c.window, origin);
        // The overload that takes a bool for "local" must reach the same verdict as the one that
        // takes an `Origin`.
        EXPECT_EQ(authority_->authorize(c.command, c.window, c.local).has_value(), verdict.has_value());
        if (c.entries < 0) {
            ASSERT_FALSE(verdict);
            // Every refusal uses this one message, whatever the reason.
            EXPECT_EQ(verdict.error().display(), "Command " + std::string(c.command) + " not allowed by ACL");
        } else {
            ASSERT_TRUE(verdict) << verdict.error().display();
            EXPECT_EQ(verdict->size(), static_cast<std::size_t>(c.entries));
        }
    }
}

TEST_F(Authority, LookupReturnsTheStoredEntries) {
    const auto granted =
        authority_->resolve_access("plugin:window|is_fullscreen", "main", "main", Origin::from_assets());
    ASSERT_TRUE(granted);
    ASSERT_EQ(granted->size(), 2u);
    // The two entries are distinct stored records, not one record returned twice.
    EXPECT_NE((*granted)[0], (*granted)[1]);
    for (const GrantEntry* e : *granted) EXPECT_FALSE(e->scope_id);
    // Application commands have no stored entries, so `resolve_access` returns nothing even though
    // `authorize` accepts them from local pages.
    EXPECT_FALSE(authority_->resolve_access("get_patient", "main", "main", Origin::from_assets()));
    EXPECT_FALSE(authority_->has_app_manifest());
    ASSERT_NE(authority_->global_scope("fs"), nullptr);
    EXPECT_TRUE(authority_->global_scope("fs")->allow.empty());
    EXPECT_EQ(authority_->global_scope("opener")->allow.size(), 4u);
    // Modules with no global scope give null, not an empty scope.
    EXPECT_EQ(authority_->global_scope("dialog"), nullptr);
    EXPECT_EQ(authority_->manifests().size(), 16u);
}

TEST(AuthorityRules, DenialWinsAndRemoteEntriesMatchTheirUrl) {
    ResolvedGrants g;
    GrantEntry remote;
    // The remote entry allows any window but only pages whose URL matches the help-site pattern.
    remote.windows.push_back(*Glob::compile("*"));
    remote.context = RemoteContext{*Glob::compile("https://help.example.org/*")};
    g.allowed_commands["plugin:log|log"].push_back(remote);
    GrantEntry local;
    local.webviews.push_back(*Glob::compile("view-?"));
    local.context = LocalContext{};
    g.allowed_commands["plugin:fs|exists"].push_back(local);
    // The same local entry is both allowed and denied for fs|exists, so the denial must decide.
    g.denied_commands["plugin:fs|exists"].push_back(local);
    g.allowed_commands["plugin:fs|stat"].push_back(local);
    // No manifests are passed; judging calls needs only the grants.
    const PermissionAuthority a({}, std::move(g));

    EXPECT_TRUE(a.authorize("plugin:log|log", "any", Origin::remote("https://help.example.org/page")));
    EXPECT_FALSE(a.authorize("plugin:log|log", "any", Origin::remote("https://evil.example.org/page")));
    EXPECT_FALSE(a.authorize("plugin:log|log", "any", Origin::from_assets()));
    EXPECT_FALSE(a.authorize("plugin:fs|exists", "w", Origin::from_assets(), "view-1"));
    EXPECT_TRUE(a.authorize("plugin:fs|stat", "w", Origin::from_assets(), "view-1"));
    // '?' in "view-?" matches one character, so "view-1" passes and "view-10" does not.
    EXPECT_FALSE(a.authorize("plugin:fs|stat", "w", Origin::from_assets(), "view-10"));
}

}  // namespace
}  // namespace tessellane::config
