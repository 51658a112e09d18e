/*
 * Routes each command the page calls to a runner that takes its arguments from an Arguments view,
 * calls the matching commands function and turns its result into an Answer. An Answer is either
 * JSON text or an Error. dispatch_command looks the call's name up in a fixed table and runs the
 * entry with exceptions caught. It then resolves or rejects the call's responder exactly once. A
 * name that is not in the table returns false and leaves the responder untouched. The Db and app
 * handle come from the DispatchContext; everything else comes from the call's payload.
 */
#include "shell/dispatch.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <utility>

#include "commands/data_files.hpp"
#include "commands/patients.hpp"
#include "commands/protocols.hpp"
#include "commands/sessions.hpp"
#include "commands/settings.hpp"
#include "db/record_text.hpp"
#include "shell/args.hpp"
#include "shell/json_out.hpp"

namespace tessellane::shell {

namespace {

// The JSON text to resolve the call with, or the error to refuse it with.
using Answer = Result<std::string>;

// Failures pass through unchanged. A value goes to the page_json overload chosen by its type: a
// std::string becomes a quoted JSON string, an optional becomes null when empty, and a record is
// written as db::json_text writes it.
template <class T>
Answer answer(const Result<T>& result) {
    if (!result) return fail(result.error());
    return page_json(*result);
}

// A command that yields only a Status answers the literal JSON null on success.
Answer answer(const Status& status) {
    if (!status) return fail(status.error());
    return std::string(null_json);
}

// Each argument is taken with TESSELLANE_TRY: the first refusal ends the call, and the
// arguments after it are not looked at.

Answer run_get_setting(const Arguments& args) {
    // Each runner that needs the store asks for it first, so a missing Db refuses the call before
    // any key is read.
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto key, args.string("key"));
    return answer(commands::get_setting(*store, key));
}

Answer run_set_setting(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto key, args.string("key"));
    TESSELLANE_TRY(auto value_json, args.string("valueJson"));
    return answer(commands::set_setting(*store, key, value_json));
}

Answer run_reset_settings(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    return answer(commands::reset_settings(*store));
}

Answer run_get_patient(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    return answer(commands::get_patient(*store, id));
}

Answer run_list_patients(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    // includeArchived is required: an absent key refuses the call instead of defaulting to false.
    TESSELLANE_TRY(auto include_archived, args.boolean("includeArchived"));
    return answer(commands::list_patients(*store, include_archived));
}

Answer run_create_patient(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto input, args.patient_input("input"));
    return answer(commands::create_patient(*store, input));
}

Answer run_update_patient(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    TESSELLANE_TRY(auto input, args.patient_input("input"));
    return answer(commands::update_patient(*store, id, input));
}

Answer run_archive_patient(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    TESSELLANE_TRY(auto archived, args.boolean("archived"));
    return answer(commands::archive_patient(*store, id, archived));
}

Answer run_get_protocol(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    return answer(commands::get_protocol(*store, id));
}

Answer run_list_protocols(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    return answer(commands::list_protocols(*store));
}

Answer run_save_protocol(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    // An absent id reaches save_protocol as an empty optional, not as an empty string.
    TESSELLANE_TRY(auto id, args.optional_string("id"));
    TESSELLANE_TRY(auto input, args.protocol_input("input"));
    return answer(commands::save_protocol(*store, id, input));
}

Answer run_archive_protocol(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    return answer(commands::archive_protocol(*store, id));
}

Answer run_seed_builtin_protocols(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto defs, args.definitions("defs"));
    return answer(commands::seed_builtin_protocols(*store, defs));
}

Answer run_create_session(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto input, args.session_input("input"));
    return answer(commands::create_session(*store, input));
}

