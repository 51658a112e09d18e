#include <gtest/gtest.h>

#include "framework/bridge_protocol.hpp"
#include "framework/router.hpp"

namespace tessellane::framework {
namespace {

TEST(BridgeProtocol, MessagesParseWithTheirArgumentsAsSent) {
    auto full = parse_bridge_message(R"({"cmd":"get_patient","args":{"id":"p1"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cmd, "get_patient");
    EXPECT_EQ(full->args, nlohmann::json({{"id", "p1"}}));
    EXPECT_EQ(full->key, "");
    auto bare = parse_bridge_message(R"({"cmd":"list_protocols"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->args, nlohmann::json::object());
    // The sender's mark, when it is a text; anything else is no mark.
    EXPECT_EQ(parse_bridge_message(R"({"cmd":"x","key":"k1"})")->key, "k1");
    EXPECT_EQ(parse_bridge_message(R"({"cmd":"x","key":["k1"]})")->key, "");
    EXPECT_EQ(parse_bridge_message(R"({"cmd":"x","args":null})")->args, nlohmann::json::object());
    // Not an object: the command table finds no keys in it and answers as for absent keys.
    for (const char* args : {"[1,2]", "[]", "7", "\"id\"", "true"}) {
        auto odd = parse_bridge_message(std::string(R"({"cmd":"get_patient","args":)") + args + "}");
        ASSERT_TRUE(odd) << args;
        EXPECT_EQ(odd->args, nlohmann::json::parse(args));
    }
    for (const char* bad : {"", "[]", "not json", R"({"args":{}})", R"({"cmd":1})"}) {
        EXPECT_FALSE(parse_bridge_message(bad)) << bad;
    }
}

TEST(BridgeProtocol, PostedCallsTakeTheCommandFromTheAddressAndTheArgumentsFromTheBody) {
    auto saved = parse_call_request("ipc://localhost/call/save_binary_file", R"({"path":"/tmp/a.csv","contents":[1,2]})");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->cmd, "save_binary_file");
    EXPECT_EQ(saved->args, nlohmann::json({{"path", "/tmp/a.csv"}, {"contents", {1, 2}}}));
    for (const char* empty : {"", "null"}) {
        auto bare = parse_call_request("ipc://localhost/call/list_protocols", empty);
        ASSERT_TRUE(bare) << empty;
        EXPECT_EQ(bare->args, nlohmann::json::object());
    }
    EXPECT_EQ(parse_call_request("ipc://localhost/call/get_patient", "[1]")->args, nlohmann::json::parse("[1]"));
    EXPECT_EQ(parse_call_request("ipc://localhost/call/get_patient", "{").error(), "malformed IPC message");
    // Plug-in commands, odd names and other addresses have no call behind them.
    for (const char* address : {"ipc://localhost/call/", "ipc://localhost/call/plugin:dialog|save", "ipc://localhost/call/Get",
                                "ipc://localhost/call/a/b", "ipc://localhost/call/a?x=1", "ipc://localhost/abc",
                                "ipc://other/call/get_patient"}) {
        EXPECT_EQ(parse_call_request(address, "{}").error(), "no such call address") << address;
    }
}

TEST(BridgeProtocol, RepliesCarryTheValueTextOrTheRejection) {
    EXPECT_EQ(bridge_reply_ok(R"({"id":"p1"})"), R"({"ok":true,"value":{"id":"p1"}})");
    EXPECT_EQ(bridge_reply_ok(""), R"({"ok":true,"value":null})");
    EXPECT_EQ(bridge_reply_error("patient needs a name"), R"({"ok":false,"error":"patient needs a name"})");
    auto parsed = nlohmann::json::parse(bridge_reply_error("quote \" and \\ and \n"));
    EXPECT_EQ(parsed["error"], "quote \" and \\ and \n");
}

struct Recorded {
    std::optional<std::string> resolved;
    std::optional<nlohmann::json> rejected;
    std::string reached;
};

Call make_call(std::string name, Recorded& out) {
    return Call{std::move(name), Payload(nlohmann::json::object()),
                Responder([&out](std::string text) { out.resolved = std::move(text); },
                          [&out](nlohmann::json value) { out.rejected = std::move(value); })};
}

Routes routes_for(Recorded& out) {
    return Routes{
        [](std::string_view key, const CallOrigin& origin) -> std::optional<std::string> {
            if (key == "plugin:window|close" && origin.window_label == "main" && origin.local) return std::nullopt;
            if (key == "plugin:fs|scope-app-index") return std::nullopt;
            return "Command " + std::string(key) + " not allowed by ACL";
        },
        [&out](const PluginKey& key, Call& call, const CallOrigin&) {
            if (key.module != "window") return false;
            out.reached = "plugin " + key.module + "/" + key.command;
            call.responder.resolve("null");
            return true;
        },
        [&out](Call& call) {
            if (call.name != "get_patient") return false;
            out.reached = "command " + call.name;
            call.responder.resolve("{}");
            return true;
        },
    };
}

TEST(Router, EachCallIsJudgedRoutedAndAnsweredOnce) {
    const CallOrigin main{"main", "main", true, "tessellane://localhost/index.html"};
    const CallOrigin other{"second", "second", true, "tessellane://localhost/index.html"};
    const CallOrigin remote{"main", "main", false, "https://example.org/"};
    struct Case {
        const char* name;
        const CallOrigin* origin;
        const char* reached;
        const char* rejection;
    } cases[] = {
        {"plugin:window|close", &main, "plugin window/close", nullptr},
        {"plugin:window|close", &other, "", "Command plugin:window|close not allowed by ACL"},
        {"plugin:window|close", &remote, "", "Command plugin:window|close not allowed by ACL"},
        {"plugin:fs|write_file", &main, "", "Command plugin:fs|write_file not allowed by ACL"},
        {"plugin:fs|scope-app-index", &main, "", "Command plugin:fs|scope-app-index not found"},
        {"get_patient", &main, "command get_patient", nullptr},
        {"get_patient", &other, "command get_patient", nullptr},
        {"get_patient", &remote, "", "Command get_patient not allowed by ACL"},
        {"Get_patient", &main, "", "Command Get_patient not found"},
    };
    for (const Case& c : cases) {
        Recorded out;
        Call call = make_call(c.name, out);
        route_call(call, *c.origin, routes_for(out));
        EXPECT_EQ(out.reached, c.reached) << c.name;
        EXPECT_TRUE(call.responder.answered()) << c.name;
        if (c.rejection != nullptr) {
            EXPECT_EQ(out.rejected, nlohmann::json(c.rejection)) << c.name;
            EXPECT_FALSE(out.resolved) << c.name;
        } else {
            EXPECT_FALSE(out.rejected) << c.name;
        }
    }
}

TEST(Router, PluginKeysSplitAtTheFirstBar) {
    auto key = split_plugin_key("plugin:window|set|odd");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->module, "window");
    EXPECT_EQ(key->command, "set|odd");
    EXPECT_FALSE(split_plugin_key("plugins:window|close"));
}

}  // namespace
}  // namespace tessellane::framework
