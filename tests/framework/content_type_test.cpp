#include <gtest/gtest.h>

#include <map>

#include "framework/asset_rules.hpp"

namespace tessellane::framework {
namespace {

class MapAssets final : public AssetProvider {
public:
    explicit MapAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        auto it = files_.find(std::string(path));
        if (it == files_.end()) return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<HashSource> csp_hashes(std::string_view path) const override {
        std::vector<HashSource> out{{HashSource::Kind::Script, "'sha256-global'"}};
        if (path == "/help.html") out.push_back({HashSource::Kind::Style, "'sha256-help-style'"});
        return out;
    }

private:
    std::map<std::string, std::string> files_;
};

const std::string policy = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";

AppConfig config_with_policy() {
    AppConfig config;
    config.csp = policy;
    return config;
}

TEST(AssetRules, RequestsFallBackThroughTheCandidatesToTheIndex) {
    MapAssets assets({{"/index.html", "index"}, {"/app.js", "js"}, {"/help.html", "help"}, {"/docs/index.html", "docs"}});
    AppConfig config = config_with_policy();
    struct Case {
        const char* request;
        const char* served;
    } cases[] = {
        {"/", "/index.html"},        {"", "/index.html"},          {"/app.js", "/app.js"},
        {"/help", "/help.html"},     {"/docs", "/docs/index.html"}, {"/patients/42", "/index.html"},
        {"/INDEX.HTML", "/index.html"}, {"/%61pp.js", "/app.js"},    {"app.js", "/app.js"},
    };
    for (const Case& c : cases) {
        auto served = serve_asset(assets, config, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
    }
}

TEST(AssetRules, NothingIsServedWithoutAnIndex) {
    MapAssets assets(std::map<std::string, std::string>{{"/app.js", "js"}});
    EXPECT_FALSE(serve_asset(assets, config_with_policy(), "/missing"));
    EXPECT_TRUE(serve_asset(assets, config_with_policy(), "/app.js"));
}

TEST(AssetRules, OnlyHtmlGetsThePolicyWithItsHashes) {
    MapAssets assets({{"/index.html", "index"}, {"/app.js", "js"}, {"/help.html", "help"}});
    AppConfig config = config_with_policy();
    auto index = serve_asset(assets, config, "/");
    ASSERT_TRUE(index && index->csp);
    EXPECT_EQ(*index->csp,
              "default-src 'self'; script-src 'self' 'sha256-global'; style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(index->content_type, "text/html");
    auto help = serve_asset(assets, config, "/help.html");
    ASSERT_TRUE(help && help->csp);
    EXPECT_EQ(*help->csp,
              "default-src 'self'; script-src 'self' 'sha256-global'; "
              "style-src 'self' 'unsafe-inline' 'sha256-help-style'");
    auto script = serve_asset(assets, config, "/app.js");
    ASSERT_TRUE(script);
    EXPECT_FALSE(script->csp);
    EXPECT_EQ(script->content_type, "text/javascript");

    config.csp.reset();
    EXPECT_FALSE(serve_asset(assets, config, "/")->csp);
}

TEST(AssetRules, PolicyChangesOnlyWhereAllowed) {
    std::vector<HashSource> hashes{{HashSource::Kind::Script, "'h1'"}, {HashSource::Kind::Style, "'h2'"}};
    EXPECT_EQ(complete_csp(policy, hashes, false, true),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' 'h2'");
    EXPECT_EQ(complete_csp("default-src 'self';", hashes, true, true), "default-src 'self'");
}

TEST(AssetRules, RequestKeysAreDecodedAndRooted) {
    EXPECT_EQ(asset_key_for_request("/a%20b.svg"), "/a b.svg");
    EXPECT_EQ(asset_key_for_request("/bad%ff"), "/bad\xEF\xBF\xBD");
    EXPECT_EQ(asset_key_for_request("/100%"), "/100%");
}

}  // namespace
}  // namespace tessellane::framework
