/*
 * Checks that dispatch_command rejects any name that is not exactly one in its table and leaves it
 * unanswered. The names differ by case, whitespace, a missing or extra letter, an embedded NUL, a
 * plugin-style name, emptiness and invalid UTF-8.
 */
#include "shell/dispatch.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

TEST(CommandNames, NamesOutsideTheTableAreLeftToTheFramework) {
    TestApp app;
    TestContext context(app, nullptr);
    // The NUL name is 12 characters long and starts with "get_setting", so it passes only if the
    // whole string is compared.
    const std::string names[] = {
        "Get_setting",
        "get_Setting",
        "GET_SETTING",
        " get_setting",
        "get_setting ",
        "get_setting\n",
        "get_settin",
        "get_settings",
        std::string("get_setting\0", 12),
        "plugin:dialog|open",
        "",
        "\xff\xfe",
    };
    for (const auto& name : names) {
        bool answered = false;
        // Both callbacks set the flag, so a refusal or a reply would each be caught.
        framework::Responder responder([&](std::string) { answered = true; }, [&](nlohmann::json) { answered = true; });
        framework::Call call{name, nlohmann::json::object(), responder};
        EXPECT_FALSE(shell::dispatch_command(call, context)) << name;
        EXPECT_FALSE(answered) << name;
    }
}

}  // namespace
}  // namespace tessellane::testing
