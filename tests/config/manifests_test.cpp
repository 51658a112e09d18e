/*
 * Tests for the permission manifests that `build_manifests()` returns, one per core module and
 * plugin, keyed by identifier. Each manifest maps permission identifiers to records naming allowed
 * and denied commands and optional scope values, and holds named permission sets plus a default
 * set. `expand_entry` resolves a manifest and entry name into permission records, following sets
 * and nested defaults, and fails for unknown names. Keys are iterated in byte order, while the
 * members of a set keep the order they were stored in; several tests rely on this difference. The
 * fixture builds the table once for the whole suite.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/grant_resolution.hpp"
#include "config/permissions.hpp"

namespace tessellane::config {
namespace {

class Manifests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table_ = new ManifestTable(build_manifests()); }
    static void TearDownTestSuite() { delete table_; }
    // Assumes the identifier exists; a missing one fails inside `at` rather than in an
    // expectation.
    static const Manifest& m(const char* id) { return table_->at(id); }
    static std::vector<std::string> keys_of(const auto& map) {
        std::vector<std::string> out;
        for (const auto& [k, _] : map) out.push_back(k);
        return out;
    }
    // Union of allowed and denied command names over all permissions; the set removes the repeats
    // from allow/deny pairs.
    static std::set<std::string> commands_of(const Manifest& manifest) {
        std::set<std::string> out;
        for (const auto& [_, p] : manifest.permissions) {
            for (const auto& c : p.commands.allow) out.insert(c);
            for (const auto& c : p.commands.deny) out.insert(c);
        }
        return out;
    }
    static inline ManifestTable* table_ = nullptr;
};

TEST_F(Manifests, SixteenManifestsInByteOrder) {
    // "core" precedes "core:app" because a prefix sorts first in byte order.
    EXPECT_EQ(keys_of(*table_),
              (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                        "core:resources", "core:tray", "core:webview", "core:window", "dialog", "fs",
                                        "log", "opener", "process", "updater"}));
}

TEST_F(Manifests, CountsOfCommandsPermissionsAndSets) {
    struct Row {
        const char* id;
        std::size_t commands, permissions, sets, default_members;
    };
    const Row rows[] = {
        {"core", 0, 0, 0, 9},
        {"core:app", 15, 30, 0, 8},
        {"core:event", 4, 8, 0, 4},
        {"core:image", 5, 10, 0, 5},
        {"core:menu", 22, 44, 0, 22},
        {"core:path", 8, 16, 0, 8},
        {"core:resources", 1, 2, 0, 1},
        {"core:tray", 12, 24, 0, 12},
        {"core:webview", 18, 36, 0, 4},
        {"core:window", 78, 156, 0, 28},
        {"dialog", 3, 10, 0, 3},
        {"fs", 27 + 2, 140, 151, 3},
        {"log", 1, 2, 0, 1},
        {"opener", 3, 7, 0, 3},
        {"process", 2, 4, 0, 2},
        {"updater", 4, 8, 0, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        const auto& manifest = m(r.id);
        // fs bundles name the two scope permissions among their commands, hence 27 + 2.
        EXPECT_EQ(commands_of(manifest).size(), r.commands);
        EXPECT_EQ(manifest.permissions.size(), r.permissions);
        EXPECT_EQ(manifest.permission_sets.size(), r.sets);
        ASSERT_TRUE(manifest.default_set);
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_EQ(manifest.default_set->permissions.size(), r.default_members);
        EXPECT_FALSE(manifest.global_scope_schema);
        for (const auto& [key, p] : manifest.permissions) {
            EXPECT_EQ(key, p.identifier);
            EXPECT_FALSE(p.description) << key;
            EXPECT_FALSE(p.platforms) << key;
            EXPECT_FALSE(p.scope.deny) << key;
            EXPECT_EQ(p.version, 0u) << key;
        }
        for (const auto& [key, s] : manifest.permission_sets) {
            EXPECT_EQ(key, s.identifier);
            EXPECT_EQ(s.description, "");
        }
    }
}

TEST_F(Manifests, TotalsAcrossTables) {
    std::size_t core_permissions = 0, plugin_permissions = 0, paths = 0, urls = 0;
    for (const auto& [id, manifest] : *table_) {
        (id.starts_with("core") ? core_permissions : plugin_permissions) += manifest.permissions.size();
        for (const auto& [_, p] : manifest.permissions) {
            if (!p.scope.allow) continue;
            for (const auto& v : *p.scope.allow) {
                ASSERT_EQ(v.size(), 1u);
                (v.contains("path") ? paths : urls) += 1;
            }
        }
    }
    // 326 is the sum of the core rows above (0 + 30 + 8 + 10 + 44 + 16 + 2 + 24 + 36 + 156), and
    // 171 the sum of the plugin rows (10 + 140 + 2 + 7 + 4 + 8).
    EXPECT_EQ(core_permissions, 326u);
    EXPECT_EQ(plugin_permissions, 171u);
    // Only fs carries path scopes; the four URLs are the opener's default URL patterns.
    EXPECT_EQ(paths, 145u);
    EXPECT_EQ(urls, 4u);
}

TEST_F(Manifests, CommandPairsOfTheCore) {
    const auto& app = m("core:app");
    EXPECT_EQ(app.permissions.begin()->first, "allow-app-hide");
    EXPECT_EQ(app.permissions.rbegin()->first, "deny-version");
    for (const auto& [id, manifest] : *table_) {
        if (!id.starts_with("core:")) continue;
        for (const auto& [key, p] : manifest.permissions) {
            // Each core permission names exactly one command, either allowed or denied, and
            // carries no scope.
            EXPECT_EQ(p.commands.allow.size() + p.commands.deny.size(), 1u) << id << " " << key;
            EXPECT_FALSE(p.scope.allow) << key;
        }
    }
    const auto& allow = m("core:window").permissions.at("allow-set-size-constraints");
    EXPECT_EQ(allow.commands.allow, std::vector<std::string>{"set_size_constraints"});
    EXPECT_TRUE(allow.commands.deny.empty());
}

TEST_F(Manifests, ByteOrderOfKeys) {
    const auto keys = keys_of(m("core:window").permissions);
    const auto at = [&](const char* k) { return std::ranges::find(keys, k) - keys.begin(); };
    // In byte order a key sorts before any longer key it prefixes, and "index" before "recursive"
    // because 'i' < 'r'.
    EXPECT_LT(at("allow-set-size"), at("allow-set-size-constraints"));
    const auto fs_keys = keys_of(m("fs").permissions);
    const auto fs_at = [&](const char* k) { return std::ranges::find(fs_keys, k) - fs_keys.begin(); };
    EXPECT_LT(fs_at("allow-write-text-file"), fs_at("create-app-specific-dirs"));
    EXPECT_LT(fs_at("scope"), fs_at("scope-app"));
    EXPECT_LT(fs_at("scope-app"), fs_at("scope-app-index"));
    EXPECT_LT(fs_at("scope-app-index"), fs_at("scope-app-recursive"));
    EXPECT_EQ(m("fs").permission_sets.begin()->first, "allow-app-meta");
    EXPECT_EQ(m("fs").permission_sets.rbegin()->first, "deny-default");
}

TEST_F(Manifests, DefaultSetMembersKeepTheirStoredOrder) {
    const auto& core = m("core").default_set->permissions;
    // Set members are not sorted: the core default starts with the path module and ends with the
    // tray module.
    EXPECT_EQ(core.front(), "core:path:default");
    EXPECT_EQ(core.back(), "core:tray:default");
    EXPECT_EQ(m("core:window").default_set->permissions.back(), "allow-internal-toggle-maximize");
    EXPECT_EQ(m("core:app").default_set->permissions[2], "allow-toolkit-version");
    EXPECT_EQ(
        m("fs").default_set->permissions,
        (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
    EXPECT_EQ(m("opener").default_set->permissions,
              (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
    EXPECT_EQ(
        m("updater").default_set->permissions,
        (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
}

TEST_F(Manifests, CoreDefaultResolvesToNinetyTwoDistinctCommands) {
    // Expanding "core" "default" goes through the nine nested module defaults down to individual
    // permission records.
    const auto resolved = expand_entry(*table_, "core", "default");
    ASSERT_TRUE(resolved) << resolved.error().display();
    std::set<std::string> keys;
    std::map<std::string, int> per_module;
    for (const auto& [manifest, p] : *resolved) {
        ASSERT_EQ(p->commands.allow.size(), 1u);
        EXPECT_TRUE(p->identifier.starts_with("allow-"));
        keys.insert(command_key(module_name(manifest), p->commands.allow[0]));
        ++per_module[module_name(manifest)];
    }
    EXPECT_EQ(resolved->size(), 92u);
    // 92 records naming 92 distinct keys shows that no command is reached twice through the nested
    // defaults.
    EXPECT_EQ(keys.size(), 92u);
    // The counts equal the default-member counts of the core modules in the table above.
    EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"tray", 12},
                                                      {"webview", 4},
                                                      {"window", 28}}));
}

TEST_F(Manifests, FsDefaultGivesNineNamesNoDenialNoPath) {
    const auto resolved = expand_entry(*table_, "fs", "default");
    ASSERT_TRUE(resolved) << resolved.error().display();
    std::vector<std::string> allowed;
    // "deny-default" is a member of the fs default, but its members have no commands and no scope,
    // so it adds no denial and no path.
    for (const auto& [manifest, p] : *resolved) {
        EXPECT_EQ(manifest, "fs");
        EXPECT_TRUE(p->commands.deny.empty());
        EXPECT_FALSE(p->scope.allow) << p->identifier;
        allowed.insert(allowed.end(), p->commands.allow.begin(), p->commands.allow.end());
    }
    std::ranges::sort(allowed);
    // The two scope permission names appear among the allowed commands, which is where the "27 +
    // 2" of the counts test comes from.
    EXPECT_EQ(allowed, (std::vector<std::string>{"exists", "mkdir", "read_dir", "read_file", "read_text_file",
                                                 "read_text_file_lines", "read_text_file_lines_next", "scope-app-index",
                                                 "scope-app-recursive"}));
}

TEST_F(Manifests, PermissionsOutsideThePairRule) {
    const auto& dialog = m("dialog").permissions;
    for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
        // Three dialog permissions all allow the same "message" command, so dialog has 3 commands
        // but 10 permissions.
        EXPECT_EQ(dialog.at(id).commands.allow, std::vector<std::string>{"message"}) << id;
    }
    EXPECT_EQ(dialog.at("deny-ask").commands.deny, std::vector<std::string>{"message"});
    EXPECT_EQ(dialog.at("deny-confirm").commands.deny, std::vector<std::string>{"message"});

    const auto& fs = m("fs").permissions;
    // Allowing file writes grants three commands, while the matching denial names only one of
    // them.
    EXPECT_EQ(fs.at("allow-write-file").commands.allow, (std::vector<std::string>{"write_file", "open", "write"}));
    EXPECT_EQ(fs.at("deny-write-file").commands.deny, std::vector<std::string>{"write_file"});
    EXPECT_EQ(fs.at("allow-read-text-file-lines").commands.allow,
              (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
    EXPECT_EQ(fs.at("deny-read-text-file-lines").commands.deny, std::vector<std::string>{"read_text_file_lines"});
    for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
        const auto& p = fs.at(id);
        EXPECT_TRUE(p.commands.allow.empty() && p.commands.deny.empty()) << id;
        EXPECT_FALSE(p.scope.allow) << id;
    }
    // The same identifier in two manifests is two records for two commands.
    EXPECT_EQ(m("dialog").permissions.at("allow-open").commands.allow, std::vector<std::string>{"open"});
    EXPECT_EQ(fs.at("allow-open").commands.allow, std::vector<std::string>{"open"});
    for (const char* id : {"core:image", "core:menu", "core:tray"})
        EXPECT_TRUE(m(id).permissions.contains("allow-new"));
}

// Requires that `p` has an allow scope and that each value holds `key` as a string.
std::vector<std::string> patterns(const Permission& p, const char* key) {
    std::vector<std::string> out;
    for (const auto& v : *p.scope.allow) out.push_back(v.at(key).get<std::string>());
    return out;
}

TEST_F(Manifests, ScopeFamiliesOfFs) {
    const auto& fs = m("fs");
    EXPECT_EQ(patterns(fs.permissions.at("scope-app-index"), "path"),
              (std::vector<std::string>{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
    const auto app = patterns(fs.permissions.at("scope-app"), "path");
    ASSERT_EQ(app.size(), 10u);
    EXPECT_EQ(app[0], "$APPCONFIG");
    EXPECT_EQ(app[1], "$APPCONFIG/*");
    EXPECT_EQ(app[9], "$APPLOG/*");
    EXPECT_EQ(patterns(fs.permissions.at("scope-app-recursive"), "path")[3], "$APPDATA/**");
    EXPECT_EQ(patterns(fs.permissions.at("scope-applocaldata"), "path"),
              (std::vector<std::string>{"$APPLOCALDATA", "$APPLOCALDATA/*"}));
    EXPECT_EQ(patterns(fs.permissions.at("scope-video-recursive"), "path"),
              (std::vector<std::string>{"$VIDEO", "$VIDEO/**"}));
    // Access sets pair a read permission with a scope permission.
    EXPECT_EQ(fs.permission_sets.at("allow-audio-read").permissions,
              (std::vector<std::string>{"read-all", "scope-audio"}));
    EXPECT_EQ(fs.permission_sets.at("allow-home-meta").permissions,
              (std::vector<std::string>{"read-meta", "scope-home-index"}));
    EXPECT_EQ(fs.permission_sets.at("deny-default").permissions,
              (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
    EXPECT_EQ(patterns(m("opener").permissions.at("allow-default-urls"), "url"),
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST_F(Manifests, ExpansionReportsUnknownEntries) {
    EXPECT_FALSE(expand_entry(*table_, "fs", "allow-teleport"));
    // An unknown manifest fails the same way as an unknown entry in a known manifest.
    EXPECT_FALSE(expand_entry(*table_, "nothing", "default"));
}

}  // namespace
}  // namespace tessellane::config
