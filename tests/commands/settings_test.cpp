/*
 * Checks the settings commands: keys match byte for byte, values are stored without any check, and
 * reset deletes every row.
 */
#include "command_fixture.hpp"
#include "commands/settings.hpp"

namespace tessellane::testing {
namespace {

class SettingsTest : public CommandTest {};

// "theme", "Theme", " theme" and the empty key are four separate rows. Writing "theme" twice
// replaces its value rather than adding a row, and text such as "abc" is kept as given.
TEST_F(SettingsTest, KeysAreExactAndValuesKeptUnchecked) {
    EXPECT_EQ(must(commands::get_setting(db, "theme")), std::optional<std::string>());
    const std::pair<std::string, std::string> writes[] = {
        {"theme", "\"dark\""}, {"Theme", "abc"}, {"", "{ \"a\" : 1 }"}, {" theme", ""}, {"theme", "\"light\""},
    };
    for (const auto& [key, value] : writes) {
        ASSERT_TRUE(commands::set_setting(db, key, value));
    }
    EXPECT_EQ(must(commands::get_setting(db, "theme")), std::optional<std::string>("\"light\""));
    EXPECT_EQ(must(commands::get_setting(db, "Theme")), std::optional<std::string>("abc"));
    EXPECT_EQ(must(commands::get_setting(db, "")), std::optional<std::string>("{ \"a\" : 1 }"));
    EXPECT_EQ(must(commands::get_setting(db, " theme")), std::optional<std::string>(""));
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 4);
}

// Resetting an empty table succeeds; after a reset, reads give absent and new writes work as
// before.
TEST_F(SettingsTest, ResetRemovesEveryRow) {
    ASSERT_TRUE(commands::reset_settings(db));
    ASSERT_TRUE(commands::set_setting(db, "a", "1"));
    ASSERT_TRUE(commands::set_setting(db, "b", "2"));
    ASSERT_TRUE(commands::reset_settings(db));
    EXPECT_EQ(must(commands::get_setting(db, "a")), std::optional<std::string>());
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 0);
    ASSERT_TRUE(commands::set_setting(db, "a", "3"));
    EXPECT_EQ(must(commands::get_setting(db, "a")), std::optional<std::string>("3"));
}

}  // namespace
}  // namespace tessellane::testing
