#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/bridge_protocol.hpp"
#include "framework/router.hpp"

namespace tessellane::framework {
namespace {

TEST(BridgeProtocol, MessagesParseWithTheirArgumentsAsSent) {
    auto full = parse_bridge_message(R"({"cmd":"get_patient","args":{"id":"p1"}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cmd, "get_patient");
    // The arguments are kept exactly as sent, and a missing key reads as the empty string.
    EXPECT_EQ(full->args, nlohmann::json({{"id", "p1"}}));
    EXPECT_EQ(full->key, "");
    auto bare = parse_bridge_message(R"({"cmd":"list_protocols"})");
    ASSERT_TRUE(bare);
    // Missing arguments read as an empty object, and so does a null (see below).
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
    // Each of these fails: an empty text, a top-level array, text that is not JSON, no "cmd", or a
    // "cmd" that is not a string.
    for (const char* bad : {"", "[]", "not json", R"({"args":{}})", R"({"cmd":1})"}) {
        EXPECT_FALSE(parse_bridge_message(bad)) << bad;
    }
}

TEST(BridgeProtocol, AMessageThatCannotBeReadIsRefusedAndOneWithoutTheKeyIsLeft) {
    const struct {
        std::optional<std::string_view> text;
        const char* refusal;
    } unreadable[] = {
        {R"({"cmd":"get_patient","args":{"id":"\ud800"},"key":"k1"})", "malformed IPC message"},
        {R"({"cmd":"get_patient","args":{"n":1e400},"key":"k1"})", "malformed IPC message"},
        {"not json", "malformed IPC message"},
        {std::nullopt, "malformed IPC message"},
        {R"({"args":{},"key":"k1"})", "IPC message without a command name"},
    };
    // A lone surrogate and the number 1e400, which overflows a double, are refused as malformed
    // just like unparseable text or no text at all; only a missing command has its own message.
    for (const auto& [text, refusal] : unreadable) {
        SCOPED_TRACE(text.value_or("(not a text)"));
        auto read = read_bridge_message(text, "k1");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().display(), refusal);
    }
    auto foreign = read_bridge_message(R"({"cmd":"get_patient","key":"k2"})", "k1");
    ASSERT_TRUE(foreign);
    // The outer result succeeds but holds nothing: a message carrying another key is left alone
    // rather than refused.
    EXPECT_FALSE(*foreign);
    auto own = read_bridge_message(R"({"cmd":"get_patient","args":{"id":"\ud83d\ude00"},"key":"k1"})", "k1");
    ASSERT_TRUE(own && *own);
    // The escaped surrogate pair is decoded into a single four-byte UTF-8 sequence.
    EXPECT_EQ((**own).args["id"], "\xf0\x9f\x98\x80");
}

TEST(BridgeProtocol, PostedCallsTakeTheCommandFromTheAddressAndTheArgumentsFromTheBody) {
    auto saved =
        parse_call_request("ipc://localhost/call/save_binary_file", R"({"path":"/tmp/a.csv","contents":[1,2]})");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->cmd, "save_binary_file");
    // An array of byte-sized integers under a top-level key becomes binary, while the path stays a
    // string.
    EXPECT_EQ(saved->args, nlohmann::json({{"path", "/tmp/a.csv"}, {"contents", nlohmann::json::binary({1, 2})}}));
    // Both an empty body and "null" give an empty object of arguments.
    for (const char* empty : {"", "null"}) {
        auto bare = parse_call_request("ipc://localhost/call/list_protocols", empty);
        ASSERT_TRUE(bare) << empty;
        EXPECT_EQ(bare->args, nlohmann::json::object());
    }
    EXPECT_EQ(parse_call_request("ipc://localhost/call/get_patient", "[1]")->args, nlohmann::json::parse("[1]"));
    EXPECT_EQ(parse_call_request("ipc://localhost/call/get_patient", "{").error().display(), "malformed IPC message");
    // Plug-in commands, odd names and other addresses have no call behind them.
    for (const char* address : {"ipc://localhost/call/", "ipc://localhost/call/plugin:dialog|save",
                                "ipc://localhost/call/Get", "ipc://localhost/call/a/b", "ipc://localhost/call/a?x=1",
                                "ipc://localhost/abc", "ipc://other/call/get_patient"}) {
        EXPECT_EQ(parse_call_request(address, "{}").error().display(), "no such call address") << address;
    }
}

// The top-level integer arrays turned back into arrays: what json::parse gives for the text.
nlohmann::json with_bytes_as_sent(nlohmann::json args) {
    // Turns each top-level binary value back into an array of unsigned integers, so the result can
    // be compared with what json::parse gives for the body.
    for (auto& [key, value] : args.items()) {
        if (value.is_binary()) value = nlohmann::json(std::vector<std::uint8_t>(value.get_binary()));
    }
    return args;
}

TEST(BridgeProtocol, PostedByteArraysAreHeldAsBinaryAndEverythingElseAsParsed) {
    // The table's rule is that only a top-level array whose elements are all integers from 0 to
    // 255 becomes binary, with -0 taken as 0. An empty array, a float such as 1.0 or 1e0, a value
    // of 256, a negative value, a nested value, a string or a null keeps the array as parsed.
    struct Case {
        const char* body;
        std::vector<std::string> binary_keys;
    } cases[] = {
        {R"({"path":"p","contents":[0,1,254,255]})", {"contents"}},
        {R"({"contents" : [ 7 ,-0, 8 ] , "n":[], "f":[1.0], "e":[1e0], "s":["a"], "z":[null]})", {"contents"}},
        // Bytes at first, then not: from there on the array is as parsed, signed zeros included.
        {R"({"a":[1,2,256],"b":[-0,3,-1],"c":[4,5,{"k":[6]}],"d":[8,[9]],"e":[-0,"x"],"g":[1,2]})", {"g"}},
        // Only the direct values of top-level keys; the last of repeated keys counts.
        {R"({"deep":{"a":[1,2]},"list":[[1,2]],"x":[1],"x":"one","y":"one","y":[2,3]})", {"y"}},
        {R"([[1,2],3])", {}},
        {"[]", {}},
        {"7", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto parsed = parse_call_request("ipc://localhost/call/save_binary_file", c.body);
        ASSERT_TRUE(parsed);
        std::vector<std::string> binary_keys;
        if (parsed->args.is_object()) {
            for (const auto& [key, value] : parsed->args.items()) {
                if (value.is_binary()) binary_keys.push_back(key);
            }
        }
        EXPECT_EQ(binary_keys, c.binary_keys);
        // Neither == nor dump() tells a signed zero from an unsigned one; the types below do.
        const nlohmann::json expected = nlohmann::json::parse(c.body);
        const nlohmann::json restored = with_bytes_as_sent(parsed->args);
        // Both == and dump() are compared, and after the bytes are restored everything else must
        // equal the plain parse.
        EXPECT_EQ(restored, expected);
        EXPECT_EQ(restored.dump(), expected.dump());
    }
    using Type = nlohmann::json::value_t;
    auto mixed = parse_call_request("ipc://localhost/call/x", R"({"b":[-0,3,-1],"e":[-0,"x"]})");
    // The scan for bytes stops at -1, yet -0 keeps number_integer and 3 keeps number_unsigned, as
    // json::parse types them, so a partial scan must not change element types.
    EXPECT_EQ(mixed->args["b"][0].type(), Type::number_integer);
    EXPECT_EQ(mixed->args["b"][1].type(), Type::number_unsigned);
    EXPECT_EQ(mixed->args["e"][0].type(), Type::number_integer);

    auto held = parse_call_request("ipc://localhost/call/x", R"({"contents":[0,-0,9,128,255]})");
    // -0 is accepted as the byte 0.
    EXPECT_EQ(held->args["contents"], nlohmann::json::binary({0, 0, 9, 128, 255}));
}

TEST(BridgeProtocol, PostedArgumentsThatAreNotExactlyOneJsonValueAreMalformed) {
    // The cases are: unclosed, truncated, trailing text, a trailing comma, a leading zero, an
    // extra bracket, an overflowing number, an invalid UTF-8 byte, a comment, two values, and
    // whitespace only. json::accept rejects each of them too.
    for (const char* bad : {"{", R"({"contents":[1,2)", R"({"contents":[1,2]}x)", R"({"contents":[1,]})",
                            R"({"contents":[01]})", R"({"contents":[1,2]]})", R"({"contents":[1e400]})",
                            "{\"contents\":[1,\"\xff\"]}", R"({"contents":[1 /* two */]})", "[1,2] [3]", " "}) {
        SCOPED_TRACE(bad);
        ASSERT_FALSE(nlohmann::json::accept(bad));
        auto parsed = parse_call_request("ipc://localhost/call/save_binary_file", bad);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().display(), "malformed IPC message");
    }
}

TEST(BridgeProtocol, RepliesCarryTheValueTextOrTheRejection) {
    // The value text is inserted verbatim, and an empty text becomes null.
    EXPECT_EQ(bridge_reply_ok(R"({"id":"p1"})"), R"({"ok":true,"value":{"id":"p1"}})");
    EXPECT_EQ(bridge_reply_ok(""), R"({"ok":true,"value":null})");
    EXPECT_EQ(bridge_reply_error("patient needs a name"), R"({"ok":false,"error":"patient needs a name"})");
    // The error text is escaped, so a quote, a backslash and a newline come back intact after
    // parsing.
    auto parsed = nlohmann::json::parse(bridge_reply_error("quote \" and \\ and \n"));
    EXPECT_EQ(parsed["error"], "quote \" and \\ and \n");
}

// Records what the responder saw, either resolved text or a rejected value, and which handler ran.
struct Recorded {
    std::optional<std::string> resolved;
    std::optional<nlohmann::json> rejected;
    std::string reached;
};

// The responder's lambdas capture out by reference, so out must outlive the call.
Call make_call(std::string name, Recorded& out) {
    return Call{std::move(name), Payload(nlohmann::json::object()),
                Responder([&out](std::string text) { out.resolved = std::move(text); },
                          [&out](nlohmann::json value) { out.rejected = std::move(value); })};
}

// Returns three routes: an access callback that gives nullopt to allow or a rejection text; a
// plugin handler that takes only the window module; and a command handler that takes only
// get_patient. A handler returns false to decline.
Routes routes_for(Recorded& out) {
    return Routes{
        [](std::string_view key, const CallOrigin& origin) -> std::optional<std::string> {
            if (key == "plugin:window|close" && origin.window_label == "main" && origin.local) return std::nullopt;
            // This key is allowed, but no plugin handler takes fs, so the table expects route_call
            // to answer "not found".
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
    // The table expects get_patient to reach its handler from any local window even though the
    // access callback would refuse it, and to be refused from the non-local origin. So the
    // callback judges plugin calls, while plain commands are refused only for a non-local origin.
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
        // Every case must be answered, rejections included, so no path through route_call may
        // leave a call pending.
        EXPECT_TRUE(call.responder.answered()) << c.name;
        if (c.rejection != nullptr) {
            EXPECT_EQ(out.rejected, nlohmann::json(c.rejection)) << c.name;
            // A rejected call must never also be resolved.
            EXPECT_FALSE(out.resolved) << c.name;
        } else {
            EXPECT_FALSE(out.rejected) << c.name;
        }
    }
}

TEST(Router, PluginKeysSplitAtTheFirstBar) {
    // The key is split at the first bar only, giving module "window" and command "set|odd"; the
    // prefix must be exactly "plugin:".
    auto key = split_plugin_key("plugin:window|set|odd");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->module, "window");
    EXPECT_EQ(key->command, "set|odd");
    EXPECT_FALSE(split_plugin_key("plugins:window|close"));
}

}  // namespace
}  // namespace tessellane::framework
