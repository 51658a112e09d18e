/*
 * Tests parse_manifest, which turns JSON release-manifest text into a version, notes, an optional
 * pub_date and a map from platform key to url and signature. It also tests find_update, which
 * offers a download only when the release is newer than the running version and picks the platform
 * entry that matches the bundle kind and architecture. The find_update result has two levels: an
 * error when the manifest cannot serve the request, and an empty value when there is nothing
 * newer. Malformed manifests are refused with messages that name the faulty field, and their
 * prefixes are checked.
 */
#include "framework/updater/manifest.hpp"

#include <gtest/gtest.h>

namespace tessellane::updater {
namespace {

// Five entries: the plain linux-x86_64 key, one key per bundle kind and one non-Linux key. The
// plain and appimage entries have different urls, so a test can tell which one was picked.
// Signature values are opaque text that is only compared.
constexpr const char* full_manifest = R"({
  "version": "0.2.0",
  "notes": "Faster visual-field runs",
  "pub_date": "2026-03-01T10:00:00Z",
  "platforms": {
    "linux-x86_64": {"url": "https://dl.example.org/tessellane_0.2.0_amd64.AppImage", "signature": "c2ln"},
    "linux-x86_64-appimage": {"url": "https://dl.example.org/a.AppImage", "signature": "YXBw"},
    "linux-x86_64-deb": {"url": "https://dl.example.org/tessellane_0.2.0_amd64.deb", "signature": "ZGVi"},
    "linux-x86_64-rpm": {"url": "https://dl.example.org/tessellane-0.2.0-1.x86_64.rpm", "signature": "cnBt"},
    "darwin-aarch64": {"url": "https://dl.example.org/t.app.tar.gz", "signature": "bWFj"}
  }
})";

// Every case is compared against this running version, 0.1.0.
Version current() { return parse_version("0.1.0").value(); }

TEST(ReleaseManifest, ReadsEveryField) {
    auto manifest = parse_manifest(full_manifest);
    ASSERT_TRUE(manifest) << manifest.error().display();
    EXPECT_EQ(to_string(manifest->version), "0.2.0");
    EXPECT_EQ(manifest->notes, "Faster visual-field runs");
    EXPECT_EQ(manifest->pub_date, "2026-03-01T10:00:00Z");
    ASSERT_EQ(manifest->platforms.size(), 5u);
    EXPECT_EQ(manifest->platforms.at("linux-x86_64-deb").url, "https://dl.example.org/tessellane_0.2.0_amd64.deb");
    EXPECT_EQ(manifest->platforms.at("linux-x86_64-deb").signature, "ZGVi");

    // notes is optional and defaults to empty text; a missing pub_date gives an empty optional.
    auto minimal = parse_manifest(R"({"version": "0.1.1", "platforms": {}})");
    ASSERT_TRUE(minimal) << minimal.error().display();
    EXPECT_EQ(minimal->notes, "");
    EXPECT_FALSE(minimal->pub_date);
}

TEST(ReleaseManifest, PicksTheDownloadByHowTheProgramRuns) {
    auto manifest = parse_manifest(full_manifest).value();
    struct Case {
        BundleKind kind;
        const char* key;
    };
    for (auto [kind, key] : {Case{BundleKind::AppImage, "linux-x86_64-appimage"},
                             Case{BundleKind::Deb, "linux-x86_64-deb"}, Case{BundleKind::Rpm, "linux-x86_64-rpm"}}) {
        // Both levels must be set: the outer result holds no error, and the inner one holds an
        // offered update.
        auto update = find_update(manifest, current(), kind, "x86_64");
        ASSERT_TRUE(update) << key << ": " << update.error().display();
        ASSERT_TRUE(*update) << key;
        EXPECT_EQ((*update)->platform_key, key);
        EXPECT_EQ((*update)->download.url, manifest.platforms.at(key).url);
        EXPECT_EQ(to_string((*update)->version), "0.2.0");
        EXPECT_EQ((*update)->notes, "Faster visual-field runs");
    }

    // The plain key is the AppImage; only an AppImage may fall back to it.
    manifest.platforms.erase("linux-x86_64-appimage");
    // With the appimage and deb keys gone, an AppImage falls back to the plain key, while a Deb
    // gets an error naming the exact key it needed.
    manifest.platforms.erase("linux-x86_64-deb");
    auto appimage = find_update(manifest, current(), BundleKind::AppImage, "x86_64");
    ASSERT_TRUE(appimage && *appimage);
    EXPECT_EQ((*appimage)->platform_key, "linux-x86_64");
    auto deb = find_update(manifest, current(), BundleKind::Deb, "x86_64");
    ASSERT_FALSE(deb);
    EXPECT_EQ(deb.error().display(), "release 0.2.0 offers no download for \"linux-x86_64-deb\"");
    // Only darwin-aarch64 exists for that architecture, so no Linux key matches, and the outer
    // result is an error rather than "no update".
    EXPECT_FALSE(find_update(manifest, current(), BundleKind::AppImage, "aarch64"));
}

