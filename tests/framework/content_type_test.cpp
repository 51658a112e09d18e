/*
 * Checks that content_type_for maps a path's extension to its type and falls back to
 * application/octet-stream for an unknown extension or none; "/html" shows that a name without a
 * dot does not count as an extension.
 */
#include <gtest/gtest.h>

#include "framework/content_type.hpp"

namespace tessellane::framework {
namespace {

TEST(ContentType, FollowsTheExtension) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},           {"/assets/app.js", "text/javascript"},
        {"/assets/app.css", "text/css"},        {"/logo.svg", "image/svg+xml"},
        {"/assets/Symbola-x1.ttf", "font/ttf"}, {"/data.bin", "application/octet-stream"},
        {"/html", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace tessellane::framework
