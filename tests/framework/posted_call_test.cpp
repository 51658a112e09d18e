// A call posted by a worker of the page and the same call as a script message: the posted
// arguments hold byte arrays as binary, and the command table must answer both alike.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/bridge_protocol.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;

// Runs one command two ways through the same dispatch and context: as a posted call, with the
// command in the URL and the arguments as the body, and as a script message.
class PostedCalls : public ShellTest {
protected:
    // The answer of a posted call; "@" in args stands for the file's path.
    Reply posted(const std::string& command, const std::string& args) {
        // The command name is taken from the URL path after "call/", and the arguments travel as
        // the request body.
        auto request = framework::parse_call_request("ipc://localhost/call/" + command, with_path(args));
        if (!request) ADD_FAILURE() << request.error().display();
        return dispatch(context, request->cmd, std::move(request->args));
    }
    Reply sent(const std::string& command, const std::string& args) {
        // Builds {"cmd":…,"args":…} by concatenation, so the command text must need no JSON
        // escaping.
        auto request =
            framework::parse_bridge_message(R"({"cmd":")" + command + R"(","args":)" + with_path(args) + "}");
        if (!request) ADD_FAILURE() << request.error().display();
        return dispatch(context, request->cmd, std::move(request->args));
    }
    // The file the call left, or "(none)"; removed for the next call.
    std::string take_file() {
        // A refused call writes nothing, so "(none)" is what the refusal cases expect.
        if (!std::filesystem::exists(dest)) return "(none)";
        std::string contents = read_file(dest);
        std::filesystem::remove(dest);
        return contents;
    }
    std::string with_path(std::string args) const {
        // Only the first '@' is replaced. The path is dumped as a JSON string, so any quotes or
        // backslashes in it are escaped.
        if (auto at = args.find('@'); at != std::string::npos) args.replace(at, 1, json(dest.string()).dump());
        return args;
    }

    std::filesystem::path dest = temp.path() / "out.bin";
};

// Gives one comparable string per reply: the resolved value's text, or else the refusal text.
std::string answer_of(const Reply& reply) { return reply.resolved ? *reply.resolved : reply.refusal(); }

