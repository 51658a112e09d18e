// Refusal texts of single arguments: the built-in definitions, the bytes of a saved file, the
// records and trials, and the display text of a failed command.

#include <filesystem>

#include "shell/args.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;

struct Case {
    const char* sent;
    const char* reason;
};

class Refusals : public ShellTest {};

// Each case is sent as the whole `defs` value, and the refusal is the prefix naming the key and
// command followed by the decoder's own reason.
TEST_F(Refusals, DefinitionsNeedTriplesOfStrings) {
    // Short entries report "a tuple of size 3" while a four-element entry reports "fewer elements
    // in array", so a wrong length reads differently in each direction; non-array entries and a
    // non-array `defs` name the type they found instead.
    const Case cases[] = {
        {R"([["A","central_rt"]])", "invalid length 2, expected a tuple of size 3"},
        {R"([["A","central_rt","{}","extra"]])", "invalid length 4, expected fewer elements in array"},
        {R"([[]])", "invalid length 0, expected a tuple of size 3"},
        // A good definition first: decoding fails before anything is written.
        {R"([["A","central_rt","{}"],["B"]])", "invalid length 1, expected a tuple of size 3"},
        {R"([["A",1,"{}"]])", "invalid type: integer `1`, expected a string"},
        {R"([["A","central_rt",null,"extra"]])", "invalid type: null, expected a string"},
        {R"([["A","central_rt"],"B"])", "invalid length 2, expected a tuple of size 3"},
        {R"(["A"])", "invalid type: string \"A\", expected a tuple of size 3"},
        {R"([{"name":"A"}])", "invalid type: map, expected a tuple of size 3"},
        {R"("A")", "invalid type: string \"A\", expected a sequence"},
    };
    // The snapshot taken before the refused calls is compared after them, so no case, not even one
    // with a good first definition, may leave anything stored.
    const std::string before = snapshot();
    for (const auto& c : cases) {
        json args = {{"defs", json::parse(c.sent)}};
        // The `<< c.sent` tail prints the failing input beside a mismatch, so a broken case can be
        // found without counting entries.
        EXPECT_EQ(call_value("seed_builtin_protocols", args).refusal(),
                  std::string("invalid args `defs` for command `seed_builtin_protocols`: ") + c.reason)
            << c.sent;
    }
    EXPECT_EQ(snapshot(), before);
    // No protocols are listed after all the refusals, which confirms at the command level what the
    // snapshot check shows.
    EXPECT_EQ(ok("list_protocols", "{}"), nlohmann::ordered_json::array());
    // An empty `defs` list is accepted and answers null, so the refusals above come from the shape
    // of `defs` and not from the command being unusable.
    EXPECT_EQ(ok("seed_builtin_protocols", R"({"defs":[]})"), nullptr);
}

// Arguments that are not an object hold no keys: a command without keys runs, one with keys
// answers as if they were absent.
TEST_F(Refusals, ArgumentsThatAreNotAnObjectHoldNoKeys) {
    // Arrays, numbers, strings and booleans all stand in for an object with no keys:
    // list_protocols needs none and answers an empty list, while get_patient reports `id` as
    // missing rather than reporting a wrong argument type.
    for (const char* sent : {"[1,2]", "[]", "7", "\"id\"", "false"}) {
        EXPECT_EQ(ok("list_protocols", sent), nlohmann::ordered_json::array()) << sent;
        EXPECT_EQ(call("get_patient", sent).refusal(),
                  "invalid args `id` for command `get_patient`: command get_patient missing required key id")
            << sent;
    }
}