Answer run_complete_session(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto session_id, args.string("sessionId"));
    // trials are decoded only after sessionId succeeds; a bad trial refuses the call before
    // summaryJson and status are read.
    TESSELLANE_TRY(auto trials, args.trials("trials"));
    TESSELLANE_TRY(auto summary_json, args.string("summaryJson"));
    TESSELLANE_TRY(auto status, args.string("status"));
    return answer(commands::complete_session(*store, session_id, trials, summary_json, status));
}

Answer run_discard_session(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto session_id, args.string("sessionId"));
    return answer(commands::discard_session(*store, session_id));
}

Answer run_refresh_session_summary(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto session_id, args.string("sessionId"));
    TESSELLANE_TRY(auto summary_json, args.string("summaryJson"));
    return answer(commands::refresh_session_summary(*store, session_id, summary_json));
}

// The command writes JSON text straight into out, so the text is returned as it is and not passed
// through answer or page_json.
Answer run_get_session_with_trials(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto id, args.string("id"));
    std::string out;
    const Status written = commands::write_session_with_trials(*store, id, out);
    if (!written) return fail(written.error());
    return out;
}

Answer run_list_sessions_for_patient(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto patient_id, args.string("patientId"));
    return answer(commands::list_sessions_for_patient(*store, patient_id));
}

// Like the session-with-trials runner, the writer fills out directly and that text is the answer.
Answer run_list_all_sessions(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    std::string out;
    const Status written = commands::write_all_sessions(*store, out);
    if (!written) return fail(written.error());
    return out;
}

Answer run_find_comparison_session(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto patient_id, args.string("patientId"));
    TESSELLANE_TRY(auto test_type, args.string("testType"));
    TESSELLANE_TRY(auto label, args.string("label"));
    // Both filters are optional; an absent key reaches find_comparison_session as an empty
    // optional.
    TESSELLANE_TRY(auto exclude_session, args.optional_string("excludeSession"));
    TESSELLANE_TRY(auto before, args.optional_string("before"));
    return answer(commands::find_comparison_session(*store, patient_id, test_type, label, exclude_session, before));
}

Answer run_backup_database(const Arguments& args) {
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto dest, args.string("dest"));
    return answer(commands::backup_database(*store, dest));
}

Answer run_restore_database(const Arguments& args) {
    TESSELLANE_TRY(auto app, args.app());
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto src, args.string("src"));
    return answer(commands::restore_database(*app, *store, src));
}

// Needs no Db: only the src path is read, so this works even before a data file is registered.
Answer run_describe_backup(const Arguments& args) {
    TESSELLANE_TRY(auto src, args.string("src"));
    auto contents = commands::describe_backup(src);
    if (!contents) return fail(contents.error());
    // ordered_json keeps the keys in the order patients, sessions, latest_record_at in the dumped
    // text.
    nlohmann::ordered_json out = {{"patients", contents->patients}, {"sessions", contents->sessions}};
    out["latest_record_at"] =
        contents->latest_record_at ? nlohmann::ordered_json(*contents->latest_record_at) : nullptr;
    // dump uses the library's strict UTF-8 handling, so invalid UTF-8 in a string here throws, and
    // run_caught turns that into a refusal.
    return out.dump();
}

Answer run_erase_all_data(const Arguments& args) {
    TESSELLANE_TRY(auto app, args.app());
    TESSELLANE_TRY(auto store, args.db());
    // The confirmation text is only passed on; whether it matches is for erase_all_data to decide.
    TESSELLANE_TRY(auto confirmation, args.string("confirmation"));
    return answer(commands::erase_all_data(*app, *store, confirmation));
}

Answer run_save_binary_file(const Arguments& args) {
    // path and contents are read and decoded before the app handle is taken.
    TESSELLANE_TRY(auto path, args.string("path"));
    TESSELLANE_TRY(auto contents, args.bytes("contents"));
    // The page never names app here; it only lets the command refuse to overwrite the live data file.
    TESSELLANE_TRY(auto app, args.app());
    return answer(commands::save_binary_file(*app, path, contents));
}