TEST_F(PostedCalls, AnswerAndWriteAsTheScriptMessagesDo) {
    struct Case {
        const char* command;
        const char* args;
        std::string answer;  // the resolved value's text or the refusal
        std::string file;    // what save_binary_file left
    };
    const std::string none = "(none)";
    // Prefix shared by every refusal about the contents key.
    const std::string contents = "invalid args `contents` for command `save_binary_file`: ";
    // Rules shown by these cases: elements must be integers from 0 to 255, and -0 counts as 0.
    // Floats such as 1.0 or 1e0 are refused even when whole. The first bad element is the one
    // named ([0,1,-1] names -1). A string, map or null in place of the array is refused as not a
    // sequence. With repeated keys the last one counts, even when an earlier value was invalid.
    // Arguments sent as an array lack the named key.
    const Case cases[] = {
        {"save_binary_file", R"({"path":@,"contents":[0,127,128,255]})", "null", std::string("\x00\x7f\x80\xff", 4)},
        {"save_binary_file", R"({"contents":[ 65 , 66,-0 ],"path":@})", "null", std::string("AB\x00", 3)},
        {"save_binary_file", R"({"path":@,"contents":[]})", "null", ""},
        {"save_binary_file", R"({"path":@,"contents":[256]})", contents + "invalid value: integer `256`, expected u8",
         none},
        {"save_binary_file", R"({"path":@,"contents":[0,1,-1]})", contents + "invalid value: integer `-1`, expected u8",
         none},
        {"save_binary_file", R"({"path":@,"contents":[1.0]})",
         contents + "invalid type: floating point `1`, expected u8", none},
        {"save_binary_file", R"({"path":@,"contents":[7,1e0]})",
         contents + "invalid type: floating point `1`, expected u8", none},
        {"save_binary_file", R"({"path":@,"contents":[7,"a"]})", contents + "invalid type: string \"a\", expected u8",
         none},
        {"save_binary_file", R"({"path":@,"contents":[7,null]})", contents + "invalid type: null, expected u8", none},
        {"save_binary_file", R"({"path":@,"contents":[7,[1]]})", contents + "invalid type: sequence, expected u8",
         none},
        {"save_binary_file", R"({"path":@,"contents":[7,8,{}]})", contents + "invalid type: map, expected u8", none},
        {"save_binary_file", R"({"path":@,"contents":[-0,300]})",
         contents + "invalid value: integer `300`, expected u8", none},
        {"save_binary_file", R"({"path":@,"contents":"AAEC"})",
         contents + "invalid type: string \"AAEC\", expected a sequence", none},
        {"save_binary_file", R"({"path":@,"contents":{"0":1}})", contents + "invalid type: map, expected a sequence",
         none},
        {"save_binary_file", R"({"path":@,"contents":null})", contents + "invalid type: null, expected a sequence",
         none},
        // The last of repeated keys counts.
        {"save_binary_file", R"({"path":@,"contents":[1,2],"contents":[3]})", "null", "\x03"},
        {"save_binary_file", R"({"path":@,"contents":[1],"contents":"x"})",
         contents + "invalid type: string \"x\", expected a sequence", none},
        {"save_binary_file", R"({"path":@,"contents":"x","contents":[4]})", "null", "\x04"},
        {"save_binary_file", R"({"path":[47,116],"contents":[1]})",
         "invalid args `path` for command `save_binary_file`: invalid type: sequence, expected a string", none},
        // Other keys sent as integer arrays.
        {"seed_builtin_protocols", R"({"defs":[1,2]})",
         "invalid args `defs` for command `seed_builtin_protocols`: invalid type: integer `1`, expected a tuple of "
         "size 3",
         none},
        {"seed_builtin_protocols", R"({"defs":[]})", "null", none},
        {"complete_session", R"({"sessionId":"s","trials":[7]})",
         "invalid args `trials` for command `complete_session`: invalid type: integer `7`, expected struct Trial",
         none},
        {"create_patient", R"({"input":[1,2,3,4]})",
         "invalid args `input` for command `create_patient`: invalid type: integer `1`, expected a string", none},
        {"create_patient", R"({"input":{"first_name":[1],"last_name":"B"}})",
         "invalid args `input` for command `create_patient`: invalid type: sequence, expected a string", none},
        {"get_patient", R"({"id":[1]})",
         "invalid args `id` for command `get_patient`: invalid type: sequence, expected a string", none},
        {"list_patients", R"({"includeArchived":[0]})",
         "invalid args `includeArchived` for command `list_patients`: invalid type: sequence, expected a boolean",
         none},
        {"save_protocol", R"({"id":[5],"input":{}})",
         "invalid args `id` for command `save_protocol`: invalid type: sequence, expected a string", none},
        {"get_patient", "[1,2]",
         "invalid args `id` for command `get_patient`: command get_patient missing required key id", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        // The file is taken after each call, so the script run starts with no file left by the
        // posted run.
        const Reply by_post = posted(c.command, c.args);
        const std::string posted_file = take_file();
        const Reply by_script = sent(c.command, c.args);
        const std::string script_file = take_file();
        // Both paths must agree on the resolved value, the rejection and the written file before
        // the expected values are checked.
        EXPECT_EQ(by_post.resolved, by_script.resolved);
        EXPECT_EQ(by_post.rejected, by_script.rejected);
        EXPECT_EQ(posted_file, script_file);
        EXPECT_EQ(answer_of(by_post), c.answer);
        EXPECT_EQ(posted_file, c.file);
    }
}

TEST_F(PostedCalls, AFileOfEveryByteValueIsWrittenAsSent) {
    std::string contents;
    for (int round = 0; round < 300; ++round) {
        // 300 rounds of 256 bytes give 76800 bytes. Because 7 is odd, (value × 7 + round) mod 256
        // runs through all 256 values in each round, so every byte value appears 300 times.
        for (int value = 0; value < 256; ++value) contents += static_cast<char>((value * 7 + round) % 256);
    }
    const std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
    // json(bytes) turns the uint8_t vector into an array of numbers, the same shape the cases
    // above send.
    const std::string args = R"({"path":@,"contents":)" + json(bytes).dump() + "}";
    // Only the posted path is used here; the file must match byte for byte.
    EXPECT_EQ(posted("save_binary_file", args).resolved, std::optional<std::string>("null"));
    EXPECT_EQ(take_file(), contents);
}

}  // namespace
}  // namespace tessellane::testing
