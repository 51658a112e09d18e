#include "framework/updater/test_server.hpp"

#include <gtest/gtest.h>

namespace tessellane::updater::testing {

TestServer::TestServer() {
    server_ = framework::GObjectPtr<SoupServer>(soup_server_new(nullptr, nullptr));
    listen(SOUP_SERVER_LISTEN_IPV4_ONLY);
}

TestServer::TestServer(const std::filesystem::path& cert, const std::filesystem::path& key) : scheme_("https") {
    GError* error = nullptr;
    // On failure the error is reported and the constructor returns with no server and port_ still
    // 0, so url then yields port 0.
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    if (certificate == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    server_ = framework::GObjectPtr<SoupServer>(soup_server_new("tls-certificate", certificate, nullptr));
    // The server holds its own reference through the property, so this one can be dropped.
    g_object_unref(certificate);
    listen(static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS));
}

void TestServer::listen(SoupServerListenOptions options) {
    // A null path registers the handler for every path, so unknown paths also reach handle and get
    // their 404 there.
    soup_server_add_handler(server_.get(), nullptr, &TestServer::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 asks the system for any free port; the chosen one is read back below.
    if (!soup_server_listen_local(server_.get(), 0, options, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(server_.get());
    // With IPv4 only there is one loopback URI, and its port is the one bound.
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

std::string TestServer::url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    // The lookup needs an exact match on the path; any query string reaches libsoup separately and
    // plays no part.
    auto it = self->answers.find(path);
    if (it == self->answers.end()) {
        soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    } else if (!it->second.redirect.empty()) {
        soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, it->second.redirect.c_str());
    } else {
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        // SOUP_MEMORY_COPY gives libsoup its own copy, so the test can change answers while the
        // response is still being sent.
        soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, it->second.body.data(),
                                         it->second.body.size());
    }
}

bool make_loopback_certificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
    gchar* tool = g_find_program_in_path("openssl");
    if (tool == nullptr) {
        return false;
    }
    std::string key_path = key.string();
    std::string cert_path = cert.string();
    // An unencrypted (-nodes) P-256 key lets the server load it without a passphrase, and the IP
    // subjectAltName lets a client verify the host 127.0.0.1.
    const char* argv[] = {tool,
                          "req",
                          "-x509",
                          "-newkey",
                          "ec",
                          "-pkeyopt",
                          "ec_paramgen_curve:prime256v1",
                          "-nodes",
                          "-keyout",
                          key_path.c_str(),
                          "-out",
                          cert_path.c_str(),
                          "-days",
                          "2",
                          "-subj",
                          "/CN=127.0.0.1",
                          "-addext",
                          "subjectAltName=IP:127.0.0.1",
                          nullptr};
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                            nullptr, nullptr, nullptr, &status, &error);
    g_free(tool);
    if (!ran) {
        g_error_free(error);
        return false;
    }
    // A tool that ran but exited with an error also gives false.
    return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace tessellane::updater::testing
