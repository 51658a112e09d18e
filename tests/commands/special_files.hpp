#pragma once

// Files at a target that are not regular files: what a careless pick in a file dialog can name.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tessellane::testing {

// A pipe, a listening socket, a link to a device and a folder, named `<kind><extension>` in
// `folder`; the socket is closed when this goes.
class SpecialFiles {
public:
    SpecialFiles(const std::filesystem::path& folder, const std::string& extension) {
        const auto pipe = folder / ("pipe" + extension);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const auto socket_path = folder / ("socket" + extension);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(socket_path.native().size(), sizeof address.sun_path);
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const auto device = folder / ("device" + extension);
        std::filesystem::create_symlink("/dev/null", device);
        const auto inner = folder / ("folder" + extension);
        std::filesystem::create_directories(inner / "inside");
        paths_ = {pipe, socket_path, device, inner};
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;
    ~SpecialFiles() {
        if (socket_ >= 0) ::close(socket_);
    }

    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const std::filesystem::path& pipe() const { return paths_[0]; }

    // Each is still what it was: nothing replaced or removed it.
    void expect_unchanged() const {
        struct stat info {};
        ASSERT_EQ(::lstat(paths_[0].c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        ASSERT_EQ(::lstat(paths_[1].c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_TRUE(std::filesystem::is_symlink(paths_[2]));
        EXPECT_TRUE(std::filesystem::is_directory(paths_[3] / "inside"));
    }

private:
    int socket_ = -1;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace tessellane::testing