TEST_F(Refusals, SavedFileBytesAreIntegersFrom0To255) {
    // The cases cover values out of the 0..255 range, including both 64-bit extremes, whose full
    // digits appear in the message; fractional and exponent forms, reported in their shortest
    // decimal form (`1.0` as `1`, `1e-7` as `0.0000001`); non-numbers; and `contents` values that
    // are not a sequence at all.
    const Case cases[] = {
        {"[256]", "invalid value: integer `256`, expected u8"},
        {"[0,1,-1]", "invalid value: integer `-1`, expected u8"},
        {"[18446744073709551615]", "invalid value: integer `18446744073709551615`, expected u8"},
        {"[-9223372036854775808]", "invalid value: integer `-9223372036854775808`, expected u8"},
        {"[1.5]", "invalid type: floating point `1.5`, expected u8"},
        // Whole values written with a fraction or an exponent are still not integers.
        {"[1.0]", "invalid type: floating point `1`, expected u8"},
        {"[1e2]", "invalid type: floating point `100`, expected u8"},
        {"[2E0]", "invalid type: floating point `2`, expected u8"},
        {"[0.0]", "invalid type: floating point `0`, expected u8"},
        {"[1e-7]", "invalid type: floating point `0.0000001`, expected u8"},
        {"[\"1\"]", "invalid type: string \"1\", expected u8"},
        {"[true]", "invalid type: boolean `true`, expected u8"},
        {"[null]", "invalid type: null, expected u8"},
        {"[[1]]", "invalid type: sequence, expected u8"},
        {"[{}]", "invalid type: map, expected u8"},
        {"\"AAEC\"", "invalid type: string \"AAEC\", expected a sequence"},
        {"{\"0\":1}", "invalid type: map, expected a sequence"},
        {"null", "invalid type: null, expected a sequence"},
    };
    // The target lies in the fixture's temporary folder, so its absence can be checked after every
    // refusal.
    const auto dest = temp.path() / "out.bin";
    for (const auto& c : cases) {
        json args = {{"path", dest.string()}, {"contents", json::parse(c.sent)}};
        EXPECT_EQ(call_value("save_binary_file", args).refusal(),
                  std::string("invalid args `contents` for command `save_binary_file`: ") + c.reason)
            << c.sent;
    }
    // Neither the target nor a side file named out.partial exists afterwards, so a refused call
    // leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "out.partial"));

    // A raw bytes payload carries no keys, so the refusal names `path` and not `contents`, and
    // nothing is written.
    EXPECT_EQ(call_raw("save_binary_file", {1, 2, 3}).refusal(),
              "invalid args `path` for command `save_binary_file`: command save_binary_file expected a value for "
              "key path but the IPC call used a bytes payload");
    EXPECT_FALSE(std::filesystem::exists(dest));

    // The four boundary bytes 0, 127, 128 and 255 must reach the file unchanged, and the answer
    // for this command is the text null.
    EXPECT_EQ(call_value("save_binary_file", {{"path", dest.string()}, {"contents", json::parse("[0,127,128,255]")}})
                  .resolved,
              std::optional<std::string>("null"));
    EXPECT_EQ(read_file(dest), std::string("\x00\x7f\x80\xff", 4));
    // Saving an empty array over the four-byte file leaves it empty, so a save replaces the file's
    // contents and does not append to them.
    EXPECT_EQ(call_value("save_binary_file", {{"path", dest.string()}, {"contents", json::array()}}).resolved,
              std::optional<std::string>("null"));
    EXPECT_EQ(read_file(dest), "");
}

TEST_F(Refusals, RecordsAndTrialsCarryTheirDecodingMessage) {
    struct RecordCase {
        const char* command;
        const char* args;
        const char* refusal;
    };
    // Object inputs report missing or mistyped fields, while array inputs are matched by position:
    // three elements fall short of PatientInput's 5, six exceed it, and nine fall short of Trial's
    // 11.
    const RecordCase cases[] = {
        {"create_patient", R"({"input":{"first_name":"Ada"}})",
         "invalid args `input` for command `create_patient`: missing field `last_name`"},
        {"create_patient", R"({"input":{"first_name":"Ada","last_name":"B","notes":null}})",
         "invalid args `input` for command `create_patient`: invalid type: null, expected a string"},
        {"create_patient", R"({"input":[null,"Ada","B"]})",
         "invalid args `input` for command `create_patient`: invalid length 3, expected struct PatientInput with 5 "
         "elements"},
        {"create_patient", R"({"input":"Ada"})",
         "invalid args `input` for command `create_patient`: invalid type: string \"Ada\", expected struct "
         "PatientInput"},
        {"update_patient", R"({"id":"p","input":[null,"A","B",null,"",6]})",
         "invalid args `input` for command `update_patient`: invalid length 6, expected fewer elements in array"},
        {"save_protocol", R"({"input":{"name":"n","test_type":"central_rt"}})",
         "invalid args `input` for command `save_protocol`: missing field `params_json`"},
        {"save_protocol", R"({"id":null,"input":7})",
         "invalid args `input` for command `save_protocol`: invalid type: integer `7`, expected struct ProtocolInput"},
        {"create_session",
         R"({"input":{"patient_id":"p","protocol_snapshot_json":"{}","test_type":"t","session_label":"pre",
                      "calibration_json":"{}"}})",
         "invalid args `input` for command `create_session`: missing field `rng_seed`"},
        {"complete_session", R"({"sessionId":"s","trials":{}})",
         "invalid args `trials` for command `complete_session`: invalid type: map, expected a sequence"},
        {"complete_session",
         R"({"sessionId":"s","trials":[{"trial_index":0,"is_catch":false,"stim_json":"{}","outcome":"hit",
                                        "frame_drops":0}]})",
         "invalid args `trials` for command `complete_session`: missing field `session_id`"},
        {"complete_session", R"({"sessionId":"s","trials":[7]})",
         "invalid args `trials` for command `complete_session`: invalid type: integer `7`, expected struct Trial"},
        {"complete_session", R"({"sessionId":"s","trials":[[null,"s",0,false,"{}",null,null,null,"hit"]]})",
         "invalid args `trials` for command `complete_session`: invalid length 9, expected struct Trial with 11 "
         "elements"},
    };
    // A patient is stored first so that the snapshot is not empty; the case ids "p" and "s" never
    // reach a lookup because decoding refuses the call first.
    ok("create_patient", R"({"input":{"first_name":"Ada","last_name":"Byron"}})");
    const std::string before = snapshot();
    // The whole refusal text is compared, and the arguments are printed on a mismatch.
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).refusal(), c.refusal) << c.args;
    EXPECT_EQ(snapshot(), before);
}

