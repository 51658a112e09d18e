// Refusals that every entry of the table shares, driven by the table of entries.

#include <cctype>

#include "shell/dispatch.hpp"
#include "shell/entry_table.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;

// Builds the whole refusal text, so refused("key", "get_setting", "r") gives "invalid args `key`
// for command `get_setting`: r".
std::string refused(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// The reason repeats the command and key without backticks: missing("id", "get_patient") ends in
// "command get_patient missing required key id".
std::string missing(const std::string& key, const std::string& command) {
    return refused(key, command, "command " + command + " missing required key " + key);
}

// Puts an underscore before each upper-case letter and lowers it, so "valueJson" becomes
// "value_json". A key with no capitals comes back unchanged, which the check at 135 uses to skip
// it.
std::string snake_case(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += '_';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

// The first key the page must send, or null when the entry has none.
const ArgSpec* first_required(const EntrySpec& entry) {
    // Keys are walked in table order, so save_protocol skips its optional id and returns input.
    for (const auto& key : entry.keys) {
        if (!is_optional(key.kind)) return &key;
    }
    return nullptr;
}

// Good values for the keys before index.
json args_before(const EntrySpec& entry, std::size_t index) {
    json args = json::object();
    // Index 0 gives an empty object. For set_setting with index 1 it gives {"key":"x"}, so any
    // refusal must come from the key at index.
    for (std::size_t i = 0; i < index; ++i) args[entry.keys[i].key] = good_value(entry.keys[i].kind);
    return args;
}

// SetUp fills every table and records a snapshot. Each test then compares snapshot() against
// before to show that refused calls wrote nothing.
class DispatchTable : public ShellTest {
protected:
    void SetUp() override {
        // Rows in every table, so that a command run by mistake would show in the snapshot.
        auto patient = ok("create_patient", R"({"input":{"first_name":"Ada","last_name":"Byron"}})");
        // The stored valueJson "1" is what get_setting returns at 174.
        ok("set_setting", R"({"key":"k","valueJson":"1"})");
        ok("seed_builtin_protocols", R"({"defs":[["Built in","central_rt","{}"]]})");
        json input = good_value(ArgKind::SessionInput);
        // Replaces good_value's placeholder "p" with the id create_patient returned, so the
        // session refers to the patient just stored.
        input["patient_id"] = patient.value("id", "");
        auto session = call_value("create_session", json{{"input", input}}).value();
        json completion = {{"sessionId", session.value("id", "")},
                           {"trials", good_value(ArgKind::Trials)},
                           {"summaryJson", "{}"},
                           {"status", "completed"}};
        // A failed set-up stops the test before the snapshot is taken.
        ASSERT_TRUE(call_value("complete_session", completion).resolved);
        // Taken only after all set-up writes, so the comparisons start from a data file with rows
        // in every table.
        before = snapshot();
        // Shows that the snapshot really contains rows, so equal snapshots are not just two empty
        // texts.
        ASSERT_NE(before.find("Byron"), std::string::npos);
    }

    std::string before;
};

TEST_F(DispatchTable, RawByteBodyIsRefusedAtTheFirstKeyAndIgnoredWithoutKeys) {
    const framework::RawBody body = {0x7b, 0x7d, 0x00, 0xff};
    for (const auto& entry : entry_table()) {
        // Entries without keys are checked separately in the second loop.
        if (entry.keys.empty()) continue;
        Reply reply = call_raw(entry.name, body);
        ASSERT_TRUE(reply.handled) << entry.name;
        // One answer means the responder either resolved or rejected, never both and never twice.
        EXPECT_EQ(reply.answers, 1) << entry.name;
        // Uses front(), not first_required: a bytes payload is refused at the first listed key
        // even when that key is optional.
        const std::string& key = entry.keys.front().key;
        EXPECT_EQ(reply.refusal(), refused(key, entry.name,
                                           "command " + entry.name + " expected a value for key " + key +
                                               " but the IPC call used a bytes payload"));
    }
    EXPECT_EQ(snapshot(), before);
    // Entries without keys never look at the payload (reset_settings then really resets).
    for (const auto& entry : entry_table()) {
        if (!entry.keys.empty()) continue;
        Reply reply = call_raw(entry.name, body);
        EXPECT_EQ(reply.answers, 1) << entry.name;
        // Compares with the same command given an empty object, so both resolve to the same text
        // or both fail alike.
        EXPECT_EQ(reply.resolved, call(entry.name, "{}").resolved) << entry.name << ": " << reply.refusal();
    }
}

TEST_F(DispatchTable, ArgumentsThatAreNoObjectLackEveryKey) {
    // "{}" is the baseline. Arrays, null, a number and a string must be refused exactly as an
    // empty object is, so an array is not read by position.
    for (const char* args : {"{}", "[]", "null", "[\"x\",true]", "7", "\"key\""}) {
        for (const auto& entry : entry_table()) {
            if (entry.keys.empty()) continue;
            Reply reply = call(entry.name, args);
            ASSERT_TRUE(reply.handled);
            EXPECT_EQ(reply.answers, 1);
            // For save_protocol this skips the optional id and names input.
            const ArgSpec* key = first_required(entry);
            EXPECT_EQ(reply.refusal(), missing(key->key, entry.name)) << args;
        }
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DispatchTable, EachKeyIsRefusedWhenAbsentNullMisnamedOrOfAnotherType) {
    for (const auto& entry : entry_table()) {
        for (std::size_t k = 0; k < entry.keys.size(); ++k) {
            const ArgSpec& key = entry.keys[k];
            const std::string where = entry.name + " " + key.key;
            const std::string needs = expected_text(key.kind);

            const WrongValue wrong = wrong_value(key.kind);
            // Keys before k get good values, so the refusal can only come from key k.
            json args = args_before(entry, k);
            args[key.key] = wrong.value;
            // For get_setting this expects "invalid args `key` for command `get_setting`: invalid
            // type: integer `5`, expected a string".
            EXPECT_EQ(call_value(entry.name, args).refusal(),
                      refused(key.key, entry.name, "invalid type: " + wrong.described + ", expected " + needs))
                << where;

            // For optional keys only the wrong type is checked; null and absence are not tested.
            if (is_optional(key.kind)) continue;

            // Null is refused with the same wording as a wrong type, naming null.
            args[key.key] = nullptr;
            EXPECT_EQ(call_value(entry.name, args).refusal(),
                      refused(key.key, entry.name, "invalid type: null, expected " + needs))
                << where;

            args.erase(key.key);
            // Keys after the failing one are not looked at, good or bad.
            for (std::size_t later = k + 1; later < entry.keys.size(); ++later) args[entry.keys[later].key] = 7;
            // The later keys hold 7, which is wrong for most kinds, yet the refusal still names
            // key k as missing.
            EXPECT_EQ(call_value(entry.name, args).refusal(), missing(key.key, entry.name)) << where;

            // Only camelCase keys differ from their snake form. The snake-case member stays in
            // args, so the upper-case check below runs with both variants present.
            if (snake_case(key.key) != key.key) {
                args[snake_case(key.key)] = good_value(key.kind);
                EXPECT_EQ(call_value(entry.name, args).refusal(), missing(key.key, entry.name)) << where;
            }
            // A key differing only in case is another key.
            std::string upper = key.key;
            // "key" becomes "Key", a good value under a name that differs only in case.
            upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
            args[upper] = good_value(key.kind);
            EXPECT_EQ(call_value(entry.name, args).refusal(), missing(key.key, entry.name)) << where;
        }
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DispatchTable, WithoutDbTheInjectedValueIsRefusedBeforeAnyKey) {
    // A context with no Db, sharing the fixture's app handle.
    TestContext unmanaged(app, nullptr);
    for (const auto& entry : entry_table()) {
        json args = args_before(entry, entry.keys.size());
        // Points save_binary_file into the test's temp folder so the good call writes a file that
        // is read back after the loop.
        if (entry.name == "save_binary_file") args["path"] = (temp.path() / "saved.bin").string();
        // Each entry is called with all keys good and with no keys, so a takes_db refusal cannot
        // come from any argument key.
        for (const json& payload : {args, json::object()}) {
            Reply reply = dispatch(unmanaged, entry.name, payload);
            ASSERT_TRUE(reply.handled);
            EXPECT_EQ(reply.answers, 1);
            // The refusal names `db` even when every key is absent, so the injected value is
            // checked first.
            if (entry.takes_db) {
                EXPECT_EQ(reply.refusal(), refused("db", entry.name, "state `Db` is not managed")) << entry.name;
            } else if (entry.keys.empty()) {
                EXPECT_TRUE(reply.resolved) << entry.name << ": " << reply.refusal();
            }
        }
    }
    // The commands that never touch Db work without it.
    EXPECT_EQ(read_file(temp.path() / "saved.bin"), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DispatchTable, MembersTheEntryDoesNotNameChangeNothing) {
    // Uses the names of the injected values, a case variant of get_setting's key, and an explicit
    // null. None of these is a key of the entries called.
    const json noise = {{"db", 1}, {"app", "x"}, {"Key", false}, {"input", nullptr}};
    json args = noise;
    args["key"] = "k";
    // The resolved text is raw JSON, so the stored "1" arrives as a JSON string with its quotes.
    EXPECT_EQ(call_value("get_setting", args).resolved, std::optional<std::string>("\"1\""));
    // The four entries with no keys, so every member of noise is unknown to them.
    for (const char* name : {"reset_settings", "list_protocols", "list_all_sessions", "get_data_file_path"}) {
        Reply plain = call(name, "{}");
        Reply noisy = call_value(name, noise);
        EXPECT_TRUE(noisy.resolved) << name;
        // noise must change nothing, so the resolved text equals a call with an empty object.
        EXPECT_EQ(noisy.resolved, plain.resolved) << name;
    }
}

}  // namespace
}  // namespace tessellane::testing
