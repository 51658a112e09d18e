/*
 * Checks the generated security and build settings: the production and development content
 * security policies, the single script hash that must match the page init script, how
 * complete_policy merges hashes into a policy under a modification lock, and the development URL
 * parser. Separate SHA-256 and base64 helpers from crypto_check recompute the hash, so the
 * expected value does not come from the code under test.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/asset_request.hpp"
#include "config/asset_table.hpp"
#include "config/init_script.hpp"
#include "crypto_check.hpp"

namespace tessellane::config {
namespace {

TEST(Policies, ProductionPolicy) {
    const auto security = security_config();
    ASSERT_TRUE(security.csp);
    const std::string& csp = *security.csp;
    // 168 is the 148-character prefix checked below plus 20 characters of ipc_origin, so a change
    // to either one fails here first.
    EXPECT_EQ(csp.size(), 168u);
    const std::string prefix =
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
        "font-src 'self' data:; connect-src 'self' ipc: ";
    ASSERT_EQ(prefix.size(), 148u);
    EXPECT_EQ(csp, prefix + std::string(ipc_origin));
    // Production must not allow string evaluation; only the development policy below carries
    // unsafe-eval.
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
}

TEST(Policies, DevelopmentPolicy) {
    const auto security = security_config();
    ASSERT_TRUE(security.dev_csp);
    EXPECT_EQ(security.dev_csp->size(), 202u);
    const std::string dev = "http://localhost:1420";
    EXPECT_EQ(*security.dev_csp, "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob: ws: " + dev +
                                     "; img-src 'self' data: blob:; connect-src 'self' ipc: " +
                                     std::string(ipc_origin) + " ws://localhost:1420 " + dev);
}

TEST(Policies, OtherSecuritySettings) {
    const auto s = security_config();
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_TRUE(s.csp_modification_lock.allows("script-src"));
    EXPECT_TRUE(s.csp_modification_lock.allows("style-src"));
    EXPECT_FALSE(s.asset_protocol.enabled);
    EXPECT_TRUE(s.asset_protocol.scope.empty());
    EXPECT_TRUE(s.capabilities.empty());
    EXPECT_FALSE(s.headers);
}

TEST(Policies, ScriptHashIsThatOfTheInitScript) {
    const auto hashes = embedded_assets().global_hashes;
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, HashKind::Script);
    // 53 characters: the 8 of 'sha256- plus 44 base64 characters for a 32-byte digest plus the
    // closing quote.
    EXPECT_EQ(hashes[0].source.size(), 53u);
    EXPECT_EQ(std::string(hashes[0].source), "'sha256-" + check::base64(check::sha256(page_init_script())) + "'");
    EXPECT_NE(page_init_script().find("__TESSELLANE__"), std::string_view::npos);
}

TEST(Policies, IndependentHashAgreesWithKnownDigest) {
    // Pins the helper to a fixed digest of abc, so the comparison above cannot pass because of a
    // broken helper.
    EXPECT_EQ(check::base64(check::sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Policies, CompletionInsertsHashesWhereAllowed) {
    const std::string policy = *security_config().csp;
    const HashSource script{HashKind::Script, "'sha256-AAAA'"};
    const HashSource style{HashKind::Style, "'sha256-BBBB'"};
    const HashSource both[] = {script, style};

    const auto done = complete_policy(policy, both, {});
    EXPECT_NE(done.find("script-src 'self' 'sha256-AAAA'; "), std::string::npos) << done;
    EXPECT_NE(done.find("style-src 'self' 'unsafe-inline' 'sha256-BBBB'; "), std::string::npos) << done;
    // Each hash adds 14 characters, a space plus the 13 of 'sha256-AAAA', and nothing else in the
    // policy changes.
    EXPECT_EQ(done.size(), policy.size() + 2 * 14);
    EXPECT_EQ(complete_policy(policy, {}, {}), policy);

    // A lock covering all directives makes completion a no-op, while a lock naming only script-src
    // blocks just the script hash.
    EXPECT_EQ(complete_policy(policy, both, CspModificationLock{.all = true, .directives = {}}), policy);
    const auto only_style =
        complete_policy(policy, both, CspModificationLock{.all = false, .directives = {"script-src"}});
    EXPECT_EQ(only_style.find("AAAA"), std::string::npos);
    EXPECT_NE(only_style.find("BBBB"), std::string::npos);

    // A missing directive starts from default-src, so adding a hash loosens nothing.
    const HashSource just_script[] = {script};
    EXPECT_EQ(complete_policy("default-src 'self'", just_script, {}),
              "default-src 'self'; script-src 'self' 'sha256-AAAA'");
}

TEST(BuildSettings, DevelopmentUrlAndFolders) {
    const auto b = build_config();
    ASSERT_TRUE(b.dev_url);
    EXPECT_EQ(b.dev_url->scheme, "http");
    EXPECT_EQ(b.dev_url->host, "localhost");
    EXPECT_EQ(b.dev_url->port, 1420);
    EXPECT_EQ(b.dev_url->text(), "http://localhost:1420/");
    EXPECT_EQ(b.dev_url->text().size(), 22u);
    EXPECT_EQ(b.frontend_dist, "../dist");
    EXPECT_FALSE(b.runner);
    EXPECT_FALSE(b.before_build_command);
    EXPECT_TRUE(b.additional_watch_folders.empty());
    EXPECT_FALSE(b.remove_unused_commands);
}

TEST(BuildSettings, UrlParsing) {
    // Rejected in turn: no scheme, an empty host, a port above 65535 and a user part before the
    // host.
    EXPECT_FALSE(parse_url("localhost:1420"));
    EXPECT_FALSE(parse_url("http://"));
    EXPECT_FALSE(parse_url("http://host:99999/"));
    EXPECT_FALSE(parse_url("http://user@host/"));
    // A URL with no path gets / as its path, and with no explicit port the port stays empty rather
    // than taking a scheme default.
    const auto u = parse_url("https://example.org");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->path, "/");
    EXPECT_FALSE(u->port);
}

}  // namespace
}  // namespace tessellane::config
