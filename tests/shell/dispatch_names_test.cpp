#include "shell/dispatch.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

TEST(CommandNames, NamesOutsideTheTableAreLeftToTheFramework) {
    TestApp app;
    TestContext context(app, nullptr);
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
        "list_sessions_for_patient_",  // 26 bytes
        "list_sessions_for_p",         // 19
        "list_sessions_for_pa",        // 20
        "list_sessions_for_pat",       // 21
        "list_sessions_for_patien",    // 24
        "plugin:dialog|open",
        "",
        "\xff\xfe",
    };
    for (const auto& name : names) {
        bool answered = false;
        framework::Responder responder([&](std::string) { answered = true; }, [&](nlohmann::json) { answered = true; });
        framework::Call call{name, nlohmann::json::object(), responder};
        EXPECT_FALSE(shell::dispatch_command(call, context)) << name;
        EXPECT_FALSE(answered) << name;
        EXPECT_FALSE(shell::is_command(name)) << name;
    }
}

TEST(CommandNames, NotFoundTextCarriesTheNameAsSent) {
    EXPECT_EQ(shell::command_not_found_text("Get_setting"), "Command Get_setting not found");
    EXPECT_EQ(shell::command_not_found_text(" list_protocols "), "Command  list_protocols  not found");
    EXPECT_EQ(shell::command_not_found_text(""), "Command  not found");
}

}  // namespace
}  // namespace tessellane::testing
