/*
 * Describes each command as the page calls it: its name, whether it receives the app handle and
 * the Db, and its keys in the order the command reads them. An ArgKind on each key selects three
 * helpers: expected_text gives the type wording of a refusal, good_value gives JSON that decodes
 * for the kind, and wrong_value gives JSON of another type with the words the refusal uses for it.
 * The dispatch tests walk entry_table and combine these helpers to build both the arguments and
 * the refusal text they expect.
 */
#pragma once

// The command table as the page sees it: names, injected values and keys in the order taken.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessellane::testing {

// OptionalString is the only kind that is_optional treats as optional; every other kind is a
// required key.
enum class ArgKind { String, Boolean, OptionalString, PatientInput, ProtocolInput, SessionInput, Trials, Defs, Bytes };

struct ArgSpec {
    std::string key;
    ArgKind kind;
};

// takes_app and takes_db say which injected values the command receives; the dispatch tests expect
// each takes_db entry to be refused at `db` when no Db is managed.
struct EntrySpec {
    std::string name;
    bool takes_app;
    bool takes_db;
    // The order matters: the tests expect a refusal to name the first key in this order that
    // fails, and never a later one.
    std::vector<ArgSpec> keys;
};

// Built once on the first call as a function-local static, and returned by reference so every test
// walks the same entries.
inline const std::vector<EntrySpec>& entry_table() {
    using enum ArgKind;
    static const std::vector<EntrySpec> table = {
        {"get_setting", false, true, {{"key", String}}},
        {"set_setting", false, true, {{"key", String}, {"valueJson", String}}},
        {"reset_settings", false, true, {}},
        {"get_patient", false, true, {{"id", String}}},
        {"list_patients", false, true, {{"includeArchived", Boolean}}},
        {"create_patient", false, true, {{"input", PatientInput}}},
        {"update_patient", false, true, {{"id", String}, {"input", PatientInput}}},
        {"archive_patient", false, true, {{"id", String}, {"archived", Boolean}}},
        {"get_protocol", false, true, {{"id", String}}},
        {"list_protocols", false, true, {}},
        {"save_protocol", false, true, {{"id", OptionalString}, {"input", ProtocolInput}}},
        {"archive_protocol", false, true, {{"id", String}}},
        {"seed_builtin_protocols", false, true, {{"defs", Defs}}},
        {"create_session", false, true, {{"input", SessionInput}}},
        {"complete_session",
         false,
         true,
         {{"sessionId", String}, {"trials", Trials}, {"summaryJson", String}, {"status", String}}},
        {"discard_session", false, true, {{"sessionId", String}}},
        {"refresh_session_summary", false, true, {{"sessionId", String}, {"summaryJson", String}}},
        {"get_session_with_trials", false, true, {{"id", String}}},
        {"list_sessions_for_patient", false, true, {{"patientId", String}}},
        {"list_all_sessions", false, true, {}},
        {"find_comparison_session",
         false,
         true,
         {{"patientId", String},
          {"testType", String},
          {"label", String},
          {"excludeSession", OptionalString},
          {"before", OptionalString}}},
        {"backup_database", false, true, {{"dest", String}}},
        {"restore_database", true, true, {{"src", String}}},
        {"describe_backup", false, false, {{"src", String}}},
        {"erase_all_data", true, true, {{"confirmation", String}}},
        {"save_binary_file", false, false, {{"path", String}, {"contents", Bytes}}},
        {"set_data_location", true, true, {{"destDir", String}}},
        {"get_data_file_path", true, false, {}},
    };
    return table;
}

// save_protocol's id and find_comparison_session's excludeSession and before are the only keys it
// accepts.
inline bool is_optional(ArgKind kind) { return kind == ArgKind::OptionalString; }

// What the wrong-type reason says the argument needs.
inline std::string expected_text(ArgKind kind) {
    // The wording does not say whether a key is optional: String and OptionalString both give "a
    // string". The three array kinds all give "a sequence".
    switch (kind) {
        case ArgKind::String:
        case ArgKind::OptionalString:
            return "a string";
        case ArgKind::Boolean:
            return "a boolean";
        case ArgKind::PatientInput:
            return "struct PatientInput";
        case ArgKind::ProtocolInput:
            return "struct ProtocolInput";
        case ArgKind::SessionInput:
            return "struct SessionInput";
        case ArgKind::Trials:
        case ArgKind::Defs:
        case ArgKind::Bytes:
            return "a sequence";
    }
    // Reached only for a value outside the listed enumerators, which gives an empty text.
    return {};
}

// A value that decodes for the kind (the command may still refuse it).
inline nlohmann::json good_value(ArgKind kind) {
    using nlohmann::json;
    // The values only need to decode. SessionInput's patient_id "p" refers to no stored patient,
    // so the dispatch fixture overwrites it before calling create_session.
    switch (kind) {
        case ArgKind::String:
        case ArgKind::OptionalString:
            return "x";
        case ArgKind::Boolean:
            return true;
        case ArgKind::PatientInput:
            return json::parse(R"({"first_name":"Ada","last_name":"Byron"})");
        case ArgKind::ProtocolInput:
            return json::parse(R"({"name":"P","test_type":"central_rt","params_json":"{}"})");
        case ArgKind::SessionInput:
            return json::parse(R"({"patient_id":"p","protocol_snapshot_json":"{}","test_type":"central_rt",
                                   "session_label":"pre","rng_seed":1,"calibration_json":"{}"})");
        case ArgKind::Trials:
            return json::parse(R"([{"session_id":"s","trial_index":0,"is_catch":false,"stim_json":"{}",
                                    "outcome":"hit","frame_drops":0}])");
        case ArgKind::Defs:
            return json::parse(R"([["A","central_rt","{}"]])");
        case ArgKind::Bytes:
            // Bytes is sent as a JSON array of numbers, unlike the raw body that call_raw sends.
            return json::parse("[0,1,255]");
    }
    return nullptr;
}

// A value of another JSON type, and how the reason describes it.
struct WrongValue {
    nlohmann::json value;
    std::string described;
};

// Each kind gets a JSON type unlike its own: numbers for strings and booleans, a string for the
// input structs, an object for the sequences. described is the exact phrase placed before ",
// expected " in the refusal.
inline WrongValue wrong_value(ArgKind kind) {
    switch (kind) {
        case ArgKind::String:
        case ArgKind::OptionalString:
            return {5, "integer `5`"};
        case ArgKind::Boolean:
            // An integer, not a boolean, so the reason reads "integer `1`" rather than naming any
            // boolean value.
            return {1, "integer `1`"};
        case ArgKind::PatientInput:
        case ArgKind::ProtocolInput:
        case ArgKind::SessionInput:
            return {"x", "string \"x\""};
        case ArgKind::Trials:
        case ArgKind::Defs:
        case ArgKind::Bytes:
            return {nlohmann::json::object({{"a", 1}}), "map"};
    }
    // As with expected_text, reached only for a value outside the listed enumerators.
    return {};
}

}  // namespace tessellane::testing
