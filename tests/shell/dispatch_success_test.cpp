// Every entry of the table once with good arguments: what the page receives.

#include <filesystem>
#include <set>

#include "shell/entry_table.hpp"
#include "shell/shell_fixture.hpp"

namespace tessellane::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// The lists are in the order the page receives the keys; keys_of keeps that order, so the
// comparisons check order as well as names.
const Keys patient_keys = {"id",    "external_id", "first_name", "last_name", "dob",
                           "notes", "archived",    "created_at", "updated_at"};
const Keys protocol_keys = {"id", "name", "test_type", "params_json", "is_builtin", "archived", "created_at"};
const Keys session_keys = {"id",           "patient_id",    "protocol_id",      "protocol_snapshot_json",
                           "test_type",    "session_label", "rng_seed",         "started_at",
                           "completed_at", "status",        "calibration_json", "environment_json",
                           "summary_json", "readiness_json"};
const Keys trial_keys = {"id",           "session_id", "trial_index", "is_catch",    "stim_json", "onset_ts_ms",
                         "response_key", "rt_ms",      "outcome",     "frame_drops", "extra_json"};

// A value that is not an object gives no keys, so a null answer fails the comparison instead of
// throwing.
Keys keys_of(const ordered_json& object) {
    Keys keys;
    if (!object.is_object()) return keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// A value that is not a string gives an empty text, so a failed earlier call leads to failed
// expectations rather than an exception.
std::string text(const ordered_json& value) { return value.is_string() ? value.get<std::string>() : ""; }

// The trials key must come last, after the session's own keys.
Keys with_trials(Keys keys) {
    keys.push_back("trials");
    return keys;
}

class Success : public ShellTest {
protected:
    // Resolves, answers once, and gives compact text that reads back to the same text.
    ordered_json run(const std::string& name, const json& args) {
        called.insert(name);
        Reply reply = call_value(name, args);
        EXPECT_TRUE(reply.handled) << name;
        EXPECT_EQ(reply.answers, 1) << name;
        EXPECT_TRUE(reply.resolved) << name << ": " << reply.refusal();
        // A refused call returns null so that later checks fail instead of crashing.
        if (!reply.resolved) return nullptr;
        ordered_json value = ordered_json::parse(*reply.resolved);
        EXPECT_EQ(value.dump(), *reply.resolved) << name;
        return value;
    }
    // The text form is parsed into json first.
    ordered_json run(const std::string& name, const char* args) { return run(name, json::parse(args)); }

    // This set is compared with the entry table at the end of the test.
    std::set<std::string> called;
};

TEST_F(Success, EveryCommandAnswersInItsShape) {
    // Settings: texts are carried, never parsed.
    EXPECT_EQ(run("get_setting", R"({"key":"theme"})"), nullptr);
    EXPECT_EQ(run("set_setting", R"({"key":"theme","valueJson":"{\"dark\": true}"})"), nullptr);
    // The raw answer is the stored text wrapped as a JSON string, inner space and quotes included,
    // and it is never parsed as an object.
    EXPECT_EQ(call("get_setting", R"({"key":"theme"})").resolved, std::optional<std::string>(R"("{\"dark\": true}")"));
    EXPECT_EQ(run("get_setting", R"({"key":"theme"})"), "{\"dark\": true}");
    // After a reset, the setting reads as absent again.
    EXPECT_EQ(run("reset_settings", "{}"), nullptr);
    EXPECT_EQ(run("get_setting", R"({"key":"theme"})"), nullptr);

    // Patients.
    auto ada = run("create_patient", R"({"input":{"first_name":" Ada ","last_name":"Byron","external_id":null}})");
    EXPECT_EQ(keys_of(ada), patient_keys);
    EXPECT_EQ(ada["first_name"], "Ada");
    EXPECT_EQ(ada["external_id"], nullptr);
    EXPECT_EQ(ada["notes"], "");
    EXPECT_EQ(ada["archived"], false);
    // The array form is positional: external id, first name, last name, then one more nullable
    // field.
    auto bob = run("create_patient", R"({"input":["E-1","Bob","Aardvark",null]})");
    EXPECT_EQ(bob["external_id"], "E-1");
    const std::string ada_id = text(ada["id"]);
    const std::string bob_id = text(bob["id"]);
    EXPECT_EQ(run("get_patient", {{"id", ada_id}}), ada);
    auto updated =
        run("update_patient",
            {{"id", ada_id},
             {"input", {{"first_name", "Ada"}, {"last_name", "King"}, {"notes", "n"}, {"dob", "1815-12-10"}}}});
    EXPECT_EQ(keys_of(updated), patient_keys);
    EXPECT_EQ(updated["last_name"], "King");
    EXPECT_EQ(updated["dob"], "1815-12-10");
    EXPECT_EQ(run("archive_patient", {{"id", bob_id}, {"archived", true}}), nullptr);
    // Bob is archived, so only Ada is listed without archived patients.
    auto active = run("list_patients", R"({"includeArchived":false})");
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0]["id"], ada_id);
    auto everyone = run("list_patients", R"({"includeArchived":true})");
    ASSERT_EQ(everyone.size(), 2u);
    // With archived patients included, Aardvark is listed ahead of King.
    EXPECT_EQ(everyone[0]["last_name"], "Aardvark");
    EXPECT_EQ(keys_of(everyone[1]), patient_keys);

    // Protocols.
    EXPECT_EQ(run("seed_builtin_protocols", R"({"defs":[["Simple","central_rt","{\"n\":3}"]]})"), nullptr);
    auto builtins = run("list_protocols", "{}");
    ASSERT_EQ(builtins.size(), 1u);
    EXPECT_EQ(keys_of(builtins[0]), protocol_keys);
    EXPECT_EQ(builtins[0]["is_builtin"], true);
    EXPECT_EQ(builtins[0]["params_json"], "{\"n\":3}");
    // A save without an id creates a protocol, a null id also creates one, and an existing id
    // renames that protocol in place.
    auto mine = run("save_protocol", R"({"input":{"name":"Mine","test_type":"choice_rt","params_json":"[1]"}})");
    EXPECT_EQ(keys_of(mine), protocol_keys);
    EXPECT_EQ(mine["is_builtin"], false);
    auto other = run("save_protocol", R"({"id":null,"input":["Other","visual_field","{}"]})");
    EXPECT_NE(other["id"], mine["id"]);
    auto renamed =
        run("save_protocol", {{"id", text(mine["id"])},
                              {"input", {{"name", "Renamed"}, {"test_type", "choice_rt"}, {"params_json", "[2]"}}}});
    EXPECT_EQ(renamed["id"], mine["id"]);
    EXPECT_EQ(renamed["name"], "Renamed");
    EXPECT_EQ(run("get_protocol", {{"id", text(mine["id"])}}), renamed);
    // The archived protocol disappears, leaving the built-in one and the renamed one.
    EXPECT_EQ(run("archive_protocol", {{"id", text(other["id"])}}), nullptr);
    EXPECT_EQ(run("list_protocols", "{}").size(), 2u);

    // Sessions.
    json input = {{"patient_id", ada_id},           {"protocol_id", text(builtins[0]["id"])},
                  {"protocol_snapshot_json", "{}"}, {"test_type", "central_rt"},
                  {"session_label", "pre"},         {"rng_seed", json::parse("-9223372036854775808")},
                  {"calibration_json", "{}"}};
    auto started = run("create_session", {{"input", input}});
    EXPECT_EQ(keys_of(started), session_keys);
    EXPECT_EQ(started["status"], "in_progress");
    EXPECT_EQ(started["completed_at"], nullptr);
    const std::string session_id = text(started["id"]);
    // One trial is in object form and one in array form; both give session_id as "ignored", yet
    // they come back under the real session's id.
    json trials = json::parse(R"([
        {"session_id":"ignored","trial_index":1,"is_catch":true,"stim_json":"{}","outcome":"miss","frame_drops":0,
         "rt_ms":null},
        [99,"ignored",0,false,"{\"x\":1}",250,"space",312.5,"hit",2,"{}"]])");
    auto completed =
        run("complete_session",
            {{"sessionId", session_id}, {"trials", trials}, {"summaryJson", "{\"score\":1}"}, {"status", "completed"}});
    EXPECT_EQ(keys_of(completed), session_keys);
    EXPECT_EQ(completed["status"], "completed");
    EXPECT_EQ(completed["summary_json"], "{\"score\":1}");
    EXPECT_TRUE(completed["completed_at"].is_string());

    auto body = run("get_session_with_trials", {{"id", session_id}});
    EXPECT_EQ(keys_of(body), with_trials(session_keys));
    EXPECT_EQ(body["rng_seed"].get<std::int64_t>(), INT64_MIN);
    ASSERT_EQ(body["trials"].size(), 2u);
    EXPECT_EQ(keys_of(body["trials"][0]), trial_keys);
    // The trials come back ordered by trial_index, so the array-form trial 0 is first, and its
    // onset of 250 becomes 250.0.
    EXPECT_EQ(body["trials"][0]["trial_index"], 0);
    EXPECT_EQ(body["trials"][0]["session_id"], session_id);
    EXPECT_EQ(body["trials"][0]["onset_ts_ms"], 250.0);
    EXPECT_EQ(body["trials"][1]["rt_ms"], nullptr);

    auto for_patient = run("list_sessions_for_patient", {{"patientId", ada_id}});
    ASSERT_EQ(for_patient.size(), 1u);
    EXPECT_EQ(keys_of(for_patient[0]), session_keys);
    EXPECT_EQ(run("list_sessions_for_patient", {{"patientId", bob_id}}), ordered_json::array());

    json comparison = {{"patientId", ada_id}, {"testType", "central_rt"}, {"label", "pre"}};
    EXPECT_EQ(run("find_comparison_session", comparison)["id"], session_id);
    // Null for the optional keys behaves like leaving them out, while excluding the only matching
    // session answers null.
    comparison["excludeSession"] = nullptr;
    comparison["before"] = nullptr;
    EXPECT_EQ(run("find_comparison_session", comparison)["id"], session_id);
    comparison["excludeSession"] = session_id;
    EXPECT_EQ(run("find_comparison_session", comparison), nullptr);

    EXPECT_EQ(run("refresh_session_summary", {{"sessionId", session_id}, {"summaryJson", "{\"score\":2}"}}), nullptr);
    EXPECT_EQ(run("get_session_with_trials", {{"id", session_id}})["summary_json"], "{\"score\":2}");

    // A second session with a different seed is created only so that it can be discarded.
    input["rng_seed"] = 7;
    auto abandoned = run("create_session", {{"input", input}});
    EXPECT_EQ(run("list_all_sessions", "{}").size(), 2u);
    EXPECT_EQ(run("discard_session", {{"sessionId", text(abandoned["id"])}}), nullptr);
    auto all = run("list_all_sessions", "{}");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(keys_of(all[0]), session_keys);

    // Files.
    const auto data_file = app.app_data_folder() / "tessellane.db";
    EXPECT_EQ(run("get_data_file_path", "{}"), data_file.string());
    const auto backup = temp.path() / "backup.db";
    EXPECT_EQ(run("backup_database", {{"dest", backup.string()}}), nullptr);
    EXPECT_TRUE(std::filesystem::exists(backup));
    const auto saved = temp.path() / "export.csv";
    // The bytes 104 and 105 are written as the text "hi".
    EXPECT_EQ(run("save_binary_file", {{"path", saved.string()}, {"contents", {104, 105}}}), nullptr);
    EXPECT_EQ(read_file(saved), "hi");
    const auto described = run("describe_backup", {{"src", backup.string()}});
    // The backup holds both patients and the one remaining session.
    EXPECT_EQ(keys_of(described), (Keys{"patients", "sessions", "latest_record_at"}));
    EXPECT_EQ(described["patients"], 2);
    EXPECT_EQ(described["sessions"], 1);
    EXPECT_TRUE(described["latest_record_at"].is_string());
    // Restoring from the backup brings back both patients.
    EXPECT_EQ(run("restore_database", {{"src", backup.string()}}), nullptr);
    EXPECT_EQ(run("list_patients", R"({"includeArchived":true})").size(), 2u);
    const auto elsewhere = temp.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // After the location is set, the data file path points into the new folder.
    EXPECT_EQ(run("set_data_location", {{"destDir", elsewhere.string()}}), nullptr);
    EXPECT_EQ(run("get_data_file_path", "{}"), (elsewhere / "tessellane.db").string());
    // Only the exact phrase ERASE is accepted, and after it no patients remain.
    EXPECT_EQ(run("erase_all_data", R"({"confirmation":"ERASE"})"), nullptr);
    EXPECT_EQ(run("list_patients", R"({"includeArchived":true})"), ordered_json::array());

    // Every entry in the command table must have been run at least once in this test.
    std::set<std::string> table;
    for (const auto& entry : entry_table()) table.insert(entry.name);
    EXPECT_EQ(called, table);
}

TEST_F(Success, NothingToReturnIsTheTextNull) {
    // Commands with nothing to return, a setting that was never stored, and discarding an unknown
    // session all answer the four-character text null.
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, std::string>>{{"set_setting", R"({"key":"k","valueJson":""})"},
                                                          {"reset_settings", "{}"},
                                                          {"seed_builtin_protocols", R"({"defs":[]})"},
                                                          {"discard_session", R"({"sessionId":"none"})"},
                                                          {"get_setting", R"({"key":"absent"})"}}) {
        EXPECT_EQ(call(name, args).resolved, std::optional<std::string>("null")) << name;
    }
}

}  // namespace
}  // namespace tessellane::testing