// The first trial is valid and the second gives `is_catch` as the integer 0, so the refusal names
// that value and the session's state must stay as it was.
TEST_F(Refusals, ABadTrialAfterGoodOnesRejectsTheWholeCall) {
    auto patient = ok("create_patient", R"({"input":{"first_name":"Ada","last_name":"Byron"}})");
    json input = json::parse(R"({"protocol_snapshot_json":"{}","test_type":"central_rt","session_label":"pre",
                                 "rng_seed":1,"calibration_json":"{}"})");
    input["patient_id"] = patient["id"];
    // value() yields the created session's record, whose id is sent with the trials.
    auto session = call_value("create_session", {{"input", input}}).value();
    const std::string before = snapshot();
    json trials = json::parse(R"([{"session_id":"s","trial_index":0,"is_catch":false,"stim_json":"{}",
                                   "outcome":"hit","frame_drops":0},
                                  {"session_id":"s","trial_index":1,"is_catch":0,"stim_json":"{}",
                                   "outcome":"hit","frame_drops":0}])");
    // The summary and status are valid, so only the trials can cause the refusal.
    json args = {{"sessionId", session["id"]}, {"trials", trials}, {"summaryJson", "{}"}, {"status", "completed"}};
    EXPECT_EQ(call_value("complete_session", args).refusal(),
              "invalid args `trials` for command `complete_session`: invalid type: integer `0`, expected a boolean");
    // An unchanged snapshot shows the valid first trial was not stored before the bad one was
    // found.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Refusals, AFailedCommandAnswersItsDisplayTextAsOneJsonString) {
    // The rejected value is a JSON string, so the quotes inside the id must come back escaped when
    // it is dumped.
    Reply quoted = call("get_patient", R"({"id":"no \"such\" one"})");
    ASSERT_TRUE(quoted.rejected);
    EXPECT_EQ(quoted.rejected->dump(), R"("patient no \"such\" one")");

    // Names made only of whitespace count as empty.
    EXPECT_EQ(call("create_patient", R"({"input":{"first_name":"  ","last_name":"\t"}})").refusal(),
              "patient needs a name");
    // The message is the word protocol followed by the id, so an empty id leaves only a trailing
    // space.
    EXPECT_EQ(call("save_protocol", R"({"id":"","input":{"name":"n","test_type":"central_rt","params_json":"{}"}})")
                  .refusal(),
              "protocol ");
    // The status is appended as it was given, so an unknown status and an empty one both appear in
    // the message.
    EXPECT_EQ(call("complete_session", R"({"sessionId":"s","trials":[],"summaryJson":"{}","status":"done"})").refusal(),
              "bad session status done");
    EXPECT_EQ(call("complete_session", R"({"sessionId":"s","trials":[],"summaryJson":"{}","status":""})").refusal(),
              "bad session status ");
    // An unknown session id gives the not-found-or-finalized message.
    EXPECT_EQ(call("complete_session", R"({"sessionId":"gone","trials":[],"summaryJson":"{}","status":"completed"})")
                  .refusal(),
              "session gone was not found or is already finalized");
    // The phrase is compared exactly: lowercase erase is refused, while the success test erases
    // with ERASE.
    EXPECT_EQ(call("erase_all_data", R"({"confirmation":"erase"})").refusal(), "confirmation phrase did not match");

    // A database failure keeps its prefix; the page still gets a plain string.
    Reply database = call("save_protocol", R"({"input":{"name":"n","test_type":"no_such_type","params_json":"{}"}})");
    ASSERT_TRUE(database.rejected);
    ASSERT_TRUE(database.rejected->is_string());
    EXPECT_TRUE(database.refusal().starts_with("database error: ")) << database.refusal();

    // The parent folders do not exist and are not created, so the write fails with the operating
    // system's error text behind the io error prefix.
    const auto missing = temp.path() / "no" / "such" / "folder" / "f.bin";
    json args = {{"path", missing.string()}, {"contents", json::array({1})}};
    EXPECT_EQ(call_value("save_binary_file", args).refusal(), "io error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tessellane::testing
