/*
 * Checks over 64 draws that new_uuid gives the 36-character, lower-case, hyphenated version-four
 * form and never repeats. Then checks that set_session_clock makes session_clock return the
 * installed function, and that an empty function puts the system clock back, which also leaves the
 * shared clock unchanged for other tests.
 */
#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "system/clock.hpp"
#include "system/uuid.hpp"

namespace tessellane {
namespace {

// The form the data file's ids have always had, which the page and older files compare as text.
TEST(Uuid, IsARandomVersionFourInTheHyphenatedLowerCaseForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = new_uuid();
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t at = 0; at < id.size(); ++at) {
            // Hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
            const bool hyphen = at == 8 || at == 13 || at == 18 || at == 23;
            const char c = id[at];
            EXPECT_TRUE(hyphen ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
        }
        // The first digit of the third group is the version.
        EXPECT_EQ(id[14], '4') << id;
        // The first digit of the fourth group must be one of 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    // 64 distinct ids from 64 draws means no repeats.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(SessionClock, AReplacedClockIsReadUntilAnEmptyOnePutsTheSystemClockBack) {
    const auto fixed = std::chrono::system_clock::time_point{std::chrono::seconds{1'700'000'000}};
    set_session_clock([fixed] { return fixed; });
    EXPECT_EQ(session_clock()(), fixed);
    // Passing an empty function restores the system clock.
    set_session_clock({});
    const auto before = std::chrono::system_clock::now();
    const auto read = session_clock()();
    // The value read must fall between two system clock reads taken around it.
    EXPECT_LE(before, read);
    EXPECT_LE(read, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace tessellane
