/*
 * Checks that the inline script the framework builds carries the bridge names the page relies on,
 * and that the page's content security policy lists that script's SHA-256 hash in its script-src
 * directive.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <string>

#include "shell/startup/context_glue.hpp"

namespace tessellane::framework {
namespace {

// Builds a CSP hash source: the SHA-256 of the script's bytes, base64-encoded and wrapped as
// 'sha256-...' in single quotes. The 32-byte buffer fits a SHA-256 digest exactly.
std::string sha256_source(const std::string& text) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    std::string source = std::string("'sha256-") + encoded + "'";
    g_free(encoded);
    return source;
}

// The page's policy allows exactly one inline script by hash: the one the framework injects.
TEST(InitScript, TheInjectedScriptIsTheOneThePolicyHashes) {
    Context context = shell::build_framework_context(shell::build_startup_input());
    const std::string& script = context.config.init_script;
    ASSERT_FALSE(script.empty());
    for (const char* part :
         {"__TESSELLANE__", "messageHandlers.tessellane", "invoke", "listen", "unlisten", "emit", "__dispatch"}) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }

    ASSERT_TRUE(context.asset_rules);
    auto page = context.asset_rules("/index.html");
    ASSERT_TRUE(page && page->csp);
    const std::string& csp = *page->csp;
    const std::size_t script_src = csp.find("script-src ");
    ASSERT_NE(script_src, std::string::npos) << csp;
    // Cuts from "script-src " to the next ';', or to the end of the policy when none follows, so a
    // hash listed under another directive does not count.
    const std::string directive = csp.substr(script_src, csp.find(';', script_src) - script_src);
    EXPECT_NE(directive.find(sha256_source(script)), std::string::npos) << csp;
}

}  // namespace
}  // namespace tessellane::framework
