/*
 * Tests check_for_update_async. check_and_wait starts a check and runs the main loop until the
 * callback stores its result. The checks cover refusal of empty or non-https endpoints, a trusted
 * HTTPS test server, falling through failing endpoints to the first manifest, an up-to-date
 * version, and refusal of an untrusted certificate or a redirect to plain http.
 */
#include "framework/updater/check.hpp"

#include <gtest/gtest.h>

#include "framework/updater/download.hpp"
#include "framework/updater/main_loop.hpp"
#include "framework/updater/test_server.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

using tessellane::testing::TempDir;

// A release manifest offering 0.2.0 with one deb platform entry.
constexpr const char* manifest_0_2_0 = R"({"version": "0.2.0", "notes": "n", "platforms": {
  "linux-x86_64-deb": {"url": "https://dl.example.org/t.deb", "signature": "ZGVi"}}})";

Result<std::optional<AvailableUpdate>> check_and_wait(SoupSession* session, std::vector<std::string> endpoints,
                                                      const char* current = "0.1.0") {
    bool done = false;
    // A placeholder error, replaced only if the callback runs.
    Result<std::optional<AvailableUpdate>> result = fail(Error::invalid("not run"));
    // A deb install target. The callback stores the result and raises done.
    check_for_update_async(session, UpdaterSettings{std::move(endpoints), ""}, parse_version(current).value(),
                           InstallTarget{BundleKind::Deb, {}}, nullptr, [&](auto r) {
                               result = std::move(r);
                               done = true;
                           });
    // The callback must not run before check_for_update_async returns.
    EXPECT_FALSE(done) << "done must come from the main loop";
    EXPECT_TRUE(testing::run_until(done));
    return result;
}

TEST(UpdateCheck, RefusesTheEndpointsBeforeAskingAnyone) {
    auto session = make_update_session();
    // An empty endpoint list is refused with the updater's own message.
    auto none = check_and_wait(session.get(), {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "Updater does not have any endpoints set.");

    testing::TestServer plain;
    plain.answers["/latest.json"] = {manifest_0_2_0, ""};
    // A plain http endpoint is refused even though the server answers with a valid manifest.
    auto insecure = check_and_wait(session.get(), {plain.url("/latest.json")});
    ASSERT_FALSE(insecure);
    EXPECT_EQ(insecure.error().display(), "The configured updater endpoint must use a secure protocol like `https`.");
}

// The real path: HTTPS with certificate checks, against a server with a certificate made for the test.
class HttpsCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a certificate, no HTTPS server can be started, so the test is skipped instead of
        // failed.
        if (!testing::make_loopback_certificate(dir.path() / "cert.pem", dir.path() / "key.pem")) {
            GTEST_SKIP() << "openssl is not installed";
        }
        server = std::make_unique<testing::TestServer>(dir.path() / "cert.pem", dir.path() / "key.pem");
        GError* error = nullptr;
        // A TLS database holding only the test's certificate. Set as the session's tls-database,
        // it makes just this session trust the server.
        GTlsDatabase* trusted = g_tls_file_database_new((dir.path() / "cert.pem").c_str(), &error);
        ASSERT_NE(trusted, nullptr) << error->message;
        g_object_set(trusting.get(), "tls-database", trusted, nullptr);
        // The session holds its own reference once the property is set, so this one is released.
        g_object_unref(trusted);
    }

    TempDir dir;
    std::unique_ptr<testing::TestServer> server;
    framework::GObjectPtr<SoupSession> trusting = make_update_session();
};

TEST_F(HttpsCheck, FindsTheUpdateAtTheFirstEndpointThatAnswersWithAManifest) {
    server->answers["/broken.json"] = {"{\"version\": ", ""};
    server->answers["/latest.json"] = {manifest_0_2_0, ""};
    // /missing.json has no answer and /broken.json is cut-off JSON, so only the third endpoint
    // gives the update.
    auto update = check_and_wait(
        trusting.get(), {server->url("/missing.json"), server->url("/broken.json"), server->url("/latest.json")});
    ASSERT_TRUE(update) << update.error().display();
    ASSERT_TRUE(*update);
    // The platform key is built from the build's architecture and the deb bundle kind.
    EXPECT_EQ((*update)->platform_key, std::string("linux-") + std::string(build_arch()) + "-deb");
    EXPECT_EQ((*update)->download.url, "https://dl.example.org/t.deb");

    // With the current version equal to the offered one, the check succeeds with an empty
    // optional.
    auto current = check_and_wait(trusting.get(), {server->url("/latest.json")}, "0.2.0");
    ASSERT_TRUE(current) << current.error().display();
    EXPECT_FALSE(*current);

    // With no endpoint answering, the last failure is what the page hears.
    auto failed = check_and_wait(trusting.get(), {server->url("/missing.json"), server->url("/broken.json")});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().display().starts_with("the release manifest is not valid JSON: "))
        << failed.error().display();
}

TEST_F(HttpsCheck, RefusesAnUntrustedCertificateAndARedirectToPlainHttp) {
    server->answers["/latest.json"] = {manifest_0_2_0, ""};
    // The system's store does not know the test's certificate.
    auto system_store = make_update_session();
    auto untrusted = check_and_wait(system_store.get(), {server->url("/latest.json")});
    ASSERT_FALSE(untrusted);
    EXPECT_TRUE(untrusted.error().display().starts_with("io error: could not reach the update server at "))
        << untrusted.error().display();

    testing::TestServer plain;
    plain.answers["/latest.json"] = {manifest_0_2_0, ""};
    // The second field is the redirect location, here an http address.
    server->answers["/moved.json"] = {"", plain.url("/latest.json")};
    auto downgraded = check_and_wait(trusting.get(), {server->url("/moved.json")});
    ASSERT_FALSE(downgraded);
    EXPECT_EQ(downgraded.error().display(), "io error: the update server redirected " + server->url("/moved.json") +
                                                " to an address that does not use https");
}

}  // namespace
}  // namespace tessellane::updater
