#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <libsoup/soup.h>

#include "framework/gobject.hpp"

namespace tessellane::updater::testing {

// An HTTP or HTTPS server on the loopback in this process, on the default main context, which
// the client under test shares. Paths not in the table answer 404.
class TestServer {
public:
    struct Answer {
        std::string body;
        std::string redirect;  // when set, a 302 to this address
    };

    // Plain HTTP.
    TestServer();
    // HTTPS with the certificate and key in these PEM files.
    TestServer(const std::filesystem::path& cert, const std::filesystem::path& key);

    std::string url(const std::string& path) const;
    std::map<std::string, Answer> answers;

private:
    void listen(SoupServerListenOptions options);
    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data);

    framework::GObjectPtr<SoupServer> server_;
    std::string scheme_ = "http";
    int port_ = 0;
};

// Makes a self-signed certificate for 127.0.0.1 with the openssl tool; false when it is missing.
bool make_loopback_certificate(const std::filesystem::path& cert, const std::filesystem::path& key);

}  // namespace tessellane::updater::testing
