#include <sys/stat.h>

#include <gtest/gtest.h>

#include "db/connection.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A new data file, its side files and the folders made for it are readable by their user only,
// whatever the umask; a folder that was there keeps its mode.
TEST(DataFileModes, NewDataFileAndItsSideFilesArePrivate) {
    for (mode_t mask : {mode_t{0}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const mode_t previous = ::umask(mask);
        const fs::path file = dir.path() / "share" / "com.tessellane.app" / "tessellane.db";
        auto connection = db::open_connection(file);
        ::umask(previous);
        ASSERT_TRUE(connection) << connection.error().display();
        ASSERT_TRUE(db::exec(connection->get(), "CREATE TABLE t(x); INSERT INTO t VALUES (1)"));

        EXPECT_EQ(mode_of(file), 0600u);
        EXPECT_EQ(mode_of(file.string() + "-wal"), 0600u);
        EXPECT_EQ(mode_of(file.string() + "-shm"), 0600u);
        EXPECT_EQ(mode_of(file.parent_path()), 0700u);
        EXPECT_EQ(mode_of(file.parent_path().parent_path()), 0700u);
        EXPECT_EQ(mode_of(dir.path()), 0755u);
    }
}

}  // namespace
}  // namespace tessellane::testing