Answer run_set_data_location(const Arguments& args) {
    TESSELLANE_TRY(auto app, args.app());
    TESSELLANE_TRY(auto store, args.db());
    TESSELLANE_TRY(auto dest_dir, args.string("destDir"));
    return answer(commands::set_data_location(*app, *store, dest_dir));
}

Answer run_get_data_file_path(const Arguments& args) {
    TESSELLANE_TRY(auto app, args.app());
    return answer(commands::get_data_file_path(*app));
}

// A table row: the command name the page sends, and the runner that answers it.
struct Entry {
    std::string_view name;
    Answer (*run)(const Arguments&);
};

// Adding a command takes a runner, a row here and a larger array size; a row beyond the declared
// size does not compile. find_entry returns the first match, so names must differ.
constexpr std::array<Entry, 28> entries{{
    {"get_setting", run_get_setting},
    {"set_setting", run_set_setting},
    {"reset_settings", run_reset_settings},
    {"get_patient", run_get_patient},
    {"list_patients", run_list_patients},
    {"create_patient", run_create_patient},
    {"update_patient", run_update_patient},
    {"archive_patient", run_archive_patient},
    {"get_protocol", run_get_protocol},
    {"list_protocols", run_list_protocols},
    {"save_protocol", run_save_protocol},
    {"archive_protocol", run_archive_protocol},
    {"seed_builtin_protocols", run_seed_builtin_protocols},
    {"create_session", run_create_session},
    {"complete_session", run_complete_session},
    {"discard_session", run_discard_session},
    {"refresh_session_summary", run_refresh_session_summary},
    {"get_session_with_trials", run_get_session_with_trials},
    {"list_sessions_for_patient", run_list_sessions_for_patient},
    {"list_all_sessions", run_list_all_sessions},
    {"find_comparison_session", run_find_comparison_session},
    {"backup_database", run_backup_database},
    {"restore_database", run_restore_database},
    {"describe_backup", run_describe_backup},
    {"erase_all_data", run_erase_all_data},
    {"save_binary_file", run_save_binary_file},
    {"set_data_location", run_set_data_location},
    {"get_data_file_path", run_get_data_file_path},
}};

// A linear search on Entry::name through a projection; it returns null for an unknown name.
const Entry* find_entry(std::string_view name) {
    const auto found = std::ranges::find(entries, name, &Entry::name);
    return found == entries.end() ? nullptr : &*found;
}

// The commands report their failures as errors; anything still thrown below one (a runtime
// failure no input should reach) is refused here, since past the table it would end the program.
Answer run_caught(const Entry& entry, const framework::Call& call, const DispatchContext& context) {
    constexpr std::string_view lead = "the command could not be completed: ";
    try {
        // Arguments holds references to call.payload and context, so it is built and used only
        // inside this one call. entry.name refers to the table's static literal.
        return entry.run(Arguments(entry.name, call.payload, context));
    } catch (const std::exception& e) {
        // Any std::exception becomes an invalid Error, with the fixed lead followed by the
        // exception's what() text.
        return fail(Error::invalid(std::string(lead) + e.what()));
    } catch (...) {
        // Anything that is not a std::exception still gets a refusal, with a fixed text instead of
        // a message.
        return fail(Error::invalid(std::string(lead) + "an unknown failure"));
    }
}

}  // namespace

// Returns true after the responder has been answered, whether the answer is a success or a
// refusal.
bool dispatch_command(const framework::Call& call, const DispatchContext& context) {
    const Entry* entry = find_entry(call.name);
    if (entry == nullptr) return false;
    Answer result = run_caught(*entry, call, context);
    if (result) {
        // The Answer's text is handed to the page as already-written JSON.
        call.responder.resolve(std::move(*result));
    } else {
        // rejection turns the error's display text into one JSON string, with invalid UTF-8
        // replaced.
        call.responder.reject(rejection(result.error()));
    }
    return true;
}

}  // namespace tessellane::shell
