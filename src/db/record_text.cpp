/*
 * Writes records as JSON objects by walking each record type's field table. append_fields emits
 * the precomputed key text for each field followed by that member's value, and each append_json
 * closes the object with a brace. A session with trials is split into an opening half, which
 * leaves the object open and adds a "trials" key, and a closing brace, so a trials list can be
 * written between the two. The size hints walk the same tables to estimate a text's length before
 * it is reserved.
 */
#include "db/record_text.hpp"

#include "db/fields.hpp"
#include "db/json_text.hpp"

namespace tessellane::db {

namespace {

void append_value(std::string& out, const std::string& value) { append_json_string(out, value); }
void append_value(std::string& out, const std::optional<std::string>& value) { append_json_string(out, value); }
void append_value(std::string& out, std::int64_t value) { append_json_integer(out, value); }
void append_value(std::string& out, const std::optional<std::int64_t>& value) { append_json_integer(out, value); }
void append_value(std::string& out, bool value) { append_json_boolean(out, value); }
void append_value(std::string& out, const std::optional<double>& value) { append_json_real(out, value); }

// The record's keys and values without the closing brace, so that a session with trials can go on.
template <const auto& fields, class Record>
void append_fields(std::string& out, const Record& record) {
    // The key texts are built once per field table and kept in a function-local static. Nothing
    // here writes the opening brace or the commas, so each key text must carry the punctuation
    // that goes before its field's value.
    static const auto keys = key_texts(fields);
    each_field(fields, [&](const auto& field, std::size_t position) {
        out += keys[position];
        // The append_value overload is chosen by the member's type, so a member type with no
        // overload above fails to compile.
        append_value(out, record.*field.member);
        return true;
    });
}

// Keys, quotes and numbers, plus an eighth more for the escapes of stored JSON texts.
std::size_t value_hint(const std::string& text) { return text.size() + text.size() / 8 + 2; }
// An absent optional text is counted as the four characters of null.
std::size_t value_hint(const std::optional<std::string>& text) { return text ? value_hint(*text) : 4; }
// Five covers false, the longer of the two boolean literals.
std::size_t value_hint(bool) { return 5; }
template <class Number>
std::size_t value_hint(const Number&) {
    // Integers and reals, present or absent, are each counted as 24 characters.
    return 24;
}

template <class Record, class Fields>
std::size_t size_hint(const Record& record, const Fields& fields) {
    // Two covers the braces. Each field adds its name, four for its quotes, colon and comma, and
    // its value's hint: a text field named note holding 16 characters adds 4 + 4 + (16 + 2 + 2) =
    // 28.
    std::size_t size = 2;
    each_field(fields, [&](const auto& field, std::size_t) {
        size += field.name.size() + 4 + value_hint(record.*field.member);
        return true;
    });
    return size;
}

}  // namespace

std::size_t text_size_hint(const patients::Patient& p) { return size_hint(p, patients::fields); }
std::size_t text_size_hint(const protocols::Protocol& p) { return size_hint(p, protocols::fields); }
std::size_t text_size_hint(const sessions::Session& s) { return size_hint(s, sessions::fields); }
std::size_t text_size_hint(const trials::Trial& t) { return size_hint(t, trials::fields); }

std::size_t text_size_hint(const sessions::SessionWithTrials& s) {
    // The 12 covers the ,"trials": key that the session's own fields lack. The trials' hint comes
    // from the vector overload: two brackets plus each trial's hint and a comma.
    return text_size_hint(s.session) + text_size_hint(s.trials) + 12;
}

void append_json(std::string& out, const patients::Patient& p) {
    append_fields<patients::fields>(out, p);
    out += '}';
}

void append_json(std::string& out, const protocols::Protocol& p) {
    append_fields<protocols::fields>(out, p);
    out += '}';
}

void append_json(std::string& out, const sessions::Session& s) {
    append_fields<sessions::fields>(out, s);
    out += '}';
}

void append_json(std::string& out, const trials::Trial& t) {
    append_fields<trials::fields>(out, t);
    out += '}';
}

// The object is left open after the trials key, and the caller must write that key's value before
// close_session_with_trials.
void open_session_with_trials(std::string& out, const sessions::Session& s) {
    append_fields<sessions::fields>(out, s);
    out += ",\"trials\":";
}

void close_session_with_trials(std::string& out) { out += '}'; }

void append_json(std::string& out, const sessions::SessionWithTrials& s) {
    open_session_with_trials(out, s.session);
    append_json(out, s.trials);
    close_session_with_trials(out);
}

}  // namespace tessellane::db
