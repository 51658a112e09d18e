/*
 * Tests for the asset table built from the frontend's page build, the request-path rules that map
 * a URL to a key, and the default window icon. `embedded_assets()` gives a table whose `get`
 * returns a fresh byte buffer per look-up, or nothing. `find` returns the raw entry, or null.
 * `EmbeddedAssets` wraps the table for `serve_asset`, which tries the candidates of
 * `asset_candidates` in order and adds a CSP header to HTML replies. The first test reads the
 * build output on disk, so that directory must exist when the tests run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "config/app_config.hpp"
#include "config/asset_request.hpp"
#include "config/asset_table.hpp"
#include "config/icon.hpp"
#include "support/test_support.hpp"

namespace tessellane::config {
namespace {

namespace fs = std::filesystem;

const fs::path dist = fs::path(TESSELLANE_SOURCE_DIR) / "frontend" / "dist";

// Copies the bytes into a string so they compare directly with `read_file`'s text.
std::string as_text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AssetTable, EveryFileOfThePageBuildDecompressesToItself) {
    const AssetTable table = embedded_assets();
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        // Keys are built the way the table stores them: a leading slash plus the path relative to
        // `dist` with '/' separators, so Windows paths compare equal too.
        if (e.is_regular_file()) files.insert("/" + fs::relative(e.path(), dist).generic_string());
    }
    std::set<std::string> keys;
    for (const AssetEntry& entry : table.iter()) {
        const std::string key(entry.path);
        SCOPED_TRACE(key);
        ASSERT_TRUE(key.starts_with("/"));
        keys.insert(key);
        const auto plain = table.get(key);
        ASSERT_TRUE(plain);
        EXPECT_EQ(as_text(*plain), ::tessellane::testing::read_file(dist / key.substr(1)));
        // Two look-ups give two buffers of their own.
        const auto again = table.get(key);
        ASSERT_TRUE(again);
        EXPECT_NE(again->data(), plain->data());
    }
    // Together with the size check below, this proves the table has no duplicate keys as well as
    // exactly the files on disk; a set alone would hide a doubled key.
    EXPECT_EQ(keys, files);
    EXPECT_EQ(table.iter().size(), files.size());
}

TEST(AssetTable, KeysMatchExactly) {
    const AssetTable table = embedded_assets();
    ASSERT_TRUE(table.get("/index.html"));
    // Look-ups do no normalisation: no added slash, no case folding, no trailing-slash or
    // double-slash trimming, and neither "" nor "/" maps to the index page.
    for (const char* key : {"index.html", "/INDEX.HTML", "/index.html/", "/index.htm", "//index.html", "", "/"}) {
        EXPECT_FALSE(table.get(key)) << key;
        EXPECT_EQ(table.find(key), nullptr) << key;
    }
}

TEST(AssetTable, HashSourcesOfAPage) {
    const AssetTable table = embedded_assets();
    const auto hashes = table.csp_hashes("/index.html");
    // One hash in total while the page's own list is empty, so the result is the global hash with
    // no page-specific additions.
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].source, table.global_hashes[0].source);
    ASSERT_EQ(table.pages.size(), 1u);
    EXPECT_EQ(table.pages[0].path, "/index.html");
    EXPECT_TRUE(table.pages[0].hashes.empty());
}

TEST(AssetTable, ABrokenStreamGivesNothing) {
    const AssetTable real = embedded_assets();
    const AssetEntry* index = real.find("/index.html");
    ASSERT_NE(index, nullptr);
    static const std::uint32_t seeds[] = {1};
    const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
    // Two bad streams: the real index bytes without their last two bytes, and four 0xff bytes.
    // `find` still locates the entry, so only `get` inspects the content.
    for (std::span<const unsigned char> bytes :
         {index->bytes.first(index->bytes.size() - 2), std::span<const unsigned char>(garbage)}) {
        const AssetEntry entries[] = {{"/index.html", bytes}};
        const AssetTable broken{
            .entries = entries, .index = PathIndex{seeds, 1}, .global_hashes = {}, .pages = {}, .page_index = {}};
        ASSERT_NE(broken.find("/index.html"), nullptr);
        EXPECT_FALSE(broken.get("/index.html"));
    }
    // Bytes after a complete stream are refused too.
    std::vector<unsigned char> padded(index->bytes.begin(), index->bytes.end());
    padded.push_back(0);
    const AssetEntry entries[] = {{"/index.html", padded}};
    const AssetTable trailing{
        .entries = entries, .index = PathIndex{seeds, 1}, .global_hashes = {}, .pages = {}, .page_index = {}};
    EXPECT_FALSE(trailing.get("/index.html"));
}

TEST(RequestPaths, Decoding) {
    struct Case {
        const char* raw;
        const char* decoded;
    };
    const Case cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"//index.html", "/index.html"},
        {"/assets/a%20b.js", "assets/a b.js"},
        {"/caf%C3%A9", "caf\xC3\xA9"},
        {"/%ff", "\xEF\xBF\xBD"},
        {"/%zz%4", "%zz%4"},
        {"%2F", "index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_request_path(c.raw), c.decoded) << c.raw;
    // Order of tries: the exact path, then with ".html", then as a directory index, and last the
    // page itself as the fallback for client-side routes.
    EXPECT_EQ(asset_candidates("patients/7"),
              (std::vector<std::string>{"/patients/7", "/patients/7.html", "/patients/7/index.html", "/index.html"}));
}

TEST(RequestPaths, ServingWithFallbacks) {
    const EmbeddedAssets assets(embedded_assets());
    const auto security = security_config();
    std::string other;
    for (const auto& e : assets.iter()) {
        // Any SVG in the build will do as a non-HTML asset; the last one found is used.
        if (e.path.ends_with(".svg")) other = e.path;
    }
    ASSERT_FALSE(other.empty());
    struct Case {
        std::string raw;
        std::string key;
    };
    const Case cases[] = {
        {"/", "/index.html"},           {"/index.html", "/index.html"},
        {"/index", "/index.html"},      {"/sessions/42/compare", "/index.html"},
        {"/INDEX.HTML", "/index.html"}, {other, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto served = serve_asset(assets, c.raw, security);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->key, c.key);
        EXPECT_EQ(served->bytes, *assets.get(c.key));
        if (c.key.ends_with(".html")) {
            ASSERT_TRUE(served->csp);
            const std::string hash(assets.table().global_hashes[0].source);
            EXPECT_NE(served->csp->find("script-src 'self' " + hash + ";"), std::string::npos) << *served->csp;
            // Length check: the served header is the configured CSP plus exactly one space and the
            // hash, so nothing else was inserted.
            EXPECT_EQ(served->csp->size(), security.csp->size() + 1 + hash.size());
        } else {
            EXPECT_FALSE(served->csp);
        }
    }
    const AssetTable empty{};
    // With no entries even the final fallback fails, so nothing is served.
    EXPECT_FALSE(serve_asset(EmbeddedAssets(empty), "/", security));
}

TEST(WindowIcon, ThirtyTwoSquareRgba) {
    const Icon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Pixel (x, y) starts at (y * 32 + x) * 4 and alpha is its fourth byte, e.g. (16, 16) gives
    // 2115.
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
    // The rounded corners are clear, the middle is opaque.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);
    // Row 1 in the middle is already opaque, so only the corners are rounded off.
    EXPECT_EQ(alpha(16, 1), 255);
}

}  // namespace
}  // namespace tessellane::config
