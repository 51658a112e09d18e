/*
 * Checks that command input text is valid UTF-8, field by field. The record overloads walk their
 * field tables and hand each text or optional text member to the single-text check, which puts the
 * field's name, with a place in front when one is given, into the message.
 */
#include "commands/text_check.hpp"

#include <type_traits>

#include "db/fields.hpp"
#include "text/utf8.hpp"

namespace tessellane::commands {

Status require_utf8(std::string_view field, const std::string& text) {
    if (!is_valid_utf8(text)) {
        return fail(Error::invalid(std::string(field) + " is not valid UTF-8 text"));
    }
    return {};
}

Status require_utf8(std::string_view field, const std::optional<std::string>& text) {
    // An absent optional text has nothing to check and passes.
    return text ? require_utf8(field, *text) : Status{};
}

namespace {

// Every text of the fields, in their order; the message names the field after `place`.
template <class Record, class Fields>
Status require_utf8_fields(const Record& record, const Fields& fields, std::string_view place = {}) {
    return db::each_field_checked(fields, [&](const auto& field, std::size_t) -> Status {
        const auto& value = record.*field.member;
        constexpr db::Kind kind = db::kind_of<std::remove_cvref_t<decltype(value)>>();
        // The branch is chosen at compile time, so members that are neither text nor optional text
        // are skipped without a check.
        if constexpr (kind == db::Kind::text || kind == db::Kind::optional_text) {
            if (place.empty()) return require_utf8(field.name, value);
            // With place "trials[2]." and a field named f, the message reads "trials[2].f is not
            // valid UTF-8 text".
            return require_utf8(std::string(place) + std::string(field.name), value);
        }
        return {};
    });
}

}  // namespace

Status require_utf8(const db::patients::PatientInput& input) {
    return require_utf8_fields(input, db::patients::input_fields);
}

Status require_utf8(const db::protocols::ProtocolInput& input) {
    return require_utf8_fields(input, db::protocols::input_fields);
}

Status require_utf8(const db::sessions::SessionInput& input) {
    return require_utf8_fields(input, db::sessions::input_fields);
}

Status require_utf8(const std::vector<db::trials::Trial>& trials) {
    // From trial_index on: session_id is not checked, as the trials are stored under the call's
    // session id.
    constexpr auto stored = db::fields_from<2>(db::trials::fields);
    for (std::size_t i = 0; i < trials.size(); ++i) {
        // The prefix carries the trial's index, such as "trials[0]." for the first trial.
        TESSELLANE_CHECK(require_utf8_fields(trials[i], stored, "trials[" + std::to_string(i) + "]."));
    }
    return {};
}

}  // namespace tessellane::commands