TEST(ReleaseManifest, OffersOnlyNewerReleases) {
    struct Case {
        const char* version;
        bool offered;
    };
    // Cases: an equal version; build metadata, which does not make 0.1.0 newer; an older version;
    // a prerelease of the current version, which ranks below it; a prerelease of the next patch,
    // which is newer; and 0.10.0, which is newer because components are compared as numbers, not
    // as text.
    const Case cases[] = {{"0.1.0", false},     {"0.1.0+rebuild", false}, {"0.0.9", false}, {"0.1.0-rc.1", false},
                          {"0.1.1-rc.1", true}, {"0.1.1", true},          {"0.10.0", true}, {"1.0.0", true}};
    for (const auto& c : cases) {
        std::string text =
            std::string(R"({"version": ")") + c.version +
            R"(", "platforms": {"linux-x86_64-deb": {"url": "https://e.org/x.deb", "signature": "cw=="}}})";
        auto manifest = parse_manifest(text);
        ASSERT_TRUE(manifest) << c.version << ": " << manifest.error().display();
        // No download for the AppImage: an older release must not even get as far as looking for one.
        auto update = find_update(*manifest, current(), BundleKind::Deb, "x86_64");
        ASSERT_TRUE(update) << c.version;
        EXPECT_EQ(update->has_value(), c.offered) << c.version;
        if (!c.offered) {
            // The manifest has no rpm entry, yet the outer result succeeds for versions that are
            // not newer, so the version is compared before any platform key is looked up.
            EXPECT_TRUE(find_update(*manifest, current(), BundleKind::Rpm, "x86_64")) << c.version;
        }
    }
}

TEST(ReleaseManifest, NamesWhatIsWrongWithAMalformedManifest) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message is a prefix, because parser details after the colon may vary. The pub_date
    // without a time-zone offset is refused, and a url must use the http or https scheme, so both
    // a file address and a bare path are refused.
    const Case cases[] = {
        {"", "the release manifest is not valid JSON: "},
        {R"({"version": "0.2.0", )", "the release manifest is not valid JSON: "},
        {"[]", "the release manifest is not a JSON object"},
        {R"({"platforms": {}})", "the release manifest has no \"version\""},
        {R"({"version": 2, "platforms": {}})", "the release manifest has a \"version\" that is not a text"},
        {R"({"version": "0.2", "platforms": {}})",
         "the release manifest has a bad \"version\": \"0.2\" is not a semantic version: "},
        {R"({"version": "0.2.0"})", "the release manifest has no \"platforms\""},
        {R"({"version": "0.2.0", "platforms": []})", "the release manifest has \"platforms\" that are not an object"},
        {R"({"version": "0.2.0", "notes": 3, "platforms": {}})",
         "the release manifest has \"notes\" that are not a text"},
        {R"({"version": "0.2.0", "pub_date": "yesterday", "platforms": {}})",
         "the release manifest has a \"pub_date\" that is not an RFC 3339 date and time: \"yesterday\""},
        {R"({"version": "0.2.0", "pub_date": "2026-03-01T10:00:00", "platforms": {}})",
         "the release manifest has a \"pub_date\" that is not an RFC 3339"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": "https://e.org/a"}})",
         "the release manifest entry \"linux-x86_64\" is not an object"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"signature": "cw=="}}})",
         "the release manifest entry \"linux-x86_64\" has no \"url\""},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64-deb": {"url": "https://e.org/a.deb"}}})",
         "the release manifest entry \"linux-x86_64-deb\" has no \"signature\""},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://e.org/a", "signature": ""}}})",
         "the release manifest entry \"linux-x86_64\" has an empty \"signature\""},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "file:///tmp/a", "signature": "cw=="}}})",
         "the release manifest entry \"linux-x86_64\" has a \"url\" that is not an http or https address"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "/a.AppImage", "signature": "cw=="}}})",
         "the release manifest entry \"linux-x86_64\" has a \"url\" that is not an http or https address"},
    };
    for (const auto& c : cases) {
        auto manifest = parse_manifest(c.json);
        ASSERT_FALSE(manifest) << c.json;
        // starts_with lets a case pin down which check fired without depending on the text that
        // follows it.
        EXPECT_TRUE(manifest.error().display().starts_with(c.message))
            << c.json << "\n  gave: " << manifest.error().display();
    }
}

}  // namespace
}  // namespace tessellane::updater
